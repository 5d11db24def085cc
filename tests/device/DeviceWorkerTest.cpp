// The worker against the fake link: catalog and program transfer, erase, module test, image.

#include "support/DeviceTestSupport.h"
#include "support/RandomBytes.h"

#include "platform/DebugLog.h"

#include <QBuffer>

#include <numeric>

using namespace zlv;
using namespace zlv::test;

namespace {

// Builds an entry before it is prepared. prog_size comes from the bytes, and a shared buffer is
// set only when there are bytes, so an empty program keeps p_buffer unset. The text list starts
// empty, and the name is packed by StringToCatalogEntry. The page fields keep their defaults until
// PrepareCatalog or the caller sets them.
TDevCatalogEntry makeEntry(int cat_num, int prog_num, const QByteArray& bytes, const QString& name,
                           bool need_p_proc = true) {
    TDevCatalogEntry ce;
    ce.cat_num = cat_num;
    ce.prog_num = static_cast<uint16_t>(prog_num);
    ce.prog_size = static_cast<uint32_t>(bytes.size());
    if (!bytes.isEmpty()) ce.p_buffer = std::make_shared<QByteArray>(bytes);
    ce.text = std::make_shared<QStringList>();
    ce.need_p_proc = need_p_proc;
    ce.file_bin_valid = true;
    StringToCatalogEntry(name, ce);
    return ce;
}

// What a catalog read gives back for an entry that was written: the names cut to what the slot
// holds, no buffer yet.
void expectSameEntry(const TDevCatalogEntry& got, const TDevCatalogEntry& want) {
    EXPECT_EQ(got.cat_num, want.cat_num);
    EXPECT_EQ(got.prog_num, want.prog_num);
    EXPECT_EQ(got.first_page, want.first_page);
    EXPECT_EQ(got.last_page, want.last_page);
    EXPECT_EQ(got.prog_size, want.prog_size);
    EXPECT_EQ(got.control_sum, want.control_sum);
    EXPECT_EQ(got.indic, want.indic);
    // The slot stores one character fewer than code can hold: index 127 comes back as zero, so the
    // 128-character name used in the round trip reads back with 127 characters.
    auto code = want.code;
    code[127] = 0;
    EXPECT_EQ(got.code, code);
    EXPECT_EQ(got.date, want.date);
    EXPECT_EQ(got.need_p_proc, want.need_p_proc);
}

// Describes one module layout. status picks the module; fixed chooses the fixed-slot layout in
// PrepareCatalog instead of the compact one; max_prog, more_cat and more_zone go to SetMaxProgNum,
// SetMoreMPCatNum and SetMoreMPZoneNum.
struct LayoutCase {
    const char* name;
    uint8_t status;
    bool fixed;
    int max_prog, more_cat, more_zone;
    std::vector<int> cat_nums; // the entries' catalog numbers
};

class CatalogRoundTrip : public ::testing::TestWithParam<LayoutCase> {};

} // namespace

