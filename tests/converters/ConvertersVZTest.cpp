/*
 * Exercises the VZ converter at three levels: LDA block streams written by SaveLDA and read back
 * by LoadLDA in memory and stream form, EncodeVZ turning lines of text into coded bytes stored at
 * kVZLoadAddress, and DecodeVZ turning a stored stream back into text. The helpers wrap the
 * memory-form calls so each case can compare hex strings made by the shared test utilities.
 * EncodeVZ's output is checked both as a whole stream and through codedOf, which loads it and
 * slices out the text. Damaged streams must be refused by every reader without producing output,
 * and round trips show which characters the code tables change.
 */
#include "ConvTestUtil.h"
#include "converters/Processors.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace zlv;

namespace {

// The coded text inside a stored form written by EncodeVZ (one data block at 832).
QByteArray codedOf(const QByteArray& stored) {
    TLdaImage image;
    EXPECT_TRUE(LoadLDA(u8(stored), stored.size(), image));
    EXPECT_EQ(image.start, kVZLoadAddress);
    // The loaded image is indexed by address, so the coded text is the slice from start up to end.
    // EXPECT is used instead of ASSERT because gtest's ASSERT macros can only return from
    // functions that return void.
    return QByteArray(reinterpret_cast<const char*>(image.bytes.data()) + image.start,
                      image.end - image.start);
}

QByteArray spaces(int n) {
    return QByteArray(n, ' ');
}

// Memory-form SaveLDA with the given start address and data block length; a refusal is reported as
// a test failure and leaves the result empty.
QByteArray saveLDA(const QByteArray& data, int addr, int block) {
    QByteArray out;
    EXPECT_TRUE(SaveLDA(u8(data), data.size(), addr, block, out));
    return out;
}

TEST(LDA, WorkedExamples) {
    // In the first block, the bytes from 01 through the checksum 0F add up to 0x100, and so do
    // those of the end block, 01 through F8. One 4-byte block takes 13 bytes: 8 before the data, 4
    // data bytes and 1 checksum byte.
    const QByteArray stream = saveLDA(bytes("20 4E 31 03"), 832, 4);
    EXPECT_EQ(spaced(stream),
              spaced(bytes("00 00 01 00 0B 00 40 03 20 4E 31 03 0F 00 00 00 00 00 01 00 06 00 "
                           "01 00 F8")));
    TLdaImage image;
    ASSERT_TRUE(LoadLDA(u8(stream), stream.size(), image));
    EXPECT_EQ(image.start, 832);
    EXPECT_EQ(image.end, 836);
    EXPECT_EQ(image.bytes[835], 0x03);
    EXPECT_EQ(image.bytes[832], 0x20);
    EXPECT_EQ(image.bytes[831], 0x00);

    // With no data at all, only the 12-byte end block is written.
    const QByteArray empty = saveLDA({}, 832, 4);
    EXPECT_EQ(spaced(empty), spaced(bytes("00 00 00 00 00 01 00 06 00 01 00 F8")));
    ASSERT_TRUE(LoadLDA(u8(empty), empty.size(), image));
    // With no data block, start ends up above end (1 over 0), so the loaded range is empty.
    EXPECT_EQ(image.start, 1);
    EXPECT_EQ(image.end, 0);
}

TEST(LDA, SplitsIntoBlocks) {
    const QByteArray data = bytes("01 02 03 04 05 06 07 08 09 0A");
    const QByteArray stream = saveLDA(data, 100, 4);
    // Ten bytes in blocks of 4 give blocks of 4, 4 and 2 bytes at addresses 100, 104 and 108. They
    // take 13, 13 and 11 bytes, and the end block adds 12.
    ASSERT_EQ(stream.size(), 13 + 13 + 11 + 12);
    EXPECT_EQ(spaced(stream.left(8)), spaced(bytes("00 00 01 00 0B 00 64 00")));
    EXPECT_EQ(spaced(stream.mid(13, 8)), spaced(bytes("00 00 01 00 0B 00 68 00")));
    EXPECT_EQ(spaced(stream.mid(26, 8)), spaced(bytes("00 00 01 00 09 00 6C 00")));
    TLdaImage image;
    ASSERT_TRUE(LoadLDA(u8(stream), stream.size(), image));
    EXPECT_EQ(image.start, 100);
    EXPECT_EQ(image.end, 110);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.bytes.data()) + 100, 10), data);
    QByteArray unused;
    // A block length of 0 is refused, and so is 8193.
    EXPECT_FALSE(SaveLDA(u8(data), data.size(), 100, 0, unused));
    EXPECT_FALSE(SaveLDA(u8(data), data.size(), 100, 8193, unused));
}

