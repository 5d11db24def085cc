#pragma once
// The ВЗ-20х stored form: program text in a 7-bit code with Cyrillic capitals in the lower-case
// positions, one line per frame ended by 0x03 and padded to 32 bytes, loaded at address 832 and
// carried in an LDA block stream.

#include "converters/ConversionResult.h"
#include "platform/Progress.h"

#include <QStringList>

#include <cstdint>

namespace zlv {

constexpr int kVZLoadAddress = 832;
constexpr int kVZMaxCoded = 8192 - kVZLoadAddress; // 7360 bytes of coded text fit the image

// The code written for a Windows-1251 byte, and the Windows-1251 byte read for a code.
uint8_t VZWriteCode(uint8_t cp1251);
uint8_t VZReadChar(uint8_t code);

// Text to stored form; with del_empty_string an empty line writes no 0x03.
TConversionResult EncodeVZ(const QStringList& text, bool del_empty_string, TProgress* progress);

// Stored form to text bytes (Windows-1251), lines separated by CR LF.
TConversionResult DecodeVZ(const uint8_t* data, qsizetype count, TProgress* progress);

} // namespace zlv
