/*
 * Checks the НЦ-31 image encoder and decoder. The tests cover the value-packing helpers, the exact
 * word written to each slot, frame numbering and skipped lines, and encoder failures. They also
 * cover the two decoded forms, one word per line or one merged frame per line, short or damaged
 * data, and round trips. An image holds kNC31Slots four-byte slots followed by eight zero bytes.
 * Most tests build images with EncodeNC31 and then overwrite chosen slots, so the decoder always
 * sees the encoder's own layout.
 */
#include "ConvTestUtil.h"
#include "converters/Processors.h"
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

using namespace zlv;

namespace {

// Slot s occupies bytes 4*s to 4*s+3. mid returns fewer bytes if the image ends sooner.
QByteArray slot(const QByteArray& image, int s) {
    return image.mid(4 * s, 4);
}

QStringList textOf(const TConversionResult& r) {
    return ConversionTextLines(r.data.constData(), r.data.size());
}

// An image with the given words in slots 0, 1, ...; every other slot empty.
QByteArray imageWith(std::initializer_list<const char*> words) {
    // A lone ; line is skipped by the encoder, so this gives an image in which every slot is
    // empty. Each given word must be four bytes, or the slots after it would shift and the image
    // size would change.
    QStringList none{QStringLiteral(";")};
    QByteArray image = EncodeNC31(none, nullptr).data;
    int s = 0;
    for (const char* w : words)
        image.replace(4 * s++, 4, bytes(w));
    return image;
}

// The second frame starts at slot 4 because the first frame's four words fill slots 0 to 3.
const QStringList kExample = {QStringLiteral("N0000 G1 X100 Z-50 F20"),
                              QStringLiteral("N0004 M3 S1200 T101")};

TEST(NC31Helpers, PackAndUnpackValues) {
    EXPECT_EQ(intToBCD(0), 0);
    EXPECT_EQ(intToBCD(1200), 0x1200);
    EXPECT_EQ(intToBCD(999999), 0x999999);
    // A value beyond six digits does not fail; it comes back with a top nibble that is not a
    // decimal digit.
    EXPECT_EQ(intToBCD(1234567), 0xC34567);
    EXPECT_EQ(BCDToint(0x123456), 123456);
    EXPECT_EQ(BCDToint(0x00000F), 15); // nibbles are not checked
    // Nibbles are weighted by powers of ten without being checked: 15 × (1 + 10 + 100 + 1000 +
    // 10000 + 100000) = 15 × 111111 = 1666665.
    EXPECT_EQ(BCDToint(0xFFFFFF), 1666665);
    EXPECT_EQ(InvWrd(0x11223344u), 0x44332211u);

    uint32_t w = 0;
    EXPECT_TRUE(add_num(-50, w));
    // -50 is stored as its low 24 bits: FF goes to the top byte, CE and FF to the two low bytes,
    // and the second byte keeps w's zero.
    EXPECT_EQ(w, 0xFF00CEFFu);
    w = 0;
    add_num(0x12345678, w); // only the low 24 bits count
    // From 0x12345678 only 0x345678 is stored: 0x34 goes to the top byte and 0x78 and 0x56 to the
    // two low bytes.
    EXPECT_EQ(w, 0x34007856u);
    w = 0x10000;
    // A negative value is refused and w is left untouched.
    EXPECT_FALSE(add_BCD(-1, w));
    EXPECT_EQ(w, 0x10000u);
    EXPECT_TRUE(add_BCD(1200, w));
    // 1200 lands in the low 16 bits as 0x0012, and the 0x01 in bits 16 to 23 of w survives.
    EXPECT_EQ(w, 0x10012u);
}

TEST(EncodeNC31, WorkedExample) {
    const TConversionResult r = EncodeNC31(kExample, nullptr);
    // A successful encoding always returns the full image size, however short the program is.
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.data.size(), kNC31ImageSize);
    const char* expected[] = {"00 03 01 00", "00 01 64 00", "FF 02 CE FF", "00 88 14 00",
                              "00 04 03 00", "00 05 00 12", "00 86 01 01"};
    for (int s = 0; s < 7; ++s)
        EXPECT_EQ(spaced(slot(r.data, s)), spaced(bytes(expected[s])));
    // Every slot after the seven words holds the empty-slot word, and the eight trailing bytes
    // stay zero.
    for (int s = 7; s < kNC31Slots; ++s)
        ASSERT_EQ(slot(r.data, s), bytes("00 80 00 00")) << s;
    EXPECT_EQ(r.data.mid(4 * kNC31Slots), QByteArray(8, '\0'));
}

