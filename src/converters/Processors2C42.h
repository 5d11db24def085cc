#pragma once
// The 2С42 / 2Р22 binary form: 7-bit characters with even parity, one frame per line ended by a
// line feed, NUL bytes as blanks ("^" in the text).

#include "converters/ConversionResult.h"
#include "platform/Progress.h"

#include <QStringList>

#include <cstdint>

namespace zlv {

// The character's code with bit 7 set when bits 0-6 hold an odd number of 1-bits.
uint8_t Set7thParityBit(uint8_t c);

// Text to binary. del_space drops every space; del_empty_string writes no line feed for an
// empty line.
TConversionResult Encode2C42(const QStringList& text, bool del_space, bool del_empty_string,
                             TProgress* progress);

// Binary to text bytes, lines separated by CR LF.
TConversionResult Decode2C42(const uint8_t* data, qsizetype count, TProgress* progress);

} // namespace zlv
