// The project file's content pinned byte for byte against the layout table, in both directions.
// A round trip cannot see two fields swapped in the writer and the reader alike; these bytes are
// written out by hand, every field with a value no other field of its record carries.

#include "app/core/ProjectFile.h"

#include <gtest/gtest.h>

using namespace zlv;

namespace {

// Little-endian by hand, so that a fault in the byte-order helpers cannot hide here too.
void le32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// 45000.5 days (2023-03-15 12:00) as an IEEE 754 double, least significant byte first.
const char kDateBytes[] = "\x00\x00\x00\x00\x10\xF9\xE5\x40";

std::array<uint8_t, kIndicSize> indicPattern() {
    std::array<uint8_t, kIndicSize> a{};
    for (int i = 0; i < 16; ++i)
        a[i] = static_cast<uint8_t>('A' + i);
    a[16] = 0;
    return a;
}
// Every byte of the name field differs from its neighbours and none is zero: all 129 travel.
std::array<uint8_t, kCodeSize> codePattern() {
    std::array<uint8_t, kCodeSize> a{};
    for (int i = 0; i < kCodeSize; ++i)
        a[i] = static_cast<uint8_t>(0x21 + (i * 7) % 0xDE);
    return a;
}

// Magic, version and the header record for dtSMP2C42, need_proc off, НЦ-31, HEX on.
QByteArray handHeader() {
    QByteArray b("ZL_V");
    b.append("\x00\x07\x01\x01", 4); // 0x01010700
    b.append("\x0E\x00\x00\x00", 4); // record length 14
    b.append("\x03\x00\x00\x00", 4); // DeviceType + 1
    b.append('\x00');                // need_proc
    b.append("\x02\x00\x00\x00", 4); // processor_type + 1
    b.append('\x01');                // HEX check box
    return b;
}

struct Flags {
    bool need_p_proc, file_bin_valid, file_txt_valid;
};

// One entry record as the table lays it out.
QByteArray handRecord(Flags f) {
    QByteArray r;
    le32(r, 175);
    r.append("\x05\x00\x00\x00", 4); // cat_num 5
    r.append("\x34\x12", 2);         // prog_num 0x1234
    r.append("\x02\x00\x00\x00", 4); // prog_size 2
    r.append("\xD4\xC3\xB2\xA1", 4); // control_sum 0xA1B2C3D4
    const auto indic = indicPattern();
    r.append(reinterpret_cast<const char*>(indic.data()), kIndicSize);
    const auto code = codePattern();
    r.append(reinterpret_cast<const char*>(code.data()), kCodeSize);
    r.append(kDateBytes, 8);
    r.append(static_cast<char>(f.need_p_proc));
    r.append(static_cast<char>(f.file_bin_valid));
    r.append(static_cast<char>(f.file_txt_valid));
    EXPECT_EQ(r.size(), 175);
    return r;
}

const QByteArray kBinaryBlock("\xAB\xCD", 2);
// "N1" CR LF and the zero code unit: L = 10.
const QByteArray kTextBlock("\x0A\x00\x00\x00N\0001\0\r\0\n\0\0\0", 14);

TDevCatalogEntry pinnedEntry(Flags f) {
    TDevCatalogEntry ce;
    ce.cat_num = 5;
    ce.prog_num = 0x1234;
    ce.prog_size = 2;
    ce.control_sum = 0xA1B2C3D4;
    ce.indic = indicPattern();
    ce.code = codePattern();
    ce.date = 45000.5;
    ce.need_p_proc = f.need_p_proc;
    ce.file_bin_valid = f.file_bin_valid;
    ce.file_txt_valid = f.file_txt_valid;
    ce.p_buffer = std::make_shared<QByteArray>(kBinaryBlock);
    ce.text = std::make_shared<QStringList>(QStringList{QStringLiteral("N1")});
    return ce;
}

class TestCatalog : public TDeviceCatalog {
public:
    TestCatalog() { SetMaxProgNum(100); }
};

// Each flag set on its own, and the three flags in both mixed patterns: a swap of any two of
// them changes at least one of these files.
const Flags kFlagCases[] = {
    {true, false, false}, {false, true, false}, {false, false, true},
    {false, true, true},  {true, false, true},  {true, true, false},
};

} // namespace