TEST(EncodeNC31, WordForms) {
    struct Case {
        const char* text;
        const char* slot0;
    };
    // The last case has no note of its own: parenthesised comments and a tab before the word leave
    // the same slot as a plain X1.
    const Case cases[] = {
        {"U>250*", "00 51 FA 00"},     // U is X with the quote bit
        {"\"X>250*", "00 51 FA 00"},   // the same word written with the quote
        {"W<-1", "FF E2 FF FF"},       // W is Z with the quote bit; end of frame
        {"X#5", "00 B1 05 00"},        // both modifier bits
        {"G1X100Z-50", "00 03 01 00"}, // words split where a value ends
        {"g01", "00 83 01 00"},        // lower case, leading zeros
        {"S-5", "00 85 00 00"},        // a negative BCD value leaves 0
        {"T", "00 86 00 00"},          // nothing after the letter: value 0
        {"  X 10 ", "00 81 0A 00"},    // blanks around the value
        {"X+7", "00 81 07 00"},        // explicit sign
        {"P8388607", "7F 87 FF FF"},   // largest coordinate
        {"F-8388608", "80 88 00 00"},  // smallest coordinate
        {"M1234567", "C3 84 67 45"},   // too many digits: meaningless BCD, as the controller's
        {"X16777217", "00 81 01 00"},  // only the low 24 bits of a coordinate count
        {"(c1) (c2)\tX1", "00 81 01 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TConversionResult r = EncodeNC31({QString::fromUtf8(c.text)}, nullptr);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(spaced(slot(r.data, 0)), spaced(bytes(c.slot0)));
    }
}

// N0010 follows a comment that closes in the middle of a line and puts G1 in slot 10. X5 on the
// next line goes to slot 11. N3 then moves back to slot 3, so frame numbers choose slots and input
// order does not. The ^ line ends the program, so "garbage 1" is never parsed and raises no error.
TEST(EncodeNC31, FrameNumbersAndSkippedLines) {
    const QStringList text = {
        QStringLiteral("%"),
        QStringLiteral("; note"),
        QStringLiteral("(a comment"),
        QStringLiteral("still comment X1)N0010 G1"),
        QStringLiteral("X5"), // continues at the slot after the last word
        QString(),
        QStringLiteral("(only a comment)"),
        QStringLiteral("N3 M3"),
        QStringLiteral("^"), // the program ends here
        QStringLiteral("garbage 1"),
    };
    const TConversionResult r = EncodeNC31(text, nullptr);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(spaced(slot(r.data, 10)), spaced(bytes("00 83 01 00")));
    EXPECT_EQ(spaced(slot(r.data, 11)), spaced(bytes("00 81 05 00")));
    EXPECT_EQ(spaced(slot(r.data, 3)), spaced(bytes("00 84 03 00")));
    // The %, ;, comment and empty lines use no slot, and the slots between frames stay empty.
    for (int s : {0, 1, 2, 4, 9, 12})
        EXPECT_EQ(slot(r.data, s), bytes("00 80 00 00")) << s;
}

TEST(EncodeNC31, Failures) {
    struct Case {
        const char* name;
        QStringList text;
        bool allocated;
        int code;
        int line;
    };
    const Case cases[] = {
        {"empty list", {}, false, cecNone, 0},
        {"slot already used",
         {QStringLiteral("N0 G1 X1"), QStringLiteral("N1 X2")},
         true,
         cecFrameNumber,
         2},
        {"frame number too large", {QStringLiteral("N1100 X1")}, true, cecFrameNumber, 1},
        {"negative frame number", {QStringLiteral("N-1 X1")}, true, cecFrameNumber, 1},
        {"frame number not a number", {QStringLiteral("NX5")}, true, cecFrameNumber, 1},
        {"frame number missing",
         {QStringLiteral("X1"), QStringLiteral("N")},
         true,
         cecFrameNumber,
         2},
        {"value without address", {QStringLiteral("100")}, true, cecBadChar, 1},
        {"negative value without address", {QStringLiteral("-5")}, true, cecBadChar, 1},
        {"rest of line starts with a digit", {QStringLiteral("G1 -5")}, true, cecBadChar, 1},
        {"unknown address", {QStringLiteral("Y5")}, true, cecBadChar, 1},
        {"other letter before the value", {QStringLiteral("AX5")}, true, cecBadChar, 1},
        {"value not an integer", {QStringLiteral("X1.5")}, true, cecBadChar, 1},
        {"two stars", {QStringLiteral("X1**")}, true, cecBadChar, 1},
        {"value out of range", {QStringLiteral("X99999999999")}, true, cecBadChar, 1},
        {"Cyrillic letter", {QStringLiteral(u"XЖ1")}, true, cecBadChar, 1},
        {"past the last slot", {QStringLiteral("N1099 X1 X2")}, true, cecTooLong, 1},
        {"percent after a comment", {QStringLiteral("(c) %")}, true, cecBadChar, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TConversionResult r = EncodeNC31(c.text, nullptr);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.allocated, c.allocated);
        EXPECT_EQ(r.error.code, c.code);
        EXPECT_EQ(r.error.line, c.line);
    }
}

// One X word per line fills every slot in turn. One more line reports cecTooLong on the line after
// the last one, and it still returns a full-size image with the eight trailing bytes zero.
TEST(EncodeNC31, AFullImageStopsAtTheLastSlot) {
    QStringList text;
    for (int s = 0; s < kNC31Slots; ++s)
        text << QStringLiteral("X%1*").arg(s);
    TConversionResult r = EncodeNC31(text, nullptr);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(spaced(slot(r.data, 1099)), spaced(bytes("00 01 4B 04")));
    EXPECT_EQ(r.data.mid(4 * kNC31Slots), QByteArray(8, '\0'));

    text << QStringLiteral("X1");
    r = EncodeNC31(text, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, cecTooLong);
    EXPECT_EQ(r.error.line, kNC31Slots + 1);
    EXPECT_EQ(r.data.size(), kNC31ImageSize);
    EXPECT_EQ(r.data.mid(4 * kNC31Slots), QByteArray(8, '\0'));
}

TEST(DecodeNC31, WorkedExampleMergedAndByWord) {
    const QByteArray image = EncodeNC31(kExample, nullptr).data;
    TConversionResult r = DecodeNC31(u8(image), image.size(), true, nullptr);
    ASSERT_TRUE(r.ok);
    // In merged form each line is numbered by the slot of its frame's first word.
    EXPECT_EQ(r.data, QByteArray("N0000 G1 X100 Z-50 F20\r\nN0004 M3 S1200 T101\r\n"));

    // In by-word form every word gets its own slot number, and every word but the last of its
    // frame ends with *.
    r = DecodeNC31(u8(image), image.size(), false, nullptr);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(textOf(r), QStringList({QStringLiteral("N0000 G1*"), QStringLiteral("N0001 X100*"),
                                      QStringLiteral("N0002 Z-50*"), QStringLiteral("N0003 F20"),
                                      QStringLiteral("N0004 M3*"), QStringLiteral("N0005 S1200*"),
                                      QStringLiteral("N0006 T101")}));
    EXPECT_LE(r.data.size(), r.capacity);
}

TEST(DecodeNC31, WordForms) {
    struct Case {
        const char* word;
        bool merge;
        QByteArray text;
    };
    // In merged form, a frame with no end word at the end of the data is still written, with the
    // space after its last word left in place.
    const Case cases[] = {
        {"00 51 FA 00", false, "N0000 \"X>250*\r\n"},  {"FF E2 FF FF", false, "N0000 \"Z<-1\r\n"},
        {"80 88 00 00", false, "N0000 F-8388608\r\n"}, {"00 B3 99 99", false, "N0000 G#9999\r\n"},
        {"FF 84 FF FF", false, "N0000 M1666665\r\n"}, // BCD nibbles above 9 are summed
        {"00 03 01 00", true, "N0000 G1 \r\n"},       // an unended frame at the end of the data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const QByteArray image = imageWith({c.word});
        const TConversionResult r = DecodeNC31(u8(image), image.size(), c.merge, nullptr);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.data, c.text);
    }
}

