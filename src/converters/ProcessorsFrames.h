#pragma once
// Batch edits of a program text in the editor, one frame per line. Each changes the lines in
// place; the progress indicator counts lines or characters.

#include "platform/Progress.h"

#include <QStringList>

namespace zlv {

// Appends "^" (one blank) to every line, empty lines included.
void AddNULL(QStringList& lines, TProgress* progress);
// Drops every "^" and the line breaks of lines that were already empty (not the first line's).
void RemoveNULL(QStringList& lines, TProgress* progress);
// Drops every space.
void RemoveSpace(QStringList& lines, TProgress* progress);
// Removes the frame number ("N" up to the first space) from each line, up to a line with "^".
void RemoveNum(QStringList& lines, TProgress* progress);
// Numbers the frames N0, N1, ... up to a line with "^", skipping comment, "%" and ";" lines.
void SetNewNum(QStringList& lines, TProgress* progress);

} // namespace zlv
