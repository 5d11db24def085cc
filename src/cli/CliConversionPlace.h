#pragma once
// Where in a program text a converter stopped. The converters report the line; the column and
// the character are found by converting the text up to ever shorter parts of that line: the
// column is the first character whose part no longer converts.

#include "app/core/ProjectTransfer.h"
#include "converters/ConversionResult.h"

#include <QStringList>

#include <functional>

namespace zlv::cli {

// Converts a whole text: true with the result's size (the result waits in the conversion
// buffer), false with the converter's error.
using TextConverter =
    std::function<bool(const QStringList& lines, int& size, TConversionError& error)>;

// The converter of a format and its text settings.
TextConverter converterFor(bool nc31, bool vz, bool del_space, bool del_empty_lines);

struct ConversionPlace {
    int line = 0;   // 1-based; 0 when unknown
    int column = 0; // 1-based; 0 when not found
    QChar character;
};

ConversionPlace locateConversionError(const QStringList& lines, const TConversionError& error,
                                      const TextConverter& convert);

// "Неверный символ «Ж»: строка 3, столбец 4", or the message alone when the place is unknown.
QString describeConversionError(const TConversionError& error, const ConversionPlace& place);

// The program a write refused for its text and the place of the error in it, e.g.
// "Программа 2 «shaft»: Неверный символ «Ж»: строка 3, столбец 4".
QString conversionRefusal(const TDeviceCatalog& catalog, const TConversionSettings& settings,
                          const TTransferOutcome& refused);

} // namespace zlv::cli
