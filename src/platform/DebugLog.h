#pragma once
// The debug log that device operations report their steps to. It is deliberately silent: no
// file is created and nothing is written, so calling it costs nothing and leaves no trace.

#include <QString>

namespace zlv {

void open_log(const QString& path);
void write_log(const QString& text);
void close_log();

} // namespace zlv