// The steps run in order: burn the catalog, burn each file, read the catalog, then read each file.
// Each step goes through RunOp, so every step yields exactly one callback and the worker is idle
// before the next one starts.
TEST_P(CatalogRoundTrip, WrittenCatalogAndProgramsReadBackTheSame) {
    const LayoutCase& c = GetParam();
    auto dev = OpenDevice(c.status, c.max_prog);
    dev->SetMoreMPCatNum(c.more_cat);
    dev->SetMoreMPZoneNum(c.more_zone);
    TCallbackRecorder rec;
    rec.Attach(*dev);
    // The page size is read after OpenDevice has queried the state, so it belongs to this layout's
    // module.
    const int ps = dev->DeviceState().MP_page_size;

    // Sizes that end inside a page, fill whole pages, are empty, and (compact only) span many.
    std::vector<int> sizes = {300, ps, 0, 4408, 2 * ps, 1};
    if (!c.fixed) sizes.push_back(9000);
    for (size_t i = 0; i < c.cat_nums.size(); ++i) {
        // Sizes repeat when there are more entries than sizes; a compact layout with seven entries
        // gives the seventh entry (index 6) the 9000-byte program.
        const int size = sizes[i % sizes.size()];
        QString name = QStringLiteral(u"ПРОГ%1").arg(i);
        if (i == 1) name = QString(128, QLatin1Char('N')); // the longest name the slot holds
        auto ce =
            makeEntry(c.cat_nums[i], 10 + int(i), randomBytes(size, unsigned(i)), name, i % 2 == 0);
        ASSERT_TRUE(dev->AddCatalogEntry(ce));
    }
    ASSERT_TRUE(dev->PrepareCatalog(c.fixed, 4408));
    // The written entries are copied from the device after PrepareCatalog, not from the entries
    // built above. PrepareCatalog assigns the pages, and the compact layout does not keep the
    // catalog numbers as given. This copy is what the read has to reproduce.
    std::vector<TDevCatalogEntry> written;
    for (int i = 0; i < dev->CatalogCount(); ++i)
        written.push_back(dev->Catalog(i));

    ASSERT_EQ(RunOp(*dev, rec, "BurnCatalog", [&] { return dev->StartBurnCatalog(); }), deOK);
    for (int i = 0; i < dev->CatalogCount(); ++i)
        ASSERT_EQ(RunOp(*dev, rec, "BurnFile", [&] { return dev->StartBurnFile(i); }), deOK);

    ASSERT_EQ(RunOp(*dev, rec, "GetCatalog", [&] { return dev->StartReadCatalog(); }), deOK);
    // A catalog read returns the used slots in slot order, so the copy is sorted by cat_num before
    // the two are compared index by index.
    std::sort(written.begin(), written.end(),
              [](const auto& a, const auto& b) { return a.cat_num < b.cat_num; });
    ASSERT_EQ(dev->CatalogCount(), int(written.size()));
    for (int i = 0; i < dev->CatalogCount(); ++i) {
        SCOPED_TRACE(i);
        expectSameEntry(dev->Catalog(i), written[i]);
        // Each program is read through the catalog entry that was just read back; programBytes
        // then compares the loaded buffer with the bytes that were burned.
        ASSERT_EQ(RunOp(*dev, rec, "GetFile", [&] { return dev->StartReadFile(i); }), deOK);
        EXPECT_EQ(programBytes(dev->Catalog(i)), programBytes(written[i]));
    }
}

// Catalog numbers are listed out of order, and some include the highest slot, max_prog − 1 (99 or
// 399); the fixed layouts with more than 100 slots also set more_cat and more_zone. The last
// lambda names each instance after LayoutCase::name.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CatalogRoundTrip,
    ::testing::Values(
        LayoutCase{
            "BrelkCompact", TFlashModule::kStatusBrelk, false, 100, 0, 0, {0, 3, 7, 8, 20, 99, 50}},
        LayoutCase{"VostalCompact", TFlashModule::kStatusVostal, false, 100, 0, 0, {5, 1, 2, 9}},
        LayoutCase{
            "GrendtCompact", TFlashModule::kStatusGrendt, false, 100, 0, 0, {0, 1, 2, 3, 4, 5, 6}},
        LayoutCase{"GrendtNewCompact", TFlashModule::kStatusGrendtNew, false, 100, 0, 0, {9, 8, 7}},
        LayoutCase{"BrelkFixed", TFlashModule::kStatusBrelk, true, 100, 0, 0, {0, 2, 99, 40}},
        LayoutCase{"VostalFixed",
                   TFlashModule::kStatusVostal,
                   true,
                   400,
                   1000,
                   1300,
                   {0, 2, 100, 150, 399, 99}},
        LayoutCase{
            "GrendtFixed", TFlashModule::kStatusGrendt, true, 987, 600, 1487, {1, 100, 140, 99}},
        LayoutCase{"GrendtNewFixed",
                   TFlashModule::kStatusGrendtNew,
                   true,
                   987,
                   1800,
                   2687,
                   {0, 99, 100, 121}}),
    [](const auto& info) { return std::string(info.param.name); });

