// The on-module catalog slot page: field offsets and the reader's rules.

#include "device/CatalogSlot.h"

#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zlv;

namespace {

// The module state the reader is checked against: a connected module set up from this status byte.
// With this state, page 2048 counts as the module's end in the cases below.
TDeviceState brelk() {
    TDeviceState st;
    ApplyModuleStatusByte(st, 0x9C);
    st.MP_connected = true;
    return st;
}

// 600 bytes spread over pages 100 to 102 of 264 bytes each.
TDevCatalogEntry sample() {
    TDevCatalogEntry ce;
    ce.cat_num = 4;
    ce.prog_num = 0x1234;
    ce.first_page = 100;
    ce.last_page = 102;
    ce.prog_size = 600;
    ce.control_sum = 0xA1B2C3D4;
    ce.date = 45000.25;
    ce.need_p_proc = false;
    StringToCatalogEntry(QStringLiteral(u"ПРОГ1"), ce);
    return ce;
}

} // namespace

TEST(CatalogSlot, WritesEveryFieldAtItsOffset) {
    std::vector<uint8_t> page(264, 0);
    EncodeCatalogSlot(sample(), 264, page.data());
    EXPECT_EQ(page[0], 0x00);
    EXPECT_EQ(getLE16(&page[1]), 0x1234);
    EXPECT_EQ(getLE16(&page[3]), 100);
    EXPECT_EQ(getLE16(&page[5]), 102);
    // Only the bytes in the last page are stored: 600 = 2 × 264 + 72, so 72 is written. The reader
    // rebuilds 600 as (102 − 100) × 264 + 72.
    EXPECT_EQ(getLE16(&page[7]), 600 % 264);
    EXPECT_EQ(getLE32(&page[9]), 0xA1B2C3D4u);
    // The display name takes the 16 bytes from 13 to 28. The Windows-1251 name runs from 29 up to
    // 156, 128 bytes, which are zero after the name.
    EXPECT_EQ(page[13], 0xA8); // П on the display
    EXPECT_EQ(page[29], 0xCF); // П in Windows-1251
    EXPECT_EQ(page[34], 0x00); // zero bytes after the name
    // The format byte is 2 here; a 1 marks the older format that the reader handles differently.
    EXPECT_EQ(page[157], 2);
    for (int i = 158; i < 222; ++i)
        ASSERT_EQ(page[i], 0xFF) << i;
    EXPECT_EQ(getLEDouble(&page[222]), 45000.25);
    // need_p_proc is stored as 0xFE when false.
    EXPECT_EQ(page[230], 0xFE); // need_p_proc false
    for (int i = 231; i < 264; ++i)
        ASSERT_EQ(page[i], 0xFF) << i;
}

TEST(CatalogSlot, ReadsBackWhatWasWritten) {
    std::vector<uint8_t> page(264);
    TDevCatalogEntry in = sample();
    in.need_p_proc = true;
    EncodeCatalogSlot(in, 264, page.data());
    TDevCatalogEntry out;
    ASSERT_EQ(DecodeCatalogSlot(page.data(), 4, brelk(), 100, out), TSlotDecode::sdEntry);
    EXPECT_EQ(out.cat_num, 4);
    EXPECT_EQ(out.prog_num, in.prog_num);
    EXPECT_EQ(out.prog_size, 600u);
    EXPECT_EQ(out.control_sum, in.control_sum);
    EXPECT_EQ(out.indic, in.indic);
    EXPECT_EQ(out.code, in.code);
    EXPECT_EQ(out.date, in.date);
    EXPECT_TRUE(out.need_p_proc);
    // The decoded entry gets a fresh text list but no program buffer, and its binary is not marked
    // valid.
    EXPECT_FALSE(out.p_buffer);
    ASSERT_TRUE(out.text);
    EXPECT_FALSE(out.file_bin_valid);
}

TEST(CatalogSlot, ReaderRules) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        TSlotDecode result;
        std::function<void(const TDevCatalogEntry&)> check;
    };
    // Taken before decoding, so any date the reader stamps at reading time is at least this value.
    const double before = delphiNow();
    const Case cases[] = {
        {"erased status is a free slot", [](auto& p) { p[0] = 0xFF; }, TSlotDecode::sdFree, {}},
        {"any other status is an entry", [](auto& p) { p[0] = 0x5A; }, TSlotDecode::sdEntry, {}},
        {"older format: no names, processing on, date of reading", [](auto& p) { p[157] = 1; },
         TSlotDecode::sdEntry,
         [&](const TDevCatalogEntry& e) {
             EXPECT_EQ(e.code[0], 0);
             EXPECT_EQ(e.indic[0], 0);
             EXPECT_TRUE(e.need_p_proc);
             // The older format's date is the time of reading, not the stored one.
             EXPECT_GE(e.date, before);
         }},
        {"erased date", [](auto& p) { std::fill(p.begin() + 222, p.begin() + 230, 0xFF); },
         TSlotDecode::sdEntry, [&](const TDevCatalogEntry& e) { EXPECT_GE(e.date, before); }},
        {"zero date", [](auto& p) { std::fill(p.begin() + 222, p.begin() + 230, 0x00); },
         TSlotDecode::sdEntry, [&](const TDevCatalogEntry& e) { EXPECT_GE(e.date, before); }},
        {"noon keeps its date although its first four bytes are zero",
         [](auto& p) { setLEDouble(&p[222], 45000.5); }, TSlotDecode::sdEntry,
         [](const TDevCatalogEntry& e) { EXPECT_EQ(e.date, 45000.5); }},
        {"first page at the module's end",
         [](auto& p) { setLE16(&p[3], 2048); },
         TSlotDecode::sdBadPage,
         {}},
        {"last page at the module's end",
         [](auto& p) { setLE16(&p[5], 2048); },
         TSlotDecode::sdBadPage,
         {}},
        {"last page below the first",
         [](auto& p) { setLE16(&p[5], 99); },
         TSlotDecode::sdBadSize,
         {}},
        {"size beyond the program zone",
         [](auto& p) {
             // Pages 0 to 2047 are in order and inside the module, yet the size they span is
             // refused.
             setLE16(&p[3], 0);
             setLE16(&p[5], 2047);
         },
         TSlotDecode::sdBadSize,
         {}},
        {"128-character name reads back with 127",
         [](auto& p) { std::fill(p.begin() + 29, p.begin() + 157, uint8_t('N')); },
         TSlotDecode::sdEntry,
         [](const TDevCatalogEntry& e) {
             // All 128 name bytes are filled with N; the reader keeps 127 of them and ends the
             // name with a 0.
             EXPECT_EQ(e.code[126], 'N');
             EXPECT_EQ(e.code[127], 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> page(264);
        EncodeCatalogSlot(sample(), 264, page.data());
        c.change(page);
        TDevCatalogEntry out;
        // Each case starts from the encoded sample and changes one thing, so any difference in the
        // result comes from that change.
        ASSERT_EQ(DecodeCatalogSlot(page.data(), 4, brelk(), 100, out), c.result);
        if (c.check) c.check(out);
    }
}
