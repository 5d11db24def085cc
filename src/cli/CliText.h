#pragma once
// Program text files for the convert and frame verbs.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zlv::cli {

// Decoded as project create does: byte-order mark, else valid UTF-8, else Windows-1251.
bool readTextFile(const QString& path, QString& text);
// "Не удалось прочитать файл PATH: файл не найден" (or why else it cannot be read).
QString cannotReadMessage(const QString& path);
// "utf-8" (also when empty) or "cp1251".
bool isKnownEncoding(const QString& encoding);
// Every line followed by CR LF, in the chosen encoding.
QByteArray encodeLines(const QStringList& lines, const QString& encoding);

} // namespace zlv::cli