// One byte of the burned program is changed on the module itself. The read must still fetch both
// chunks and fill the buffer, and only then report deCSError.
TEST(ProgramRead, CorruptedByteReportsControlSumErrorAfterReadingEverything) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    const QByteArray bytes = randomBytes(1500, 7);
    auto ce = makeEntry(0, 1, bytes, QStringLiteral(u"A"));
    ASSERT_TRUE(dev->AddCatalogEntry(ce));
    ASSERT_TRUE(dev->PrepareCatalog(false, 0));
    ASSERT_EQ(RunOp(*dev, rec, "BurnFile", [&] { return dev->StartBurnFile(0); }), deOK);

    // The program starts at first_page × 264, the page size of the default module; offset 1400
    // falls in the second read, which covers bytes 1024 to 1499.
    const int64_t at = int64_t(dev->Catalog(0).first_page) * 264 + 1400;
    const QByteArray good = dev->Module().Contents().mid(at, 1);
    // XOR with 0x10 flips a single bit of the stored byte.
    ASSERT_TRUE(dev->Module().SetContents(at, QByteArray(1, char(good[0] ^ 0x10))));
    // ClearLog drops the burn's link calls, so ReadSizes shows only the read's calls.
    dev->ClearLog();
    EXPECT_EQ(RunOp(*dev, rec, "GetFile", [&] { return dev->StartReadFile(0); }), deCSError);
    // 1500 bytes come in two reads of 1024; the buffer holds what was read.
    EXPECT_EQ(dev->ReadSizes(), (std::vector<int>{1024, 1024}));
    QByteArray expected = bytes;
    expected[1400] = char(expected[1400] ^ 0x10);
    EXPECT_EQ(programBytes(dev->Catalog(0)), expected);
}

TEST(ProgramRead, EmptyProgramReadsNothing) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    // The empty entry is added without PrepareCatalog or a burn; a program of size zero must
    // finish with deOK and make no read on the link.
    auto ce = makeEntry(0, 1, {}, QStringLiteral(u"E"));
    ASSERT_TRUE(dev->AddCatalogEntry(ce));
    dev->ClearLog();
    EXPECT_EQ(RunOp(*dev, rec, "GetFile", [&] { return dev->StartReadFile(0); }), deOK);
    EXPECT_TRUE(dev->ReadSizes().empty());
}

TEST(ProgramWrite, WritesWholePagesAndFillsTheLastOneWithErasedBytes) {
    struct Case {
        int size, pages;
    };
    // Pages written are the size rounded up to whole 264-byte pages: 600 needs 3 pages (792
    // bytes), 528 fills exactly 2, and 1 needs 1.
    for (const Case c : {Case{600, 3}, Case{528, 2}, Case{1, 1}}) {
        SCOPED_TRACE(c.size);
        auto dev = OpenDevice();
        TCallbackRecorder rec;
        rec.Attach(*dev);
        // Fill the module first, so untouched pages show.
        ASSERT_TRUE(dev->Module().SetContents(0, QByteArray(264 * 200, '\x55')));
        const QByteArray bytes = randomBytes(c.size, 3);
        auto ce = makeEntry(0, 1, bytes, QStringLiteral(u"P"));
        ASSERT_TRUE(dev->AddCatalogEntry(ce));
        ASSERT_TRUE(dev->PrepareCatalog(false, 0));
        const int first = dev->Catalog(0).first_page;
        // The counter is read before the burn, so the difference counts only this burn's pages.
        const int64_t before = dev->Module().PagesWritten();
        EXPECT_EQ(RunOp(*dev, rec, "BurnFile", [&] { return dev->StartBurnFile(0); }), deOK);
        EXPECT_EQ(dev->Module().PagesWritten() - before, c.pages);
        const QByteArray mod = dev->Module().Contents();
        EXPECT_EQ(mod.mid(first * 264, c.size), bytes);
        // The rest of the last page, 792 − 600 = 192 bytes in the first case, must read 0xFF. The
        // page after the program must still hold the 0x55 fill, which shows no page beyond it was
        // written.
        EXPECT_EQ(mod.mid(first * 264 + c.size, c.pages * 264 - c.size),
                  QByteArray(c.pages * 264 - c.size, '\xFF'));
        EXPECT_EQ(mod.mid((first + c.pages) * 264, 264), QByteArray(264, '\x55'));
    }
}

