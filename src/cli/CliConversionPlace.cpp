/*
 * Locates and words a conversion error. converterFor wraps one of the three writers in a closure.
 * locateConversionError re-runs that closure on the text cut at the reported line, shortening that
 * line one character at a time to find the column. describeConversionError adds the character,
 * line and column to the error's text. conversionRefusal combines these for a program taken from a
 * device catalog.
 */
#include "cli/CliConversionPlace.h"

#include "converters/Processors.h"

namespace zlv::cli {

TextConverter converterFor(bool nc31, bool vz, bool del_space, bool del_empty_lines) {
    // The writers get a null target and only report a size; the result stays in the conversion
    // buffer. The NC31 writer takes no text flags, and the VZ writer ignores del_space.
    return [=](const QStringList& lines, int& size, TConversionError& error) {
        size = 0;
        const bool ok = nc31 ? WriteNC31(lines, nullptr, size)
                        : vz ? WriteVZ(lines, del_empty_lines, nullptr, size)
                             : Write2C42(lines, del_space, del_empty_lines, nullptr, size);
        // A run that reports success but yields zero bytes is still treated as a failure, and its
        // error is read from ConversionError().
        if (ok && size > 0) return true;
        error = ConversionError();
        return false;
    };
}

ConversionPlace locateConversionError(const QStringList& lines, const TConversionError& error,
                                      const TextConverter& convert) {
    ConversionPlace place;
    place.line = error.line;
    // Only a character or a frame number has a place within its line.
    if (error.code != cecBadChar && error.code != cecFrameNumber) return place;
    if (error.line < 1 || error.line > lines.size()) return place;
    const QString& line = lines[error.line - 1];
    // Only lines up to and including the error line are converted, so later lines cannot affect
    // the search.
    QStringList part = lines.mid(0, error.line);
    // The longest start of the line that still converts ends just before the culprit.
    for (qsizetype keep = line.size() - 1; keep >= 0; --keep) {
        part.last() = line.left(keep);
        TConversionError e;
        int size = 0;
        // Stops at the first cut that converts, or that fails on a different line, or at keep 0,
        // which blames the first character. Example: line "N1GЖ" with the error on it: keep 3
        // tries "N1G", which converts, giving column 4 and character 'Ж'.
        if (keep == 0 || convert(part, size, e) || e.line != error.line) {
            place.column = int(keep) + 1;
            place.character = line[keep];
            break;
        }
    }
    return place;
}

QString describeConversionError(const TConversionError& error, const ConversionPlace& place) {
    QString text = ConversionErrorText(error.code);
    if (place.column > 0 && error.code == cecBadChar) {
        const QChar c = place.character;
        text += c.isPrint() && !c.isSpace()
                    ? QStringLiteral(" «%1»").arg(c)
                    : QStringLiteral(" U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }
    if (place.line > 0) text += QStringLiteral(": строка %1").arg(place.line);
    if (place.column > 0) text += QStringLiteral(", столбец %1").arg(place.column);
    return text;
}

QString conversionRefusal(const TDeviceCatalog& catalog, const TConversionSettings& settings,
                          const TTransferOutcome& refused) {
    const TDevCatalogEntry ce = catalog.Catalog(refused.entry);
    // Catalog entries are 0-based, but program numbers are shown 1-based.
    const QString program = TProjectTransfer::ProgramLine(refused.entry + 1, ce);
    const TConversionError error{refused.conversion.code, refused.conversion.line};
    // An entry without text gives an empty list, so the place keeps only the line number.
    const QStringList lines = ce.text ? *ce.text : QStringList();
    const ConversionPlace place =
        locateConversionError(lines, error,
                              converterFor(settings.processor_type == 1, settings.vz_200,
                                           settings.del_space, settings.del_empty_string));
    return QStringLiteral("%1: %2").arg(program, describeConversionError(error, place));
}

} // namespace zlv::cli
