/*
 * Reads and writes program text files for the verbs. Reading hands the raw bytes to
 * decodeTextFile, and writing joins lines with CR LF in UTF-8 or Windows-1251. cannotReadMessage
 * explains a failed read by checking the path afresh.
 */
#include "cli/CliText.h"

#include "platform/Cp1251.h"

#include <QFile>
#include <QFileInfo>

namespace zlv::cli {

bool readTextFile(const QString& path, QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    // A read error after a successful open also returns false, and text is left untouched.
    if (file.error() != QFileDevice::NoError) return false;
    text = decodeTextFile(bytes);
    return true;
}

QString cannotReadMessage(const QString& path) {
    const QFileInfo info(path);
    // The first matching cause wins. An existing, readable file that still failed gets the generic
    // "ошибка чтения".
    const QString why = !info.exists()       ? QStringLiteral("файл не найден")
                        : info.isDir()       ? QStringLiteral("это папка")
                        : !info.isReadable() ? QStringLiteral("нет доступа")
                                             : QStringLiteral("ошибка чтения");
    return QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, why);
}

bool isKnownEncoding(const QString& encoding) {
    return encoding.isEmpty() || encoding == QStringLiteral("utf-8") ||
           encoding == QStringLiteral("cp1251");
}

QByteArray encodeLines(const QStringList& lines, const QString& encoding) {
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    // Any encoding other than "cp1251", including an empty one, gives UTF-8. The last line also
    // ends with CR LF.
    return encoding == QStringLiteral("cp1251") ? toCp1251(text) : text.toUtf8();
}

} // namespace zlv::cli