TEST(ProgramWrite, EntryWithoutBinaryCompletesAtOnce) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    // makeEntry leaves p_buffer unset for empty bytes, and burning such an entry must report deOK
    // without writing a page.
    auto ce = makeEntry(0, 1, {}, QStringLiteral(u"E"));
    ASSERT_TRUE(dev->AddCatalogEntry(ce));
    const int64_t before = dev->Module().PagesWritten();
    EXPECT_EQ(RunOp(*dev, rec, "BurnFile", [&] { return dev->StartBurnFile(0); }), deOK);
    EXPECT_EQ(dev->Module().PagesWritten(), before);
}

TEST(CatalogRead, ReadsEverySlotAndKeepsUsedOnesInSlotOrder) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    // Slots are added out of order (5 before 0 and 1) so that the read can show it returns them
    // sorted by slot.
    for (int slot : {5, 0, 1}) {
        auto ce = makeEntry(slot, slot + 1, randomBytes(10, slot), QStringLiteral(u"S"));
        ASSERT_TRUE(dev->AddCatalogEntry(ce));
    }
    // Written in the fixed-slot layout so the catalog numbers stay as they are.
    ASSERT_TRUE(dev->PrepareCatalog(true, 4408));
    ASSERT_EQ(RunOp(*dev, rec, "BurnCatalog", [&] { return dev->StartBurnCatalog(); }), deOK);
    dev->ClearLog();
    ASSERT_EQ(RunOp(*dev, rec, "GetCatalog", [&] { return dev->StartReadCatalog(); }), deOK);
    ASSERT_EQ(dev->CatalogCount(), 3);
    EXPECT_EQ(dev->Catalog(0).cat_num, 0);
    EXPECT_EQ(dev->Catalog(1).cat_num, 1);
    EXPECT_EQ(dev->Catalog(2).cat_num, 5);
    // The read fetches all 100 slots, 256 bytes each, because OpenDevice defaults max_prog_num to
    // 100, even though only three slots are used.
    EXPECT_EQ(dev->ReadSizes(), std::vector<int>(100, 256));
}

TEST(CatalogRead, SlotNamingAPageOutsideTheModuleEndsTheReadKeepingEarlierEntries) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    // Slot 0: an empty program at page 0; slot 2: a program starting past the last page.
    QByteArray slot(264, '\xFF');
    for (int i = 0; i < 9; ++i)
        slot[i] = 0;
    ASSERT_TRUE(dev->Module().SetContents(0, slot));
    // Bytes 3 and 4 hold first_page with the low byte first, so 2048 is stored as 0x00 followed by
    // 0x08.
    slot[3] = char(2048 & 0xFF); // first_page = MP_page_all
    slot[4] = char(2048 >> 8);
    ASSERT_TRUE(dev->Module().SetContents(2 * 264, slot));
    // Slot 2 ends the read with deOperationError; only slot 0, which was read before it, stays in
    // the catalog.
    EXPECT_EQ(RunOp(*dev, rec, "GetCatalog", [&] { return dev->StartReadCatalog(); }),
              deOperationError);
    ASSERT_EQ(dev->CatalogCount(), 1);
    EXPECT_EQ(dev->Catalog(0).cat_num, 0);
}

