#pragma once
// Catalog entries made from program files on disk, as the window's add command makes them.

#include "device/DeviceUnit.h"

#include <QString>

namespace zlv {

// A new entry for a text program (a program text to be converted) or a binary one (the
// controller's binary form taken unchanged). With an empty path, an empty program.
// cat_num is -1: the catalog assigns the next free one. False when the file cannot be read.
bool MakeFileEntry(const QString& path, int num, const QString& name, bool is_text,
                   TDevCatalogEntry& ce);

// The number the window proposes for a new program: the highest program number + 1.
int ProposedProgNum(const class TDeviceCatalog& catalog);

} // namespace zlv