// Sixty words of nine characters plus a space, all in one frame, must be split. Every line but the
// last ends with *, the space before a line's last word is at most at index 116, and each line
// stays under 128 characters.
TEST(DecodeNC31, LongMergedFramesBreakBefore128Characters) {
    QStringList text{QStringLiteral("N0")};
    QString frame;
    for (int k = 0; k < 60; ++k)
        frame += QStringLiteral("X-8388608 ");
    text << frame.trimmed();
    const QByteArray image = EncodeNC31(text, nullptr).data;
    const TConversionResult r = DecodeNC31(u8(image), image.size(), true, nullptr);
    ASSERT_TRUE(r.ok);
    const QStringList lines = textOf(r);
    ASSERT_GT(lines.size(), 4);
    int words = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const bool last = i + 1 == lines.size();
        EXPECT_EQ(lines[i].endsWith(u'*'), !last);
        // lastIndexOf finds the space before the line's last word, which is where that word
        // begins.
        const qsizetype before_last_word = lines[i].lastIndexOf(u' ');
        EXPECT_LE(before_last_word, 116);
        EXPECT_LT(lines[i].size(), 128);
        words += static_cast<int>(lines[i].count(u'X'));
    }
    EXPECT_EQ(words, 60);
    // Each line starts with the slot of its first word.
    EXPECT_TRUE(
        lines[1].startsWith(QStringLiteral("N%1 ").arg(lines[0].count(u'X'), 4, 10, QChar(u'0'))));
}

