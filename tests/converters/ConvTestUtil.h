#pragma once
// Small helpers shared by the converter tests.

#include "platform/Progress.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ostream>
#include <vector>

// Readable values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << b.toHex(' ').toStdString();
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (const QString& s : l)
        *os << " \"" << s.toStdString() << '"';
    *os << " }";
}

// Bytes from text such as "4E B1 0A".
inline QByteArray bytes(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex));
}

inline const uint8_t* u8(const QByteArray& b) {
    return reinterpret_cast<const uint8_t*>(b.constData());
}

inline QString spaced(const QByteArray& b) {
    return QString::fromLatin1(b.toHex(' ').toUpper());
}

// Every position a converter reports, in order.
struct RecordingProgress : zlv::TProgress {
    std::vector<int> positions;
    void SetPosition(int percent) override { positions.push_back(percent); }
};
