/*
 * Checks the 2C42 encoder and decoder against hand-written byte sequences, checks the parity
 * helper and the encoder's failure codes, and runs a round trip from text to binary and back.
 * Encoder cases compare both sides through spaced(), so a mismatch prints uppercase hex instead of
 * raw bytes. Each round-trip case passes the encoder's own output to Decode2C42 and splits the
 * decoded text into lines with ConversionTextLines. Every successful conversion must also report a
 * written size no larger than its capacity.
 */
#include "ConvTestUtil.h"
#include "converters/Processors.h"

#include <gtest/gtest.h>

using namespace zlv;

namespace {

// One encoder example. name becomes the gtest name suffix, and the two flags go to Encode2C42
// unchanged. expected is hex text that bytes() parses, with one space between bytes.
struct EncodeCase {
    const char* name;
    QStringList text;
    bool del_space;
    bool del_empty;
    const char* expected;
};

class Encode2C42 : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode2C42, WritesTheBinaryForm) {
    const EncodeCase& c = GetParam();
    const TConversionResult r = zlv::Encode2C42(c.text, c.del_space, c.del_empty, nullptr);
    ASSERT_TRUE(r.ok);
    // Both sides go through spaced(), so the check passes exactly when the byte arrays are equal,
    // and a failure shows readable hex.
    EXPECT_EQ(spaced(r.data), spaced(bytes(c.expected)));
    // The reported capacity bounds what was written; a result larger than its block would be a
    // broken conversion even if the bytes matched.
    EXPECT_LE(r.data.size(), r.capacity);
}

