#pragma once
// The editor's hex view of a binary form: one line per 16 bytes, the offset as six upper-case
// hexadecimal digits, ": ", then each byte as two upper-case digits followed by a space.

#include <QStringList>

#include <cstdint>

namespace zlv {

QStringList HexViewLines(const uint8_t* data, qsizetype count);

} // namespace zlv