// The erase must cover blocks 0 up to the one holding the catalog area's end or the entry's last
// page, whichever is later. The counts fit blocks of eight pages. Page 150 lies in block 18, so 19
// blocks; an empty catalog needs 13 (104 pages). With more_zone 1300, 163 blocks reach page 1303,
// and last page 1310 needs 164.
TEST(CatalogWrite, ErasesTheUsedBlocksAndWritesSlotsWhereTheirNumbersSay) {
    struct Case {
        const char* name;
        uint8_t status;
        int max_prog, more_cat, more_zone;
        int last_page; // of a single entry; -1: empty catalog
        int blocks;
        // slot_page is the page where the single entry's slot must be written: cat_num 3 goes to
        // page 3, and cat_num 150 with more_cat 1000 goes to page 1050, which is 1000 + (150 −
        // 100).
        int cat_num, slot_page;
    };
    const Case cases[] = {
        {"highest last page 150", TFlashModule::kStatusBrelk, 100, 0, 0, 150, 19, 3, 3},
        {"empty catalog", TFlashModule::kStatusBrelk, 100, 0, 0, -1, 13, 0, 0},
        {"more than 100 slots", TFlashModule::kStatusVostal, 400, 1000, 1300, -1, 163, 0, 0},
        {"slot 150 of 400", TFlashModule::kStatusVostal, 400, 1000, 1300, 1310, 164, 150, 1050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dev = OpenDevice(c.status, c.max_prog);
        dev->SetMoreMPCatNum(c.more_cat);
        dev->SetMoreMPZoneNum(c.more_zone);
        TCallbackRecorder rec;
        rec.Attach(*dev);
        if (c.last_page >= 0) {
            // The entry has no bytes; only its pages are set, so the erased range depends on
            // last_page alone.
            auto ce = makeEntry(c.cat_num, 1, {}, QStringLiteral(u"X"));
            ce.first_page = static_cast<uint16_t>(c.last_page);
            ce.last_page = static_cast<uint16_t>(c.last_page);
            ASSERT_TRUE(dev->AddCatalogEntry(ce));
        }
        dev->ClearLog();
        EXPECT_EQ(RunOp(*dev, rec, "BurnCatalog", [&] { return dev->StartBurnCatalog(); }), deOK);
        std::vector<int> blocks(c.blocks);
        // iota fills the list with 0, 1, 2 and so on, so the erase log must hold exactly the
        // leading blocks, in order.
        std::iota(blocks.begin(), blocks.end(), 0);
        EXPECT_EQ(dev->ErasedBlocks(), blocks);
        const int ps = dev->DeviceState().MP_page_size;
        // Only the one used slot is written, at its page's byte address; an empty catalog is
        // erased but nothing is written.
        if (c.last_page >= 0)
            EXPECT_EQ(dev->WriteAddresses(), std::vector<int>{c.slot_page * ps});
        else
            EXPECT_TRUE(dev->WriteAddresses().empty());
    }
}

TEST(CatalogWrite, EntryOutsideTheSlotsIsRefusedBeforeAnythingIsErased) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    auto ce = makeEntry(0, 1, {}, QStringLiteral(u"X"));
    ASSERT_TRUE(dev->InsertCatalogEntry(ce, 0));
    // cat_num 105 is beyond the 100 slots of the default module; the burn must fail with
    // deWrongFileNum before any erase, which leaves the erase log empty.
    ce.cat_num = 105; // would land on slot page 5
    ASSERT_TRUE(dev->InsertCatalogEntry(ce, 1));
    dev->ClearLog();
    EXPECT_EQ(RunOp(*dev, rec, "BurnCatalog", [&] { return dev->StartBurnCatalog(); }),
              deWrongFileNum);
    EXPECT_TRUE(dev->ErasedBlocks().empty());
}

