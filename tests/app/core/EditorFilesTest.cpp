/*
 * Checks the editor's file helpers on real files in a temporary folder: reading text in each
 * accepted encoding, encoding lines for saving, replacing a whole file without losing the old one
 * on failure, and picking the save filter from an entry's valid flags. The fixture's folder lives
 * as long as one test, and write and read fail the test if a file cannot be opened.
 */
#include "app/core/EditorFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace zlv;

// PrintTo in Qt's namespace is found by argument-dependent lookup, so gtest prints a QString as
// its text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

class EditorFilesTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // An ASSERT in a void helper returns only from the helper; the calling test goes on.
    void write(const QString& p, const QByteArray& bytes) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& p) {
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QTemporaryDir dir;
};

// Without a mark the bytes are taken as UTF-8 if they decode, else as Windows-1251; with a mark
// the mark decides and is kept in file.bom so a save can write it back. CR LF, LF and a lone CR
// each end a line, and a final line end adds no empty line.
TEST_F(EditorFilesTest, ReadsByMarkElseUtf8ElseWindows1251AndKeepsTheMark) {
    const QStringList expected = {QStringLiteral(u"N1 (ПУСК)"), QStringLiteral(u"M30")};
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QStringConverter::Encoding> bom;
    } cases[] = {
        {"cp1251", QByteArray("N1 (\xcf\xd3\xd1\xca)\r\nM30\r\n"), std::nullopt},
        {"utf8", QStringLiteral(u"N1 (ПУСК)\nM30").toUtf8(), std::nullopt},
        {"utf8 bom", QByteArray("\xef\xbb\xbf") + QStringLiteral(u"N1 (ПУСК)\rM30\r\n").toUtf8(),
         QStringConverter::Utf8},
        {"utf16le bom", EncodeTextFile(expected, QStringConverter::Utf16LE),
         QStringConverter::Utf16LE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(path("in.txt"), c.bytes);
        TTextFile file;
        QString error;
        ASSERT_TRUE(ReadTextFile(path("in.txt"), file, error));
        EXPECT_EQ(file.lines, expected);
        EXPECT_EQ(file.bom, c.bom);
    }
    // A missing file fails and fills in the error text.
    TTextFile missing;
    QString error;
    EXPECT_FALSE(ReadTextFile(path("none.txt"), missing, error));
    EXPECT_FALSE(error.isEmpty());
}

// Without a mark the lines are written in Windows-1251 with CR LF after each line, the last and
// empty ones included; with UTF-8 the mark comes first.
TEST_F(EditorFilesTest, TextIsWrittenInWindows1251OrInTheMarkedEncoding) {
    const QStringList lines = {QStringLiteral(u"N1 Ж"), QString()};
    bool lossy = true;
    EXPECT_EQ(EncodeTextFile(lines, std::nullopt, &lossy), QByteArray("N1 \xc6\r\n\r\n"));
    EXPECT_FALSE(lossy);
    EXPECT_EQ(EncodeTextFile(lines, QStringConverter::Utf8),
              QByteArray("\xef\xbb\xbf") + QStringLiteral(u"N1 Ж\r\n\r\n").toUtf8());
    // A character without a Windows-1251 form is written as "?" and said so.
    EXPECT_EQ(EncodeTextFile({QStringLiteral(u"A€≈?")}, std::nullopt, &lossy),
              QByteArray("A\x88?\?\r\n"));
    // € has a Windows-1251 form, ≈ does not and becomes ?, and the real ? is kept; one lost
    // character is enough to set lossy.
    EXPECT_TRUE(lossy);
}

// WriteWholeFile replaces the file's whole content.
TEST_F(EditorFilesTest, AFailedWriteKeepsThePreviousFile) {
    write(path("p.txt"), "old");
    QString error;
    ASSERT_TRUE(WriteWholeFile(path("p.txt"), "new", error));
    EXPECT_EQ(read(path("p.txt")), QByteArray("new"));
    // A folder that cannot be written: nothing changes and the reason is given.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(u"ro")));
    const QString ro = dir.filePath(QStringLiteral(u"ro/p.txt"));
    write(ro, "old");
    QFile::setPermissions(dir.filePath(QStringLiteral(u"ro")),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Runs only where the permission change took effect, since a user allowed to write anywhere
    // would still succeed; the folder must then hold just p.txt, so no temporary file is left
    // behind.
    if (!QFileInfo(dir.filePath(QStringLiteral(u"ro"))).isWritable()) {
        EXPECT_FALSE(WriteWholeFile(ro, "new", error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(read(ro), QByteArray("old"));
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral(u"ro"))).entryList(QDir::Files),
                  QStringList({QStringLiteral(u"p.txt")}));
    }
    // Write permission is given back so the temporary folder can be removed.
    QFile::setPermissions(dir.filePath(QStringLiteral(u"ro")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A path that is a folder cannot be replaced by a file.
    EXPECT_FALSE(WriteWholeFile(dir.filePath(QStringLiteral(u"ro")), "x", error));
}

// Both flags: text and binary filters, and only index 1 saves text; text alone: one text filter,
// and indexes 1 and 2 both save text; otherwise the binary filter with BIN, and no index saves
// text. Filters separate name and pattern with |.
TEST_F(EditorFilesTest, SaveFilterFollowsTheEntrysFlags) {
    struct Case {
        bool txt, bin;
        const char16_t* filter;
        const char16_t* ext;
        bool text_with_1, text_with_2;
    } cases[] = {
        {true, true, u"Текстовый файл (*.txt)|*.txt|Обработанный файл (*.bin)|*.bin", u"TXT", true,
         false},
        {true, false, u"Текстовый файл (*.txt)|*.txt", u"TXT", true, true},
        {false, true, u"Двоичный файл (*.bin)|*.bin", u"BIN", false, false},
        {false, false, u"Двоичный файл (*.bin)|*.bin", u"BIN", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.txt << c.bin);
        TDevCatalogEntry ce;
        ce.file_txt_valid = c.txt;
        ce.file_bin_valid = c.bin;
        const TSaveChoice choice = EditorSaveChoice(ce);
        EXPECT_EQ(choice.filter, QString::fromUtf16(c.filter));
        EXPECT_EQ(choice.default_ext, QString::fromUtf16(c.ext));
        EXPECT_EQ(EditorSavesText(ce, 1), c.text_with_1);
        EXPECT_EQ(EditorSavesText(ce, 2), c.text_with_2);
    }
}

} // namespace