TEST(LDA, DamagedStreamsAreRefused) {
    const QByteArray good = saveLDA(bytes("20 4E 31 03"), 832, 4);
    QByteArray changed = good;
    // Byte 9 is the second data byte; changing it from 4E to 4F leaves every length intact, so
    // only the checksum can catch it.
    changed[9] = 0x4F;
    struct Case {
        const char* name;
        QByteArray stream;
    };
    const Case cases[] = {
        {"empty", {}},
        {"leader only", bytes("00 00 00")},
        {"truncated header", bytes("01 00 06")},
        {"no end block", good.left(13)},
        {"truncated data", bytes("01 00 0B 00 40 03 20 4E")},
        {"missing checksum", bytes("01 00 0B 00 40 03 20 4E 31 03")},
        {"count below 6", bytes("01 00 05 00 00 00 01 00 06 00 01 00")},
        {"checksum mismatch", changed},
        {"block past the image", bytes("01 00 0B 00 FE 1F 01 02 03 04 D6 01 00 06 00 00 00")},
    };
    // Each damaged stream must be refused by the memory reader, the stream reader and DecodeVZ
    // alike.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLdaImage image;
        EXPECT_FALSE(LoadLDA(u8(c.stream), c.stream.size(), image));
        QBuffer src;
        src.setData(c.stream);
        src.open(QIODevice::ReadOnly);
        QBuffer dst;
        dst.open(QIODevice::WriteOnly);
        int start = 0;
        EXPECT_FALSE(LoadLDA(src, dst, start));
        // The stream reader must not write a partial image into dst before it notices the damage.
        EXPECT_TRUE(dst.data().isEmpty());
        EXPECT_FALSE(DecodeVZ(u8(c.stream), c.stream.size(), nullptr).allocated);
    }
}

TEST(LDA, AddressesAndBlockOrder) {
    // The high three address bits are dropped; the end is that of the last block read.
    QByteArray stream = saveLDA(bytes("41 42"), 0xE340, 2);
    // The last 12 bytes are the first stream's end block, so removing them lets the second
    // stream's data block follow the first one directly.
    stream.chop(12);
    stream += saveLDA(bytes("43"), 0, 1);
    TLdaImage image;
    ASSERT_TRUE(LoadLDA(u8(stream), stream.size(), image));
    // 0xE340 keeps only its low 13 bits, giving 0x340. Addresses therefore lie in 0..0x1FFF, which
    // is also why a 4-byte block at 0x1FFE is refused above.
    EXPECT_EQ(image.start, 0x340);
    EXPECT_EQ(image.end, 1);
    EXPECT_EQ(image.bytes[0x340], 0x41);
    EXPECT_EQ(image.bytes[0], 0x43);
    // Nothing to read between the first block's start and the last block's end.
    const TConversionResult r = DecodeVZ(u8(stream), stream.size(), nullptr);
    EXPECT_TRUE(r.ok);
    // The end (1) lies below the start (0x340), so DecodeVZ succeeds with nothing to read.
    EXPECT_TRUE(r.data.isEmpty());
}

