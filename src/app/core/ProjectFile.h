#pragma once
// The project file (.zvp): one zlib stream holding the project header and every catalog entry
// with its binary form and text. Needs no window: the caller shows the outcome's message.

#include "device/DeviceCatalog.h"

#include <QString>

namespace zlv {

// The project-wide values kept in the file's header.
struct TProjectHeader {
    TDeviceType DeviceType = dtNone;
    bool need_proc = true;
    int32_t processor_type = 0; // 0 = 2С42 / 2Р22, 1 = НЦ-31 / МС-2109
    bool hex = false;           // the editor shows the binary form as hex
};

struct ProjectFileOutcome {
    bool ok = false;
    QString caption; // of the operator's message box, when there is one
    QString message;
    int not_loaded = 0; // entries the catalog's capacity refused while loading
};

constexpr uint32_t kProjectVersion = 0x01010700;

// Reads path into catalog (cleared first, once the magic is right) and header.
ProjectFileOutcome OpenProject(const QString& path, TDeviceCatalog& catalog,
                               TProjectHeader& header);

// Writes the project; catalog may be null (no device: no entries). The previous file stays
// intact unless the whole new one was written.
ProjectFileOutcome SaveProject(const QString& path, const TDeviceCatalog* catalog,
                               const TProjectHeader& header);

// Writes the project through the safe file writer: complete or not at all, never through a
// symbolic link or over another user's file, and over an existing file only with replace.
ProjectFileOutcome SaveProjectSafely(const QString& path, const TDeviceCatalog* catalog,
                                     const TProjectHeader& header, bool replace);

// The uncompressed content, exposed for tests and tools.
QByteArray EncodeProject(const TDeviceCatalog* catalog, const TProjectHeader& header);
bool DecodeProject(const QByteArray& content, TDeviceCatalog& catalog, TProjectHeader& header,
                   int* not_loaded);

// Program text as the file stores it, and back (lines split at CR LF, CR or LF).
QString JoinProgramText(const QStringList& lines);
QStringList SplitProgramText(const QString& text);

} // namespace zlv
