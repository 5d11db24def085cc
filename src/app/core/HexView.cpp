/*
 * Formats a byte buffer as the editor's hex dump, one string per 16 bytes.
 */
#include "app/core/HexView.h"

namespace zlv {

QStringList HexViewLines(const uint8_t* data, qsizetype count) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    constexpr qsizetype kBytesPerLine = 16;
    constexpr qsizetype kPrefix = 8; // "000000: "
    QStringList lines;
    // A null pointer or a non-positive count gives no lines.
    if (!data || count <= 0) return lines;
    lines.reserve(count / kBytesPerLine + 1);
    for (qsizetype offset = 0; offset < count; offset += kBytesPerLine) {
        QString line;
        line.reserve(kPrefix + 3 * kBytesPerLine);
        // Offset 32 gives "000020: "; toUpper affects only the hexadecimal letters.
        line += QStringLiteral(u"%1: ").arg(offset, 6, 16, QLatin1Char('0')).toUpper();
        // The last line may be short: 20 bytes give one full line and one line of 4 bytes.
        const qsizetype end = std::min(count, offset + kBytesPerLine);
        for (qsizetype i = offset; i < end; ++i) {
            line += QChar(kDigits[data[i] >> 4]);
            line += QChar(kDigits[data[i] & 0x0F]);
            line += QLatin1Char(' ');
        }
        lines << line;
    }
    return lines;
}

} // namespace zlv