TEST(LDA, StreamsMatchTheMemoryForm) {
    const QByteArray data = bytes("20 4E 31 03 20 58 32 03");
    QBuffer src;
    src.setData(data);
    src.open(QIODevice::ReadOnly);
    QBuffer stored;
    stored.open(QIODevice::WriteOnly);
    // The stream form with block length 3 must produce exactly the bytes of the memory form.
    ASSERT_TRUE(SaveLDA(src, stored, 832, 3));
    EXPECT_EQ(stored.data(), saveLDA(data, 832, 3));

    // The reader stops after the end block's address and does not read its checksum; what
    // follows stays in the stream.
    QBuffer in;
    in.setData(stored.data() + QByteArray("tail"));
    in.open(QIODevice::ReadOnly);
    QBuffer image;
    image.open(QIODevice::WriteOnly);
    int start = 0;
    ASSERT_TRUE(LoadLDA(in, image, start));
    EXPECT_EQ(start, 832);
    // The stream reader writes the image from address 0 up to the end: 832 + 8 data bytes = 840.
    EXPECT_EQ(image.data().size(), 840);
    EXPECT_EQ(image.data().mid(832), data);
    // F8 is the end block's checksum, left unread.
    EXPECT_EQ(in.readAll(), QByteArray("\xF8tail"));
}

