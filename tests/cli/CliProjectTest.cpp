/*
 * Runs the project verbs through runCli, using absolute paths inside a QTemporaryDir. One test
 * builds a project from two text files in different encodings and one binary file, then reads it
 * back both as JSON and as a table, checking each entry's fields. The other test checks that
 * failures give a nonzero status and exactly one line on stderr.
 */
#include "support/CliRunner.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// QIODevice::WriteOnly truncates any existing file. The QFile closes and flushes when it leaves
// scope, before the caller starts the CLI. A failed ASSERT only returns from this helper, so the
// calling test goes on and fails later.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(CliProject, CreateThenShowAsJson) {
    QTemporaryDir dir;
    const QString utf8 = dir.filePath(QStringLiteral("деталь.txt"));
    const QString cp1251 = dir.filePath(QStringLiteral("old.nc"));
    const QString bin = dir.filePath(QStringLiteral("prog.bin"));
    writeFile(utf8, QStringLiteral(u"N1 G01\r\nN2 (ВАЛ)\r\n").toUtf8());
    writeFile(cp1251, QByteArray("N1 (\xC2\xC0\xCB)\n"));
    // The explicit length 3 keeps the embedded zero byte; the char* constructor alone would stop
    // at it.
    writeFile(bin, QByteArray("\x01\xFF\x00", 3));
    const QString project = dir.filePath(QStringLiteral("p.zvp"));

    // Entries follow argument order (--text, --binary, --text) and get program numbers 1, 2 and 3.
    const CliResult created =
        runCli({QStringLiteral("project"), QStringLiteral("create"), project,
                QStringLiteral("--type"), QStringLiteral("nc31"), QStringLiteral("--text"), utf8,
                QStringLiteral("--binary"), bin, QStringLiteral("--text"), cp1251});
    ASSERT_EQ(created.status, 0) << created.err.toStdString();

    const CliResult shown = runCli(
        {QStringLiteral("project"), QStringLiteral("show"), QStringLiteral("--json"), project});
    ASSERT_EQ(shown.status, 0) << shown.err.toStdString();
    // If the output is not valid JSON, object() is empty and the lookups below fail their checks
    // instead of crashing.
    const QJsonObject doc = QJsonDocument::fromJson(shown.out.toUtf8()).object();
    EXPECT_EQ(doc[QStringLiteral("processor_type")].toInt(), 1);
    EXPECT_TRUE(doc[QStringLiteral("need_proc")].toBool());
    const QJsonArray entries = doc[QStringLiteral("entries")].toArray();
    ASSERT_EQ(entries.size(), 3);

    const QJsonObject first = entries[0].toObject();
    // The entry name is the text file's name without its extension.
    EXPECT_EQ(first[QStringLiteral("name")].toString(), QStringLiteral(u"деталь"));
    EXPECT_EQ(first[QStringLiteral("prog_num")].toInt(), 1);
    EXPECT_EQ(first[QStringLiteral("cat_num")].toInt(), 0);
    EXPECT_TRUE(first[QStringLiteral("file_txt_valid")].toBool());
    // text holds one array item per line, without the CRLF endings.
    EXPECT_EQ(first[QStringLiteral("text")].toArray().at(1).toString(),
              QStringLiteral(u"N2 (ВАЛ)"));
    EXPECT_FALSE(first[QStringLiteral("date")].toString().isEmpty());

    const QJsonObject second = entries[1].toObject();
    EXPECT_EQ(second[QStringLiteral("prog_num")].toInt(), 2);
    EXPECT_EQ(second[QStringLiteral("binary")].toString(), QStringLiteral("01ff00"));
    EXPECT_EQ(second[QStringLiteral("prog_size")].toInt(), 3);
    // The checksum here is the byte sum: 0x01 + 0xFF + 0x00 = 1 + 255 + 0 = 256.
    EXPECT_EQ(second[QStringLiteral("control_sum")].toInt(), 256);
    EXPECT_FALSE(second[QStringLiteral("need_p_proc")].toBool());

    const QJsonObject third = entries[2].toObject();
    EXPECT_EQ(third[QStringLiteral("prog_num")].toInt(), 3);
    // The third input was raw Windows-1251 bytes with a bare LF, yet it reads back as the same
    // Cyrillic as the UTF-8 file.
    EXPECT_EQ(third[QStringLiteral("text")].toArray().at(0).toString(),
              QStringLiteral(u"N1 (ВАЛ)"));

    const CliResult table = runCli({QStringLiteral("project"), QStringLiteral("show"), project});
    EXPECT_EQ(table.status, 0);
    EXPECT_TRUE(table.out.contains(QStringLiteral(u"деталь")));
}

// Covers a missing project, a missing input text, an unknown type and an unknown verb; here the
// status only has to be nonzero.
TEST(CliProject, ErrorsExitNonZeroWithOneLine) {
    QTemporaryDir dir;
    const struct {
        QStringList args;
    } cases[] = {
        {{QStringLiteral("project"), QStringLiteral("show"),
          dir.filePath(QStringLiteral("none.zvp"))}},
        {{QStringLiteral("project"), QStringLiteral("create"),
          dir.filePath(QStringLiteral("a.zvp")), QStringLiteral("--text"),
          dir.filePath(QStringLiteral("missing.txt"))}},
        {{QStringLiteral("project"), QStringLiteral("create"),
          dir.filePath(QStringLiteral("a.zvp")), QStringLiteral("--type"), QStringLiteral("xx")}},
        {{QStringLiteral("nonsense")}},
    };
    for (const auto& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_NE(r.status, 0) << c.args.join(u' ').toStdString();
        // Trimming first lets a trailing newline pass, while any second line fails the check.
        EXPECT_EQ(r.err.trimmed().count(u'\n'), 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    const CliResult missing = runCli({QStringLiteral("project"), QStringLiteral("show"),
                                      dir.filePath(QStringLiteral("none.zvp"))});
    EXPECT_TRUE(missing.err.contains(QStringLiteral(u"Ошибка открытия файла.")));
    // --help on create exits 0, so asking for help is not treated as wrong arguments.
    EXPECT_EQ(
        runCli({QStringLiteral("project"), QStringLiteral("create"), QStringLiteral("--help")})
            .status,
        0);
}
