#pragma once
// The NC program converters as the window calls them: each converter leaves its result in the
// process-wide conversion buffer (the caller copies it out with CopyConversionResult) and, for
// text to binary, an error code and line in the conversion error report. The pure converters
// behind them (Encode2C42, DecodeNC31, ...) take input and return their result.

#include "converters/ConversionResult.h"
#include "converters/Processors2C42.h"
#include "converters/ProcessorsFrames.h"
#include "converters/ProcessorsLDA.h"
#include "converters/ProcessorsNC31.h"
#include "converters/ProcessorsVZ.h"
#include "platform/Progress.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace zlv {

// Each returns true when a result is in the conversion buffer, its length in size.
bool Write2C42(const QStringList& text, bool del_space, bool del_empty_string, TProgress* progress,
               int& size);
bool Read2C42(const uint8_t* data, int count, TProgress* progress, int& size);
bool WriteNC31(const QStringList& text, TProgress* progress, int& size);
bool ReadNC31(const uint8_t* data, int count, bool merge, TProgress* progress, int& size);
bool WriteVZ(const QStringList& text, bool del_empty_string, TProgress* progress, int& size);
bool ReadVZ(const uint8_t* data, int count, TProgress* progress, int& size);

// Copies the first count bytes of the conversion buffer to dest (sized by the caller). False
// when there is no buffer yet or count exceeds the block the last converter took.
bool CopyConversionResult(uint8_t* dest, int count);

// The conversion error report of the last text-to-binary conversion.
TConversionError ConversionError();

// The operator's message for an error code: "Неверный номер кадра", "Неверный символ" or
// "Ошибка преобразования".
QString ConversionErrorText(int code);

// Converter output as the lines of an entry's text: a CR or LF ends a line, the other half of a
// CR LF or LF CR pair is dropped, every other byte is a Windows-1251 character.
QStringList ConversionTextLines(const char* data, qsizetype count);

} // namespace zlv