TEST(DecodeNC31, EdgesOfTheData) {
    struct Case {
        const char* name;
        QByteArray data;
        QByteArray by_word; // empty: the conversion fails
        QByteArray merged;
    };
    // Slot 1000 is filled only to show that the decoder ignores it: both forms stop after slot 0's
    // X1.
    QByteArray slot1000 = imageWith({"00 81 01 00"});
    slot1000.replace(4 * 1000, 4, bytes("00 81 02 00"));
    // An empty expected value means the conversion must fail. In "discards the line being built",
    // by-word output has already written X2 before the invalid word, while merged output loses the
    // pending line.
    const Case cases[] = {
        {"zero and empty words skipped", bytes("00 00 00 00 00 80 00 00 00 81 07 00"),
         "N0002 X7\r\n", "N0002 X7\r\n"},
        {"partial word read as if zero-padded", bytes("00 03 01 00 00 88"),
         "N0000 G1*\r\nN0001 F0\r\n", "N0000 G1 F0\r\n"},
        {"one byte is no valid word", bytes("00 83 01 00 05"), "N0000 G1\r\n", "N0000 G1\r\n"},
        {"invalid address ends the text", bytes("00 81 01 00 00 09 01 00 00 81 05 00"),
         "N0000 X1\r\n", "N0000 X1\r\n"},
        {"invalid address discards the line being built",
         bytes("00 81 01 00 00 01 02 00 00 00 01 00"), "N0000 X1\r\nN0001 X2*\r\n", "N0000 X1\r\n"},
        {"nothing but empty slots", bytes("00 80 00 00 00 00 00 00"), "", ""},
        {"invalid address first", bytes("00 4F 00 00"), "", ""},
        {"slots from 1000 on are not read", slot1000, "N0000 X1\r\n", "N0000 X1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool merge : {false, true}) {
            const QByteArray& expected = merge ? c.merged : c.by_word;
            const TConversionResult r = DecodeNC31(u8(c.data), c.data.size(), merge, nullptr);
            // Any non-empty data is allocated, even when the conversion then fails.
            EXPECT_TRUE(r.allocated);
            EXPECT_EQ(r.ok, !expected.isEmpty());
            if (r.ok) EXPECT_EQ(r.data, expected);
            EXPECT_LE(r.data.size(), r.capacity);
        }
    }
    // Zero length does not allocate, even with a valid pointer.
    EXPECT_FALSE(DecodeNC31(u8(slot1000), 0, true, nullptr).allocated);
}

// Text -> image -> text: frame numbers come back with four digits, one word per line or one
// frame per line, comments and skipped lines gone, the quote for U and W.
TEST(RoundTripNC31, ProgramsComeBackAsPredicted) {
    struct Case {
        const char* name;
        QStringList text;
        bool merge;
        QStringList back;
    };
    // U and W come back as X and Z with a quote in front. N10 puts G0 in slot 10, so X1 in the
    // same frame takes slot 11.
    const Case cases[] = {
        {"merged frames",
         {QStringLiteral("%"), QStringLiteral("N0 G1 X100 Z-50 F20 (feed)"),
          QStringLiteral("M3 S1200")},
         true,
         {QStringLiteral("N0000 G1 X100 Z-50 F20"), QStringLiteral("N0004 M3 S1200")}},
        {"word per line back to merged",
         {QStringLiteral("N0000 G1*"), QStringLiteral("N0001 U-5*"), QStringLiteral("N0002 W7")},
         true,
         {QStringLiteral("N0000 G1 \"X-5 \"Z7")}},
        {"merged back to word per line",
         {QStringLiteral("N10 G0 X1"), QStringLiteral("N20 T1")},
         false,
         {QStringLiteral("N0010 G0*"), QStringLiteral("N0011 X1"), QStringLiteral("N0020 T1")}},
        {"modifiers", {QStringLiteral("X#1 Z>2 P<3")}, true, {QStringLiteral("N0000 X#1 Z>2 P<3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TConversionResult bin = EncodeNC31(c.text, nullptr);
        ASSERT_TRUE(bin.ok);
        // Only the merge flag changes between cases; the image is always the encoder's complete
        // output.
        const TConversionResult txt = DecodeNC31(u8(bin.data), bin.data.size(), c.merge, nullptr);
        ASSERT_TRUE(txt.ok);
        EXPECT_EQ(textOf(txt), c.back);
    }
}

} // namespace
