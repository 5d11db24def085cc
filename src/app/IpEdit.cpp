#include "app/IpEdit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace zlv {
namespace {

QString dotted(uint32_t v) {
    return QStringLiteral(u"%1.%2.%3.%4")
        .arg(v >> 24)
        .arg((v >> 16) & 0xFF)
        .arg((v >> 8) & 0xFF)
        .arg(v & 0xFF);
}

} // namespace

TIpEdit::TIpEdit(QWidget* parent) : QLineEdit(parent) {
    // Up to four parts of up to three digits; the part's range is checked when it is read.
    static const QRegularExpression shape(QStringLiteral(u"^(\\d{0,3})(\\.\\d{0,3}){0,3}$"));
    setValidator(new QRegularExpressionValidator(shape, this));
    setText(QStringLiteral(u"0.0.0.0"));
}

bool TIpEdit::Parse(const QString& text, uint32_t& v) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4) return false;
    uint32_t out = 0;
    for (const QString& p : parts) {
        uint part = 0;
        if (!p.isEmpty()) {
            bool ok = false;
            part = p.toUInt(&ok, 10);
            if (!ok || part > 255) return false;
        }
        out = out << 8 | part;
    }
    v = out;
    return true;
}

uint32_t TIpEdit::value() const {
    uint32_t v = 0;
    // An incomplete address reads part by part, missing parts as 0, a part over 255 as 255.
    if (Parse(text(), v)) return v;
    QStringList parts = text().split(u'.');
    while (parts.size() < 4)
        parts << QString();
    v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | std::min(parts[i].toUInt(), 255u);
    return v;
}

QString TIpEdit::address() const {
    return dotted(value());
}

void TIpEdit::setAddress(const QString& text) {
    uint32_t v = 0;
    setValue(Parse(text, v) ? v : 0);
}

void TIpEdit::setValue(uint32_t v) {
    setText(dotted(v));
}

} // namespace zlv
