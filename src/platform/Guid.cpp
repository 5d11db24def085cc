/*
 * Parses and prints GUID text. fromString matches five hex groups, with braces optional, and
 * splits the last two into the eight D4 bytes; toString writes the same layout in uppercase,
 * inside braces.
 */
#include "platform/Guid.h"

#include <QRegularExpression>

namespace zlv {

TGUID TGUID::fromString(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral(u"^\\{?([0-9A-Fa-f]{8})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-("
                       u"[0-9A-Fa-f]{12})\\}?$"));
    const auto m = form.match(text.trimmed());
    TGUID g;
    if (!m.hasMatch()) return g;
    g.D1 = m.captured(1).toUInt(nullptr, 16);
    g.D2 = static_cast<uint16_t>(m.captured(2).toUInt(nullptr, 16));
    g.D3 = static_cast<uint16_t>(m.captured(3).toUInt(nullptr, 16));
    // The last two groups join into 16 hex digits, read two at a time: "B1D2" and "6CC697ED32A2"
    // give D4[0]=0xB1, D4[1]=0xD2, D4[2]=0x6C.
    const QString tail = m.captured(4) + m.captured(5);
    for (int i = 0; i < 8; ++i)
        g.D4[i] = static_cast<uint8_t>(tail.mid(2 * i, 2).toUInt(nullptr, 16));
    return g;
}

QString TGUID::toString() const {
    QString tail;
    for (int i = 0; i < 8; ++i) {
        // The hyphen before D4[2] restores the 4-12 split of the last two groups.
        if (i == 2) tail += QLatin1Char('-');
        tail += QStringLiteral(u"%1").arg(D4[i], 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral(u"{%1-%2-%3-%4}")
        .arg(D1, 8, 16, QLatin1Char('0'))
        .arg(D2, 4, 16, QLatin1Char('0'))
        .arg(D3, 4, 16, QLatin1Char('0'))
        .arg(tail)
        .toUpper();
}

} // namespace zlv
