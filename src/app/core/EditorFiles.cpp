/*
 * Reads program text files into lines and writes entries back out. ReadTextFile decodes and splits
 * a file and remembers any byte-order mark. EncodeTextFile rebuilds the bytes in that same
 * encoding, or else in Windows-1251, and WriteWholeFile replaces the file through QSaveFile.
 * EditorSaveChoice and EditorSavesText agree on which form each save-dialog filter stands for.
 */
#include "app/core/EditorFiles.h"

#include "app/core/ProjectFile.h"
#include "platform/Cp1251.h"

#include <QFile>
#include <QSaveFile>

namespace zlv {

bool ReadTextFile(const QString& path, TTextFile& out, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        error = f.errorString();
        return false;
    }
    // The mark is kept apart from the decoded text, so that a later save can write the same
    // encoding back.
    out.bom = QStringConverter::encodingForData(bytes);
    out.lines = SplitProgramText(decodeTextFile(bytes));
    return true;
}

QByteArray EncodeTextFile(const QStringList& lines, std::optional<QStringConverter::Encoding> bom,
                          bool* lossy) {
    QString text;
    // Each line costs its length plus two for CR LF, so the text is allocated once.
    qsizetype n = 0;
    for (const QString& l : lines)
        n += l.size() + 2;
    text.reserve(n);
    for (const QString& l : lines) {
        text += l;
        text += u"\r\n";
    }
    if (lossy) *lossy = false;
    if (bom) {
        QStringEncoder encoder(*bom, QStringConverter::Flag::WriteBom);
        return encoder(text);
    }
    // A '?' already in the text is skipped, because the conversion also yields '?' for an
    // unmappable character; only a new '?' counts as loss.
    if (lossy)
        for (const QChar c : text)
            if (c != u'?' && charToCp1251(c) == '?') {
                *lossy = true;
                break;
            }
    return toCp1251(text);
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString& error) {
    QSaveFile f(path);
    // If any of the three steps fails, the target file is left untouched, and cancelWriting
    // discards the partial write.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

TSaveChoice EditorSaveChoice(const TDevCatalogEntry& ce) {
    if (ce.file_txt_valid && ce.file_bin_valid)
        return {QStringLiteral(u"Текстовый файл (*.txt)|*.txt|Обработанный файл (*.bin)|*.bin"),
                QStringLiteral(u"TXT")};
    if (ce.file_txt_valid)
        return {QStringLiteral(u"Текстовый файл (*.txt)|*.txt"), QStringLiteral(u"TXT")};
    return {QStringLiteral(u"Двоичный файл (*.bin)|*.bin"), QStringLiteral(u"BIN")};
}

bool EditorSavesText(const TDevCatalogEntry& ce, int filter_index) {
    // With both forms valid the filter list is text, then binary, so index 1 means text. With only
    // text valid the text is always saved; without valid text the binary form always is.
    return ce.file_txt_valid && (!ce.file_bin_valid || filter_index == 1);
}

} // namespace zlv