TEST(Erase, QuickEraseClearsTheCatalogAreaAndFullEraseEverything) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    // The module is filled with zeros so that erased bytes stand out as 0xFF.
    ASSERT_TRUE(dev->Module().SetContents(0, QByteArray(540672, '\0')));
    EXPECT_EQ(RunOp(*dev, rec, "EraseCatalog", [&] { return dev->StartEraseCatalog(); }), deOK);
    QByteArray mod = dev->Module().Contents();
    // A quick erase covers pages 0 to 103 (104 × 264 bytes) and leaves page 104 untouched.
    EXPECT_EQ(mod.left(104 * 264), QByteArray(104 * 264, '\xFF'));
    EXPECT_EQ(mod.at(104 * 264), '\0');
    EXPECT_EQ(RunOp(*dev, rec, "EraseFull", [&] { return dev->StartEraseAll(); }), deOK);
    EXPECT_EQ(dev->Module().Contents(), QByteArray(540672, '\xFF'));
    // The erase log is not cleared between the two runs: 13 blocks come from the quick erase and
    // 256 from the full erase of 2048 pages in blocks of eight.
    EXPECT_EQ(dev->ErasedBlocks().size(), 13u + 256u);
}

TEST(ModuleTest, QuickTestPassesOnAHealthyModuleAndLeavesItsRegionErased) {
    auto dev = OpenDevice(TFlashModule::kStatusVostal);
    TCallbackRecorder rec;
    rec.Attach(*dev);
    // The ready bit drops after every erase and write; the test has to wait for it.
    dev->Module().SetBusyTime(std::chrono::microseconds(300));
    // 110 zero pages of 528 bytes let the test see both the region that gets erased and the
    // untouched page 104.
    ASSERT_TRUE(dev->Module().SetContents(0, QByteArray(528 * 110, '\0')));
    dev->ClearLog();
    EXPECT_EQ(RunOp(*dev, rec, "Test", [&] { return dev->StartQuickTest(); }), deOK);
    const QByteArray mod = dev->Module().Contents();
    EXPECT_EQ(mod.left(104 * 528), QByteArray(104 * 528, '\xFF'));
    EXPECT_EQ(mod.at(104 * 528), '\0');
    // Each of blocks 0 to 12 is erased twice, and block 13 never.
    for (int b = 0; b < 13; ++b)
        EXPECT_EQ(dev->Module().EraseCount(b), 2) << b;
    EXPECT_EQ(dev->Module().EraseCount(13), 0);
    // 100 pages written and read back, then 99 pages checked erased.
    EXPECT_EQ(dev->ReadSizes(), std::vector<int>(199, 528));
    EXPECT_GE(dev->StateQueries(), 2 * 12 + 1);
    // The stage ends at tsLastRead, whose value 7 is fixed in the unit tests.
    EXPECT_EQ(dev->TestStage(), tsLastRead);
}

TEST(ModuleTest, QuickTestFailsOnAStuckBit) {
    struct Case {
        const char* name;
        uint32_t addr;
        bool stuck_at_one;
    };
    // Stuck at 0 shows at the latest in the erased check; stuck at 1 where the pattern has a 0.
    for (const Case c : {Case{"stuck at 0", 264 * 50 + 7, false}, Case{"stuck at 1", 1000, true}}) {
        SCOPED_TRACE(c.name);
        auto dev = OpenDevice();
        TCallbackRecorder rec;
        rec.Attach(*dev);
        dev->Module().SetStuckBits(c.addr, c.stuck_at_one ? 0xFF : 0x01, c.stuck_at_one);
        EXPECT_EQ(RunOp(*dev, rec, "Test", [&] { return dev->StartQuickTest(); }),
                  deOperationError);
    }
}

// A failing first erase reports deEraseError, whereas the link failures later in this file report
// deOperationError.
TEST(ModuleTest, FirstEraseFailingReportsEraseError) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    dev->FailFromCall(2); // the buffer size goes through, the first erase fails
    EXPECT_EQ(RunOp(*dev, rec, "Test", [&] { return dev->StartQuickTest(); }), deEraseError);
}

