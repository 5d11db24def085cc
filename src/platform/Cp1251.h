#pragma once
// Windows-1251, the code page of the controllers and of program names on modules.

#include <QByteArray>
#include <QString>

namespace zlv {

// Characters without a Windows-1251 form become '?', the code page's default character.
QByteArray toCp1251(const QString& text);
QString fromCp1251(const QByteArray& bytes);
QString fromCp1251(const char* bytes, qsizetype len);

// One byte of Windows-1251 as a character, and back ('?' when it has no form).
QChar cp1251ToChar(unsigned char byte);
unsigned char charToCp1251(QChar ch);

// Text from a file of unknown encoding: a byte-order mark decides; otherwise valid UTF-8 is
// UTF-8 and anything else is Windows-1251.
QString decodeTextFile(const QByteArray& bytes);

} // namespace zlv