TEST(EncodeVZ, WorkedExamples) {
    TConversionResult r = EncodeVZ({QStringLiteral("N1")}, true, nullptr);
    ASSERT_TRUE(r.ok);
    // A single line is not padded; padding only fills out a line that another line follows.
    EXPECT_EQ(spaced(r.data),
              spaced(bytes("00 00 01 00 0B 00 40 03 20 4E 31 03 0F 00 00 00 00 00 01 00 06 00 "
                           "01 00 F8")));

    struct Case {
        const char* name;
        QStringList text;
        bool del_empty;
        QByteArray coded;
    };
    // A 31-character line codes to 1 + 31 + 1 = 33 bytes, over the 32-byte slot, so no padding
    // follows it.
    const QString line31 = QStringLiteral("X").repeated(31);
    const Case cases[] = {
        {"padded to 32 bytes",
         {QStringLiteral("N1"), QStringLiteral("X2")},
         true,
         bytes("20 4E 31 03") + spaces(28) + bytes("20 58 32 03")},
        {"Cyrillic capitals", {QStringLiteral(u"ПУСК")}, true, bytes("20 70 75 73 6B 03")},
        {"lower case raised",
         {QStringLiteral(u"пуск n1")},
         true,
         bytes("20 70 75 73 6B 20 4E 31 03")},
        {"hard sign", {QStringLiteral(u"Ъ")}, true, bytes("20 17 03")},
        {"long line not padded",
         {line31, QStringLiteral("N1")},
         true,
         " " + line31.toLatin1() + bytes("03 20 4E 31 03")},
        {"empty line kept",
         {QStringLiteral("N1"), QString(), QStringLiteral("N2")},
         false,
         bytes("20 4E 31 03") + spaces(28) + bytes("20 03") + spaces(30) + bytes("20 4E 32 03")},
        {"empty line dropped, its leading space stays",
         {QStringLiteral("N1"), QString(), QStringLiteral("N2")},
         true,
         bytes("20 4E 31 03") + spaces(28) + bytes("20 20 4E 32 03")},
        {"tabs skipped", {QStringLiteral("N\t1")}, true, bytes("20 4E 31 03")},
        {"no Windows-1251 form", {QStringLiteral(u"X€1😀")}, true, bytes("20 58 88 31 3F 03")},
        {"other code page letters", {QStringLiteral(u"ёі")}, true, bytes("20 A8 B2 03")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r = EncodeVZ(c.text, c.del_empty, nullptr);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(spaced(codedOf(r.data)), spaced(c.coded));
        // Every stored form is the coded text plus 21 bytes: 8 before the one data block, its
        // checksum byte and the 12-byte end block.
        EXPECT_EQ(r.data.size(), c.coded.size() + 21);
    }
}

TEST(EncodeVZ, ProgramsThatDoNotFitAreRefused) {
    const QString line30 = QStringLiteral("X").repeated(30);
    QStringList text;
    for (int k = 0; k < 230; ++k)
        text << line30;
    TConversionResult r = EncodeVZ(text, true, nullptr);
    // 230 lines of 1 + 30 + 1 = 32 bytes give 7360, which is 8192 − 832, from the load address to
    // the top of the 13-bit image.
    ASSERT_TRUE(r.ok); // exactly 7360 coded bytes fill the image
    EXPECT_EQ(codedOf(r.data).size(), kVZMaxCoded);
    const TConversionResult back = DecodeVZ(u8(r.data), r.data.size(), nullptr);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(ConversionTextLines(back.data.constData(), back.data.size()), text);

    QStringList longer = text;
    longer.last() += u'Y';
    r = EncodeVZ(longer, true, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, cecTooLong);
    EXPECT_EQ(r.error.line, 230);

    text << QStringLiteral("N1");
    r = EncodeVZ(text, true, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, cecTooLong);
    EXPECT_EQ(r.error.line, 231);

    // Far too long: still refused without writing past anything.
    r = EncodeVZ(QStringList(10000, QString()), false, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, cecTooLong);
    EXPECT_EQ(r.error.line, 231);
    EXPECT_LE(r.data.size(), r.capacity);

    // An empty program is refused with no buffer and no error code, so the caller sees only a
    // plain refusal.
    r = EncodeVZ({}, true, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.allocated);
    EXPECT_EQ(r.error.code, cecNone);
}

TEST(DecodeVZ, ReadsTheText) {
    struct Case {
        const char* name;
        QByteArray coded;
        QByteArray text;
    };
    const Case cases[] = {
        {"one line", bytes("20 4E 31 03"), "N1\r\n"},
        {"padding and leading spaces dropped",
         bytes("20 4E 31 03") + spaces(28) + bytes("20 20 58 20 32 03"), "N1\r\nX 2\r\n"},
        {"Cyrillic", bytes("20 70 75 73 6B 03"), QByteArray("\xCF\xD3\xD1\xCA\r\n")},
        {"hard sign comes back as grave accent", bytes("20 17 03"), "`\r\n"},
        {"read table", bytes("22 27 40 5C 24 7F 83 00 03"), QByteArray("~~*|\xA4|o?\r\n")},
        {"last line without end code", bytes("20 4E 31"), "N1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is stored as a single block that covers the whole coded text.
        const QByteArray stored = saveLDA(c.coded, kVZLoadAddress, c.coded.size());
        const TConversionResult r = DecodeVZ(u8(stored), stored.size(), nullptr);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.data, c.text);
        EXPECT_LE(r.data.size(), r.capacity);
    }
    // Null input with zero size allocates nothing.
    EXPECT_FALSE(DecodeVZ(nullptr, 0, nullptr).allocated);
}

TEST(RoundTripVZ, ProgramsComeBackAsPredicted) {
    struct Case {
        const char* name;
        QStringList text;
        bool del_empty;
        QStringList back;
    };
    const Case cases[] = {
        {"frames",
         {QStringLiteral("%"), QStringLiteral("N1 G01 X10"), QStringLiteral(u"(ДЕТАЛЬ)")},
         true,
         {QStringLiteral("%"), QStringLiteral("N1 G01 X10"), QStringLiteral(u"(ДЕТАЛЬ)")}},
        {"leading spaces lost, lower case raised",
         {QStringLiteral("  n1"), QStringLiteral(u"стоп")},
         true,
         {QStringLiteral("N1"), QStringLiteral(u"СТОП")}},
        {"empty lines kept",
         {QStringLiteral("N1"), QString(), QStringLiteral("N2")},
         false,
         {QStringLiteral("N1"), QString(), QStringLiteral("N2")}},
        {"empty lines dropped",
         {QStringLiteral("N1"), QString(), QStringLiteral("N2")},
         true,
         {QStringLiteral("N1"), QStringLiteral("N2")}},
        {"characters the tables change",
         {QStringLiteral(u"\"A\" @ $ Ъ")},
         true,
         {QStringLiteral(u"~A~ * ¤ `")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Encoding and then decoding shows what the coded form loses: leading spaces, lower case,
        // empty lines when they are dropped, and the characters the code tables map to others.
        const TConversionResult bin = EncodeVZ(c.text, c.del_empty, nullptr);
        ASSERT_TRUE(bin.ok);
        const TConversionResult txt = DecodeVZ(u8(bin.data), bin.data.size(), nullptr);
        ASSERT_TRUE(txt.ok);
        EXPECT_EQ(ConversionTextLines(txt.data.constData(), txt.data.size()), c.back);
    }
}

} // namespace
