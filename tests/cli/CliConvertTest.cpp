/*
 * Drives the convert and frame verbs through files in a per-test folder and checks the exact bytes
 * they produce. Each test writes its inputs with write, runs the verb with run, where a leading @
 * names a file in that folder, and reads results back with read or checks them with path. The
 * cases cover text to binary with option variations, error messages with line and column, binary
 * to text in two encodings, round trips, usage errors with their exit status, and the frame
 * operations.
 */
#include "support/CliRunner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The fixture adds nothing of its own; gtest builds it anew for each test, so each test gets a
// fresh CliFolder.
class CliConvert : public ::testing::Test, public CliFolder {};

TEST_F(CliConvert, TextToBinaryWithTheWindowDefaults) {
    write("a.txt", "N1 X5\r\n\r\nN2\r\n");
    struct Case {
        QStringList options;
        QByteArray binary;
    };
    // Without options, the space after N1 and the empty line are both dropped. Each option row
    // keeps only the one thing its option names, so each is one byte longer than the first row.
    const Case cases[] = {
        {{}, QByteArray::fromHex("4EB1D8350A4EB20A")},
        {{QStringLiteral("--keep-spaces")}, QByteArray::fromHex("4EB1A0D8350A4EB20A")},
        {{QStringLiteral("--keep-empty-lines")}, QByteArray::fromHex("4EB1D8350A0A4EB20A")},
    };
    for (const Case& c : cases) {
        // --force is needed because every row writes a.bin again; without it the second row would
        // be refused. The options are appended after the file names, so the parser must accept
        // them in that position.
        const CliResult r = run(QStringList{QStringLiteral("convert"), QStringLiteral("--format"),
                                            QStringLiteral("2c42"), QStringLiteral("--to-binary"),
                                            QStringLiteral("@a.txt"), QStringLiteral("@a.bin"),
                                            QStringLiteral("--force")} +
                                c.options);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        // Comparing hex strings makes a failure print readable bytes rather than raw binary.
        EXPECT_EQ(read("a.bin").toHex(), c.binary.toHex());
    }
}

