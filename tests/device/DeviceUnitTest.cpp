/*
 * Checks the device unit's free helper functions against fixed inputs. These cover the LCD
 * character mapping, packing a name into a catalog entry's code and display fields and reading it
 * back, version text, decoding a module status byte into geometry and kind, and naming module
 * sizes. The last test checks the one-byte width and fixed values of the enumerations. Each test
 * calls a function directly, with no link, thread or device object involved.
 */
#include "device/DeviceUnit.h"

#include <gtest/gtest.h>

using namespace zlv;

// Each input byte is checked on its own; the rows fall into the three groups the trailing comments
// name: passed through, replaced by a space, and mapped to another code.
TEST(CharLcd, MapsPrintableLatinCyrillicAndEverythingElse) {
    struct Case {
        uint8_t in, out;
    } cases[] = {
        {0x20, 0x20}, {0x41, 0x41}, {0x7A, 0x7A},                             // unchanged range
        {0x7B, 0x20}, {0x7F, 0x20}, {0x0D, 0x20}, {0xBF, 0x20}, {0xA8, 0x20}, // replaced by space
        {0xC0, 0x41}, {0xC6, 0xA3}, {0xDC, 0xC4}, {0xFC, 0xC4}, {0xEE, 0x6F}, {0xFF, 0xC7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(char_lcd(c.in), c.out) << std::hex << int(c.in);
}

TEST(StringToCatalogEntry, EmptyNameGivesZeroCodeAndSpaces) {
    TDevCatalogEntry ce;
    // code is filled with 'x' and prog_num is set so the test can show that an empty name only
    // writes a terminator at code[0] and leaves the other fields as they were.
    ce.code.fill('x');
    ce.prog_num = 77;
    StringToCatalogEntry(QString(), ce);
    EXPECT_EQ(ce.code[0], 0);
    // indic holds 16 display characters, padded with spaces, and is closed by a zero at index 16.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ce.indic[i], 0x20);
    EXPECT_EQ(ce.indic[16], 0);
    EXPECT_EQ(ce.prog_num, 77) << "only the name fields change";
}

TEST(StringToCatalogEntry, CyrillicNameGoesToDisplayCodes) {
    TDevCatalogEntry ce;
    StringToCatalogEntry(QStringLiteral(u"ПРОГ1"), ce);
    const uint8_t expected[] = {0xA8, 0x50, 0x4F, 0xA1, 0x31};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ce.indic[i], expected[i]);
    for (int i = 5; i < 16; ++i)
        EXPECT_EQ(ce.indic[i], 0x20);
    EXPECT_EQ(ce.indic[16], 0);
    // code keeps the name as single bytes and is terminated right after the five characters, at
    // code[5]; CatalogEntryName turns those bytes back into the same text.
    EXPECT_EQ(ce.code[0], 0xCF);
    EXPECT_EQ(ce.code[5], 0);
    EXPECT_EQ(CatalogEntryName(ce), QStringLiteral(u"ПРОГ1"));
}

// With 300 characters in, code keeps exactly 128 of them (indices 0 to 127) and puts the
// terminator at index 128, so the name read back is 128 long.
TEST(StringToCatalogEntry, LongNameIsCutAt128Characters) {
    TDevCatalogEntry ce;
    StringToCatalogEntry(QString(300, QLatin1Char('A')), ce);
    EXPECT_EQ(ce.code[127], 'A');
    EXPECT_EQ(ce.code[128], 0);
    EXPECT_EQ(CatalogEntryName(ce).size(), 128);
}

// Reading stops at the given length (3 of 4 bytes), at a zero in front (empty result), or at the
// first zero before the length; high bytes come back as Cyrillic letters.
TEST(ByteArrayToString, StopsAtZeroOrLength) {
    const uint8_t no_zero[] = {'A', 'B', 'C', 'D'};
    EXPECT_EQ(ByteArrayToString(no_zero, 3), QStringLiteral("ABC"));
    const uint8_t first_zero[] = {0, 'A'};
    EXPECT_EQ(ByteArrayToString(first_zero, 2), QString());
    const uint8_t cyr[] = {0xC0, 0xFF, 0, 'x'};
    EXPECT_EQ(ByteArrayToString(cyr, 4), QStringLiteral(u"Ая"));
}

// ver2string splits the decimal digits into major, minor and patch, so 123 gives 1.2.3 and 7 gives
// 0.0.7; ver_hex2string uses the top three bytes, so the low byte of 0x01020300 is not shown.
TEST(VersionText, ByteAndPackedForms) {
    EXPECT_EQ(ver2string(123), QStringLiteral("v 1.2.3"));
    EXPECT_EQ(ver2string(7), QStringLiteral("v 0.0.7"));
    EXPECT_EQ(ver2string(210), QStringLiteral("v 2.1.0"));
    EXPECT_EQ(ver_hex2string(0x01020300), QStringLiteral("v 1.2.3"));
    EXPECT_EQ(ver_hex2string(0xFFFFFFFF), QStringLiteral("v 255.255.255"));
}

// Each row gives the connection, readiness, kind and geometry that the status byte must decode to;
// MP_size must equal page_size times page_all, for example 264 × 2048 = 540672.
TEST(ModuleStatusByte, DecodesGeometryAndKind) {
    struct Case {
        uint8_t status;
        bool connected, ready;
        TMPtype type;
        int page_bits, page_size, page_all;
    } cases[] = {
        {0x9C, true, true, mptBrelk, 9, 264, 2048},
        {0x00, true, false, mptGrendt_new, 9, 264, 32768},
        {0x8C, true, true, mptNone, 9, 264, 512},
        {0xAC, true, true, mptVostal, 10, 528, 4096},
        {0x3C, true, false, mptGrendt, 11, 1056, 8192},
        {0x84, false, true, mptNone, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TDeviceState st;
        // MP_connected starts out true, so the 0x84 row shows that ApplyModuleStatusByte clears
        // it.
        st.MP_connected = true;
        ApplyModuleStatusByte(st, c.status);
        SCOPED_TRACE(int(c.status));
        EXPECT_EQ(st.MP_connected, c.connected);
        EXPECT_EQ(st.MP_ready, c.ready);
        EXPECT_EQ(st.MP_type, c.type);
        // Geometry is not compared for a module that decodes as disconnected.
        if (!c.connected) continue;
        EXPECT_EQ(st.MP_page_bits, c.page_bits);
        EXPECT_EQ(st.MP_page_size, c.page_size);
        EXPECT_EQ(st.MP_page_all, c.page_all);
        EXPECT_EQ(st.MP_size, c.page_size * c.page_all);
    }
}

// The named sizes match rows of the status table: 264 × 2048 = 540672, which is 528 × 1024; 528 ×
// 4096 and 1056 × 8192 give the other two names; 264 × 512 = 135168 has no name.
TEST(ModuleSizeName, NamesTheThreeSizes) {
    EXPECT_EQ(ModuleSizeName(540672), QStringLiteral(u"528К"));
    EXPECT_EQ(ModuleSizeName(2162688), QStringLiteral(u"2М"));
    EXPECT_EQ(ModuleSizeName(8650752), QStringLiteral(u"8М"));
    EXPECT_EQ(ModuleSizeName(135168), QStringLiteral(u"????"));
}

// The static_assert stops the build if any of these enumerations grows past one byte; each check
// fixes one value, so reordering the enumerators fails here.
TEST(Enumerations, AreOneByteWithDeclaredValues) {
    static_assert(sizeof(TDeviceError) == 1 && sizeof(TDevAction) == 1 && sizeof(TTestStages) == 1);
    EXPECT_EQ(int(deDeviceBusy), 9);
    EXPECT_EQ(int(daBurnImage), 11);
    EXPECT_EQ(int(dwsBURN_IMAGE), 8);
    EXPECT_EQ(int(tsLastRead), 7);
    EXPECT_EQ(int(dtWMP2C42), 3);
}