// The lambda makes each case name the test name, so names must stay unique and use only letters,
// digits and underscores. SpacesDropped and SpacesKept differ only in del_space, and their outputs
// differ only by the A0 byte. A ^ becomes a 00 byte. A line of ^ alone gets no line feed
// (LeaderLine), while trailing ^ after a frame come out after its line feed (BlanksEndTheFrame).
INSTANTIATE_TEST_SUITE_P(
    Examples, Encode2C42,
    ::testing::Values(
        EncodeCase{"OneFrame", {QStringLiteral("N1")}, true, true, "4E B1 0A"},
        EncodeCase{"SpacesDropped", {QStringLiteral("N1 X5")}, true, true, "4E B1 D8 35 0A"},
        EncodeCase{"SpacesKept", {QStringLiteral("N1 X5")}, false, true, "4E B1 A0 D8 35 0A"},
        EncodeCase{"LeaderLine",
                   {QStringLiteral("^^^"), QStringLiteral("N1")},
                   true,
                   true,
                   "00 00 00 4E B1 0A"},
        EncodeCase{"BlanksEndTheFrame",
                   {QStringLiteral("N10 G01^^^^")},
                   false,
                   true,
                   "4E B1 30 A0 47 30 B1 0A 00 00 00 00"},
        EncodeCase{
            "BlankInsideFrame", {QStringLiteral("N1^X2")}, true, true, "4E B1 0A 00 D8 B2 0A"},
        EncodeCase{"EmptyLineKept",
                   {QStringLiteral("N1"), QString(), QStringLiteral("N2")},
                   true,
                   false,
                   "4E B1 0A 0A 4E B2 0A"},
        EncodeCase{"EmptyLineDropped",
                   {QStringLiteral("N1"), QString(), QStringLiteral("N2")},
                   true,
                   true,
                   "4E B1 0A 4E B2 0A"},
        // Blanks count as frame bytes: the empty line after them writes a line feed anyway.
        EncodeCase{
            "EmptyLineAfterBlanks", {QStringLiteral("^^"), QString()}, true, true, "00 00 0A"},
        EncodeCase{"Backspace", {QStringLiteral("BS")}, true, true, "88 0A"},
        EncodeCase{"BackspaceLowerCase", {QStringLiteral("xbsx")}, true, true, "D8 88 D8 0A"},
        EncodeCase{"LowerCaseLetter", {QStringLiteral("x")}, true, true, "D8 0A"},
        EncodeCase{"TabsNeverWritten", {QStringLiteral("N\t1")}, false, true, "4E B1 0A"},
        EncodeCase{"PercentIsACharacter", {QStringLiteral("%")}, true, true, "A5 0A"},
        // A CR inside a line that is not followed by LF is an ordinary character.
        EncodeCase{"LoneCarriageReturn", {QStringLiteral("A\r")}, true, true, "41 8D 0A"},
        EncodeCase{"LineBreakInsideLine", {QStringLiteral("A\r\nB")}, true, true, "41 0A 42 0A"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each pair is an input and its expected output. Some inputs already have the top bit set, and
// 0x80 comes back as 0x00, so the helper does not simply force the top bit on.
TEST(Encode2C42, Set7thParityBit) {
    const std::pair<uint8_t, uint8_t> cases[] = {{0x41, 0x41}, {0x43, 0xC3}, {0x31, 0xB1},
                                                 {0x20, 0xA0}, {0x0A, 0x0A}, {0x08, 0x88},
                                                 {0xC3, 0xC3}, {0xFF, 0xFF}, {0x80, 0x00}};
    // int(in) prints the failing input as a number, because a uint8_t would otherwise stream as a
    // character.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Set7thParityBit(in), out) << int(in);
}

// An empty list fails before anything is allocated and has no error code or line; every other
// failure allocates first. Lines count from 1. When no data is found, the line is one past the
// last input line: 3 for two lines, 2 for one.
TEST(Encode2C42, Failures) {
    struct Case {
        const char* name;
        QStringList text;
        bool del_empty;
        bool allocated;
        int code;
        int line;
    };
    const Case cases[] = {
        {"empty list", {}, true, false, cecNone, 0},
        {"Cyrillic letter",
         {QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral(u"G1 Ж")},
         true,
         true,
         cecBadChar,
         3},
        {"only empty lines", {QString(), QString()}, true, true, cecNoData, 3},
        {"only tabs and spaces", {QStringLiteral(" \t ")}, true, true, cecNoData, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // del_space is true in every case, so a line of spaces and a tab has nothing left to
        // write, because tabs are never written either.
        const TConversionResult r = zlv::Encode2C42(c.text, true, c.del_empty, nullptr);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.allocated, c.allocated);
        EXPECT_EQ(r.error.code, c.code);
        EXPECT_EQ(r.error.line, c.line);
    }
}

// expected is a QByteArray rather than text, so a case can hold bytes above 0x7F, as EndOfMedium
// does.
struct DecodeCase {
    const char* name;
    const char* binary;
    QByteArray expected;
};

class Decode2C42 : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode2C42, ReadsTheText) {
    const DecodeCase& c = GetParam();
    const QByteArray in = bytes(c.binary);
    const TConversionResult r = zlv::Decode2C42(u8(in), in.size(), nullptr);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data, c.expected);
    EXPECT_LE(r.data.size(), r.capacity);
}

// Each 0A becomes CR LF and each 00 becomes ^. Blanks right after a line feed join the line before
// (TrailingBlanks), while blanks at the very start form a line of their own (Leader). 88 decodes
// to BS with no line end, and C3 and 43 both give C.
INSTANTIATE_TEST_SUITE_P(
    Examples, Decode2C42,
    ::testing::Values(DecodeCase{"Frame", "4E B1 0A", "N1\r\n"},
                      DecodeCase{"TrailingBlanks", "4E B1 0A 00 00", "N1^^\r\n"},
                      DecodeCase{"Leader", "00 00 00 4E B1 0A", "^^^\r\nN1\r\n"},
                      DecodeCase{"SingleBlank", "00", "^\r\n"},
                      DecodeCase{"BlankInsideFrame", "4E B1 0A 00 D8 B2 0A", "N1^\r\nX2\r\n"},
                      DecodeCase{"Backspace", "88", "BS"},
                      DecodeCase{"EndOfMedium", "19", QByteArray("\x8A\x8D")},
                      DecodeCase{"ParityDropped", "C3 43", "CC"},
                      DecodeCase{"EmptyFrames", "0A 0A", "\r\n\r\n"},
                      // A blank run not after an end of frame stays on its line.
                      DecodeCase{"BlanksMidFrame", "4E 00 00 B1 0A", "N^^1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A null pointer with zero length does not allocate. A real pointer with zero length still fails,
// so empty input is refused whatever the pointer.
TEST(Decode2C42, NothingToRead) {
    EXPECT_FALSE(zlv::Decode2C42(nullptr, 0, nullptr).allocated);
    const uint8_t one = 0x41;
    EXPECT_FALSE(zlv::Decode2C42(&one, 0, nullptr).ok);
}

// Text -> binary -> text with the window's defaults gives the lines back with the differences
// the format has: spaces and empty lines removed, tabs gone, lower case raised, blank runs moved.
TEST(RoundTrip2C42, ProgramsComeBackAsPredicted) {
    struct Case {
        const char* name;
        QStringList text;
        bool del_space;
        bool del_empty;
        QStringList back;
    };
    const Case cases[] = {
        {"plain frames",
         {QStringLiteral("%"), QStringLiteral("N1G01X10"), QStringLiteral("N2M30")},
         true,
         true,
         {QStringLiteral("%"), QStringLiteral("N1G01X10"), QStringLiteral("N2M30")}},
        {"spaces kept",
         {QStringLiteral("N1 G01 X10")},
         false,
         true,
         {QStringLiteral("N1 G01 X10")}},
        {"spaces and tabs removed",
         {QStringLiteral("N1 G01\tX10")},
         true,
         true,
         {QStringLiteral("N1G01X10")}},
        {"leader and trailer",
         {QStringLiteral("^^^^"), QStringLiteral("N1"), QStringLiteral("N2^^^")},
         true,
         true,
         {QStringLiteral("^^^^"), QStringLiteral("N1"), QStringLiteral("N2^^^")}},
        {"blank line after a frame joins it",
         {QStringLiteral("N1"), QStringLiteral("^^"), QStringLiteral("N2")},
         true,
         true,
         {QStringLiteral("N1^^"), QStringLiteral("N2")}},
        {"blank inside a frame breaks the line",
         {QStringLiteral("N1^X2")},
         true,
         true,
         {QStringLiteral("N1^"), QStringLiteral("X2")}},
        {"empty lines removed",
         {QStringLiteral("N1"), QString(), QStringLiteral("N2")},
         true,
         true,
         {QStringLiteral("N1"), QStringLiteral("N2")}},
        {"empty lines kept",
         {QStringLiteral("N1"), QString(), QStringLiteral("N2")},
         true,
         false,
         {QStringLiteral("N1"), QString(), QStringLiteral("N2")}},
        {"lower case raised, backspace kept",
         {QStringLiteral("n1 x-5 bs")},
         true,
         true,
         {QStringLiteral("N1X-5BS")}},
    };
    // SCOPED_TRACE names the case. The ASSERTs inside the loop end the whole test at the first
    // case that fails to convert.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TConversionResult bin = zlv::Encode2C42(c.text, c.del_space, c.del_empty, nullptr);
        ASSERT_TRUE(bin.ok);
        // The decoder reads exactly the bytes the encoder produced, so this checks the two halves
        // against each other rather than against a hand-written image.
        const TConversionResult txt = zlv::Decode2C42(u8(bin.data), bin.data.size(), nullptr);
        ASSERT_TRUE(txt.ok);
        // The decoded text ends lines with CR LF; ConversionTextLines splits it so that it can be
        // compared with the expected list.
        EXPECT_EQ(ConversionTextLines(txt.data.constData(), txt.data.size()), c.back);
    }
}

} // namespace