TEST(ModuleTest, FullTestCoversTheWholeModule) {
    auto dev = OpenDevice(0x8C); // the smallest geometry: 512 pages of 264 bytes
    TCallbackRecorder rec;
    rec.Attach(*dev);
    dev->SetPacingPercent(1);
    // 135168 − 264 = 134904 is the offset of the last page; zeroing it shows that the full test
    // erases all the way to the module's end.
    ASSERT_TRUE(dev->Module().SetContents(135168 - 264, QByteArray(264, '\0')));
    EXPECT_EQ(RunOp(*dev, rec, "Test", [&] { return dev->StartFullTest(); }), deOK);
    // Block 63 is the last of the 512 / 8 = 64 blocks.
    EXPECT_EQ(dev->Module().EraseCount(63), 2);
    EXPECT_EQ(dev->Module().PagesWritten(), 512);
    // Every page but the last is checked erased at the end.
    EXPECT_EQ(dev->ReadSizes().size(), 512u + 511u);
}

TEST(Image, ReadGivesTheWholeModuleInChunksOf1024) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    // 540672 / 1024 = 528 reads, and the stream must receive the module byte for byte.
    const QByteArray content = randomBytes(540672, 11);
    ASSERT_TRUE(dev->Module().SetContents(0, content));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    dev->SetImageStream(&out);
    dev->ClearLog();
    EXPECT_EQ(RunOp(*dev, rec, "ReadImage", [&] { return dev->StartReadImage(); }), deOK);
    EXPECT_EQ(out.data(), content);
    EXPECT_EQ(dev->ReadSizes(), std::vector<int>(528, 1024));
}

