#include "cli/CliText.h"

#include "platform/Cp1251.h"

#include <QFile>
#include <QSaveFile>

namespace zlv::cli {

bool readTextFile(const QString& path, QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    text = decodeTextFile(bytes);
    return true;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) return false;
    return file.commit();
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
    return encoding == QStringLiteral("cp1251") ? toCp1251(text) : text.toUtf8();
}

} // namespace zlv::cli