TEST(ProjectFileLayout, WriterPutsEveryFieldAtItsOffset) {
    for (const Flags f : kFlagCases) {
        SCOPED_TRACE(testing::Message()
                     << "need_p_proc " << f.need_p_proc << ", file_bin_valid " << f.file_bin_valid
                     << ", file_txt_valid " << f.file_txt_valid);
        TestCatalog cat;
        TDevCatalogEntry ce = pinnedEntry(f);
        ASSERT_TRUE(cat.AddCatalogEntry(ce));
        // Adding numbers and stamps the entry; put the pinned values back.
        cat.SetCatalog(0, pinnedEntry(f));

        QByteArray expected = handHeader();
        le32(expected, 1);
        expected.append(handRecord(f));
        if (f.file_bin_valid) expected.append(kBinaryBlock);
        if (f.file_txt_valid) expected.append(kTextBlock);
        le32(expected, 0);

        const QByteArray written = EncodeProject(&cat, {dtSMP2C42, false, 1, true});
        ASSERT_EQ(written.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            ASSERT_EQ(static_cast<uint8_t>(written[i]), static_cast<uint8_t>(expected[i]))
                << "first difference at content offset " << i;
    }
}

TEST(ProjectFileLayout, ReaderTakesEveryFieldFromItsOffset) {
    for (const Flags f : kFlagCases) {
        SCOPED_TRACE(testing::Message()
                     << "need_p_proc " << f.need_p_proc << ", file_bin_valid " << f.file_bin_valid
                     << ", file_txt_valid " << f.file_txt_valid);
        QByteArray content = handHeader();
        le32(content, 1);
        content.append(handRecord(f));
        if (f.file_bin_valid) content.append(kBinaryBlock);
        if (f.file_txt_valid) content.append(kTextBlock);
        le32(content, 0);

        TestCatalog cat;
        TProjectHeader header;
        ASSERT_TRUE(DecodeProject(content, cat, header, nullptr));
        EXPECT_EQ(header.DeviceType, dtSMP2C42);
        EXPECT_FALSE(header.need_proc);
        EXPECT_EQ(header.processor_type, 1);
        EXPECT_TRUE(header.hex);

        ASSERT_EQ(cat.CatalogCount(), 1);
        const TDevCatalogEntry r = cat.Catalog(0);
        EXPECT_EQ(r.cat_num, 5);
        EXPECT_EQ(r.prog_num, 0x1234);
        EXPECT_EQ(r.prog_size, 2u);
        EXPECT_EQ(r.control_sum, 0xA1B2C3D4u);
        EXPECT_EQ(r.indic, indicPattern());
        EXPECT_EQ(r.code, codePattern());
        EXPECT_EQ(r.date, 45000.5);
        EXPECT_EQ(r.need_p_proc, f.need_p_proc);
        EXPECT_EQ(r.file_bin_valid, f.file_bin_valid);
        EXPECT_EQ(r.file_txt_valid, f.file_txt_valid);
        EXPECT_EQ(programBytes(r), f.file_bin_valid ? kBinaryBlock : QByteArray());
        ASSERT_TRUE(r.text);
        EXPECT_EQ(*r.text, f.file_txt_valid ? QStringList{QStringLiteral("N1")} : QStringList());
    }
}

TEST(ProjectFileLayout, HeaderValuesLandInTheirOwnFields) {
    // need_proc on with HEX off, the other way round from the pinned header.
    QByteArray content("ZL_V");
    content.append("\x00\x07\x01\x01", 4);
    content.append("\x0E\x00\x00\x00", 4);
    content.append("\x02\x00\x00\x00", 4); // dtProg
    content.append('\x01');
    content.append("\x01\x00\x00\x00", 4); // 2С42 / 2Р22
    content.append('\x00');
    le32(content, 0);
    le32(content, 0);
    TestCatalog cat;
    TProjectHeader header{dtWMP2C42, false, 1, true};
    ASSERT_TRUE(DecodeProject(content, cat, header, nullptr));
    EXPECT_EQ(header.DeviceType, dtProg);
    EXPECT_TRUE(header.need_proc);
    EXPECT_EQ(header.processor_type, 0);
    EXPECT_FALSE(header.hex);
    EXPECT_EQ(EncodeProject(nullptr, {dtProg, true, 0, false}), content);
}