TEST(Image, WriteTakesTheStreamPageByPageUpToItsEndOrTheModules) {
    constexpr int kSmall = 135168;
    struct Case {
        const char* name;
        int size;
        int pages;
    };
    // 1000 bytes need ceil(1000 / 264) = 4 pages, an empty image writes none, and a full image
    // writes 512. The module was filled with zeros, yet everything past the image must read 0xFF.
    const Case cases[] = {
        {"short image", 1000, 4},
        {"empty image", 0, 0},
        {"whole module", kSmall, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dev = OpenDevice(0x8C); // 512 pages of 264 bytes
        TCallbackRecorder rec;
        rec.Attach(*dev);
        ASSERT_TRUE(dev->Module().SetContents(0, QByteArray(kSmall, '\0')));
        const QByteArray image = randomBytes(c.size, 5);
        QBuffer in;
        in.setData(image);
        in.open(QIODevice::ReadOnly);
        dev->SetImageStream(&in);
        QStringList log;
        std::mutex log_lock;
        // The sink is set for this run only and reset right after; it locks because it may be
        // called from the worker thread.
        SetLogSink([&](const QString& t) {
            std::lock_guard lock(log_lock);
            log << t;
        });
        EXPECT_EQ(RunOp(*dev, rec, "BurnImage", [&] { return dev->StartBurnImage(); }), deOK);
        SetLogSink({});
        EXPECT_EQ(dev->Module().PagesWritten(), c.pages);
        QByteArray expected = image.left(kSmall);
        expected += QByteArray(kSmall - expected.size(), '\xFF');
        EXPECT_EQ(dev->Module().Contents(), expected);
        // The log line looked for here must appear only for the empty image.
        EXPECT_EQ(log.contains(QStringLiteral(u"Конец")), c.size == 0);
        // The stream is read to its own end or to the module's size, whichever is smaller.
        EXPECT_EQ(in.pos(), std::min(c.size, kSmall));
    }
    // An image longer than the module would lose its end: refused, nothing erased or written.
    auto dev = OpenDevice(0x8C);
    QBuffer longer;
    longer.setData(randomBytes(kSmall + 5000, 5));
    longer.open(QIODevice::ReadOnly);
    dev->SetImageStream(&longer);
    // The refusal comes straight from the start call, so no callback is awaited.
    EXPECT_FALSE(dev->StartBurnImage());
    EXPECT_TRUE(dev->ErasedBlocks().empty());
    EXPECT_EQ(dev->Module().PagesWritten(), 0);
}

TEST(Progress, ReachesTheBarOnTheMainThreadAndEndsAtFull) {
    // The bar records every position and whether any arrived off the main thread; the positions
    // must start at 0, end at 100 and never go down.
    struct Bar : TProgress {
        std::vector<int> seen;
        bool off_main = false;
        void SetPosition(int p) override {
            if (!IsMainThread()) off_main = true;
            seen.push_back(p);
        }
    } bar;
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    dev->SetProgressBar(&bar);
    EXPECT_EQ(RunOp(*dev, rec, "ReadImage", [&] { return dev->StartReadImage(); }), deOK);
    EXPECT_FALSE(bar.off_main);
    ASSERT_FALSE(bar.seen.empty());
    EXPECT_EQ(bar.seen.front(), 0);
    EXPECT_EQ(bar.seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(bar.seen.begin(), bar.seen.end()));
}

// A link that starts failing in the middle of an operation ends it with deOperationError, once,
// and leaves the device marked disconnected.
namespace {
struct FailCase {
    const char* kind;
    std::function<bool(TFakeLink&)> start;
    // The link's data calls are counted from 1; FailFromCall(2) lets the first call through and
    // fails the second.
    int fail_from; // data call that fails first
};
class LinkFailure : public ::testing::TestWithParam<FailCase> {};
} // namespace

// One setup serves every case: a 5000-byte compact entry for the file operations, and a 20000-byte
// stream opened ReadWrite so both image directions can use it.
TEST_P(LinkFailure, EndsTheOperationWithOperationError) {
    const FailCase& c = GetParam();
    auto dev = OpenDevice();
    dev->SetPacingPercent(2);
    TCallbackRecorder rec;
    rec.Attach(*dev);
    auto ce = makeEntry(0, 1, randomBytes(5000, 1), QStringLiteral(u"F"));
    ASSERT_TRUE(dev->AddCatalogEntry(ce));
    ASSERT_TRUE(dev->PrepareCatalog(false, 0));
    QBuffer image;
    image.setData(randomBytes(20000, 2));
    image.open(QIODevice::ReadWrite);
    dev->SetImageStream(&image);
    dev->FailFromCall(c.fail_from);
    EXPECT_EQ(RunOp(*dev, rec, c.kind, [&] { return c.start(*dev); }), deOperationError);
}

INSTANTIATE_TEST_SUITE_P(
    MidOperation, LinkFailure,
    ::testing::Values(
        FailCase{"GetCatalog", [](TFakeLink& d) { return d.StartReadCatalog(); }, 20},
        FailCase{"GetCatalog", [](TFakeLink& d) { return d.StartReadCatalog(); }, 1},
        FailCase{"GetFile", [](TFakeLink& d) { return d.StartReadFile(0); }, 3},
        FailCase{"BurnCatalog", [](TFakeLink& d) { return d.StartBurnCatalog(); }, 6},
        FailCase{"BurnCatalog", [](TFakeLink& d) { return d.StartBurnCatalog(); }, 15},
        FailCase{"BurnFile", [](TFakeLink& d) { return d.StartBurnFile(0); }, 4},
        FailCase{"EraseCatalog", [](TFakeLink& d) { return d.StartEraseCatalog(); }, 5},
        FailCase{"EraseFull", [](TFakeLink& d) { return d.StartEraseAll(); }, 40},
        FailCase{"Test", [](TFakeLink& d) { return d.StartQuickTest(); }, 30},
        FailCase{"Test", [](TFakeLink& d) { return d.StartQuickTest(); }, 200},
        FailCase{"ReadImage", [](TFakeLink& d) { return d.StartReadImage(); }, 50},
        FailCase{"BurnImage", [](TFakeLink& d) { return d.StartBurnImage(); }, 100},
        FailCase{"BurnImage", [](TFakeLink& d) { return d.StartBurnImage(); }, 300}),
    [](const auto& info) {
        // The test name joins kind and call number, such as GetCatalog_call20, so two cases of one
        // kind must use different fail_from values.
        return std::string(info.param.kind) + "_call" + std::to_string(info.param.fail_from);
    });