// Every bad input must exit 1, end stderr with the exact message, and leave no output file behind.
TEST_F(CliConvert, FailedConversionNamesMessageCharacterLineAndColumn) {
    struct Case {
        const char* format;
        QByteArray text;
        QString message;
    };
    const Case cases[] = {
        {"2c42", QStringLiteral(u"N1\r\nN2\r\nN3 Ж\r\n").toUtf8(),
         QStringLiteral(u"Неверный символ «Ж»: строка 3, столбец 4")},
        // The column counts the line as the file holds it, spaces the converter drops included.
        {"2c42", QStringLiteral(u"  N1  X 5 Ж\r\n").toUtf8(),
         QStringLiteral(u"Неверный символ «Ж»: строка 1, столбец 11")},
        // The first of two bad characters; one after a value that converts on its own.
        {"2c42", QStringLiteral(u"N1 ЖЖ\r\n").toUtf8(),
         QStringLiteral(u"Неверный символ «Ж»: строка 1, столбец 4")},
        {"nc31", QStringLiteral(u"N1 X12Ж\r\n").toUtf8(),
         QStringLiteral(u"Неверный символ «Ж»: строка 1, столбец 7")},
        // A character without a visible form is named by its code.
        {"nc31", QStringLiteral(u"N1 X1 \u00A0\r\n").toUtf8(),
         QStringLiteral(u"Неверный символ U+00A0: строка 1, столбец 7")},
        {"nc31", "N1 X1\r\nN1 X2\r\n",
         QStringLiteral(u"Неверный номер кадра: строка 2, столбец 1")},
        {"nc31", "X1\r\n100\r\n", QStringLiteral(u"Неверный символ «1»: строка 2, столбец 1")},
        {"2c42", "\r\n\r\n", QStringLiteral(u"Ошибка преобразования: строка 3")},
        {"vz", "", QStringLiteral(u"Ошибка преобразования")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        write("bad.txt", c.text);
        // No --force is given, and bad.bin is never created, so a refusal over an existing file
        // cannot hide the conversion error.
        const CliResult r = run({QStringLiteral("convert"), QStringLiteral("--format"),
                                 QString::fromLatin1(c.format), QStringLiteral("--to-binary"),
                                 QStringLiteral("@bad.txt"), QStringLiteral("@bad.bin")});
        EXPECT_EQ(r.status, 1);
        // endsWith on the trimmed text allows anything before the message but pins the message to
        // the very end of stderr.
        EXPECT_TRUE(r.err.trimmed().endsWith(c.message)) << r.err.toStdString();
        // A failed conversion must not leave a partial or empty output file.
        EXPECT_FALSE(QFile::exists(path("bad.bin")));
    }
}

TEST_F(CliConvert, BinaryToTextInBothEncodings) {
    // 2С42: the end-of-medium code reads as the bytes 8A 8D (Љ Ќ in Windows-1251).
    write("p.bin", QByteArray::fromHex("4EB10A19"));
    struct Case {
        QStringList options;
        QByteArray text;
    };
    // The first row has no --encoding and must match the utf-8 row, so UTF-8 is the default for
    // text output; cp1251 writes the same characters as single bytes.
    const Case cases[] = {
        {{}, QStringLiteral(u"N1\r\nЉЌ\r\n").toUtf8()},
        {{QStringLiteral("--encoding"), QStringLiteral("utf-8")},
         QStringLiteral(u"N1\r\nЉЌ\r\n").toUtf8()},
        {{QStringLiteral("--encoding"), QStringLiteral("cp1251")},
         QByteArray("N1\r\n\x8A\x8D\r\n")},
    };
    for (const Case& c : cases) {
        // --force is needed because p.txt is rewritten for every row.
        const CliResult r = run(QStringList{QStringLiteral("convert"), QStringLiteral("--format"),
                                            QStringLiteral("2c42"), QStringLiteral("--to-text"),
                                            QStringLiteral("@p.bin"), QStringLiteral("@p.txt"),
                                            QStringLiteral("--force")} +
                                c.options);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(read("p.txt"), c.text);
    }
}

// Each text goes to mid.bin and back to out.txt with the same format. The expected result is the
// normalized form of the input, not always the input itself.
TEST_F(CliConvert, RoundTripsThroughEachFormat) {
    struct Case {
        const char* format;
        QByteArray text;
        QStringList to_text_options;
        QByteArray back;
    };
    // For nc31, the same frame comes back whole with --merge, or split into two numbered frames
    // without it, with the first ending in *. Frame numbers come back padded to four digits. The
    // vz row shows a lowercase m30 returning in upper case and its bare LF turned into CRLF.
    const Case cases[] = {
        {"nc31",
         "N0 G1 X100 Z-50 F20\r\nN4 M3 S1200 T101\r\n",
         {QStringLiteral("--merge")},
         "N0000 G1 X100 Z-50 F20\r\nN0004 M3 S1200 T101\r\n"},
        {"nc31", "N0 G1 X100\r\n", {}, "N0000 G1*\r\nN0001 X100\r\n"},
        // A Windows-1251 text file: ПУСК, written back in the controllers' code page.
        {"vz",
         QByteArray("N1 \xCF\xD3\xD1\xCA\r\nm30\n"),
         {QStringLiteral("--encoding"), QStringLiteral("cp1251")},
         QByteArray("N1 \xCF\xD3\xD1\xCA\r\nM30\r\n")},
        // A blank line after a frame comes back joined to it.
        {"2c42", "%\r\n^^^\r\nN1 G1\r\n", {}, "%^^^\r\nN1G1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        write("in.txt", c.text);
        const QString format = QString::fromLatin1(c.format);
        CliResult r = run({QStringLiteral("convert"), QStringLiteral("--format"), format,
                           QStringLiteral("--to-binary"), QStringLiteral("@in.txt"),
                           QStringLiteral("@mid.bin"), QStringLiteral("--force")});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        // r is reused, so the ASSERT after each run keeps a failed binary step from being reported
        // as a wrong text.
        r = run(QStringList{QStringLiteral("convert"), QStringLiteral("--format"), format,
                            QStringLiteral("--to-text"), QStringLiteral("@mid.bin"),
                            QStringLiteral("@out.txt"), QStringLiteral("--force")} +
                c.to_text_options);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(read("out.txt"), c.back);
    }
}

TEST_F(CliConvert, UnreadableBinaryAndWrongUsage) {
    // A two-byte file that vz cannot read and an empty file both count as a job that was tried and
    // failed, not as wrong usage.
    write("damaged.bin", QByteArray::fromHex("0100"));
    write("empty.bin", QByteArray());
    write("t.txt", "N1\r\n");
    // Besides an unknown format, a missing direction and a missing output, the status 2 cases show
    // that --merge with 2c42 to text and --keep-spaces with vz to binary are rejected before any
    // work. An unknown --encoding is rejected the same way.
    const QStringList base{QStringLiteral("convert"), QStringLiteral("--format")};
    // A job that was tried and failed exits 1; wrong arguments exit 2 with nothing tried.
    const struct {
        int status;
        QStringList args;
    } cases[] = {
        {1,
         {QStringLiteral("vz"), QStringLiteral("--to-text"), QStringLiteral("@damaged.bin"),
          QStringLiteral("@o.txt")}},
        {1,
         {QStringLiteral("2c42"), QStringLiteral("--to-text"), QStringLiteral("@empty.bin"),
          QStringLiteral("@o.txt")}},
        {1,
         {QStringLiteral("nc31"), QStringLiteral("--to-text"), QStringLiteral("@missing.bin"),
          QStringLiteral("@o.txt")}},
        {2,
         {QStringLiteral("zz"), QStringLiteral("--to-text"), QStringLiteral("@t.txt"),
          QStringLiteral("@o.txt")}},
        {2, {QStringLiteral("2c42"), QStringLiteral("@t.txt"), QStringLiteral("@o.txt")}},
        {2, {QStringLiteral("2c42"), QStringLiteral("--to-binary"), QStringLiteral("@t.txt")}},
        {2,
         {QStringLiteral("2c42"), QStringLiteral("--to-text"), QStringLiteral("--merge"),
          QStringLiteral("@t.txt"), QStringLiteral("@o.txt")}},
        {2,
         {QStringLiteral("vz"), QStringLiteral("--to-binary"), QStringLiteral("--keep-spaces"),
          QStringLiteral("@t.txt"), QStringLiteral("@o.txt")}},
        {2,
         {QStringLiteral("2c42"), QStringLiteral("--to-text"), QStringLiteral("--encoding"),
          QStringLiteral("koi8"), QStringLiteral("@t.txt"), QStringLiteral("@o.txt")}},
    };
    // Every case must print something on stderr and leave o.txt absent, whether it failed at work
    // or at parsing.
    for (const auto& [status, c] : cases) {
        const CliResult r = run(base + c);
        EXPECT_EQ(r.status, status) << c.join(u' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_FALSE(QFile::exists(path("o.txt")));
    }
    // The damaged vz file is run once more to check the message text, which the loop above does
    // not look at.
    const CliResult r =
        run(base + QStringList{QStringLiteral("vz"), QStringLiteral("--to-text"),
                               QStringLiteral("@damaged.bin"), QStringLiteral("@o.txt")});
    EXPECT_TRUE(r.err.contains(QStringLiteral(u"Ошибка преобразования"))) << r.err.toStdString();
}

// Output lines end in CRLF even for the LF-only remove-spaces input.
TEST_F(CliConvert, FrameOperations) {
    struct Case {
        const char* operation;
        QByteArray in;
        QByteArray out;
    };
    // remove-numbers drops the N word together with the space after it, so a line holding only
    // "N12" becomes empty. In the first renumber row, N5 becomes N0 and G4 gets N1, while %,
    // (comment), G2 and G3 ) stay as they were.
    const Case cases[] = {
        {"add-null", "N1\r\n\r\n", "N1^\r\n^\r\n"},
        {"remove-null", "N1^^\r\n^^^\r\nN2\r\n", "N1\r\n\r\nN2\r\n"},
        {"remove-spaces", "N1 G01 X 10\n", "N1G01X10\r\n"},
        {"remove-numbers", "N0012 G1 X5\r\nN12\r\nG1\r\n", "G1 X5\r\n\r\nG1\r\n"},
        {"renumber", "%\r\nN5 G1\r\n(comment)\r\nG2\r\nG3 )\r\nG4\r\n",
         "%\r\nN0 G1\r\n(comment)\r\nG2\r\nG3 )\r\nN1 G4\r\n"},
        // As the help says: leading spaces go with the number; a line without one stays; the
        // first line with ^ ends the work.
        {"remove-numbers", "  N12 X1\r\n  G1\r\nN7\r\nn3 Y2 Z1\r\nG5 ^\r\nN8 X\r\n",
         "X1\r\n  G1\r\n\r\nY2 Z1\r\nG5 ^\r\nN8 X\r\n"},
        // Step 1 from N0, ; lines skipped, nothing numbered from the ^ line on.
        {"renumber", "N5 G1\r\n;x\r\nG2\r\n^\r\nN9 G3\r\n",
         "N0 G1\r\n;x\r\nN1 G2\r\n^\r\nN9 G3\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        write("f.txt", c.in);
        // --force is needed because g.txt is left over from the previous row.
        const CliResult r =
            run({QStringLiteral("frame"), QString::fromLatin1(c.operation),
                 QStringLiteral("@f.txt"), QStringLiteral("@g.txt"), QStringLiteral("--force")});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(read("g.txt"), c.out);
    }

    // Windows-1251 in, Windows-1251 out when asked; UTF-8 otherwise.
    write("c.txt", QByteArray("N1 (\xC2\xC0\xCB)\r\n"));
    // No --force is given here: d.txt does not exist yet, so this first write goes through. The
    // Windows-1251 bytes must come out unchanged, with only the spaces removed.
    CliResult r =
        run({QStringLiteral("frame"), QStringLiteral("remove-spaces"), QStringLiteral("@c.txt"),
             QStringLiteral("@d.txt"), QStringLiteral("--encoding"), QStringLiteral("cp1251")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(read("d.txt"), QByteArray("N1(\xC2\xC0\xCB)\r\n"));
    // Without --encoding the same Windows-1251 input is still read as ВАЛ, but the output is
    // UTF-8. d.txt now exists, so --force is required.
    r = run({QStringLiteral("frame"), QStringLiteral("remove-spaces"), QStringLiteral("@c.txt"),
             QStringLiteral("@d.txt"), QStringLiteral("--force")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(read("d.txt"), QStringLiteral(u"N1(ВАЛ)\r\n").toUtf8());

    // An unknown frame operation and a missing output path are usage errors, so both exit 2.
    r = run({QStringLiteral("frame"), QStringLiteral("shuffle"), QStringLiteral("@c.txt"),
             QStringLiteral("@d.txt")});
    EXPECT_EQ(r.status, 2);
    r = run({QStringLiteral("frame"), QStringLiteral("renumber"), QStringLiteral("@c.txt")});
    EXPECT_EQ(r.status, 2);
}

} // namespace
