/*
 * Checks the in-memory program catalog of TDeviceCatalog: adding entries within capacity, unique
 * program numbers that wrap at 16 bits, catalog numbers assigned on add or insert, changes,
 * removal with or without closing the gap, replacing, searching, moving entries, control sums and
 * statistics, and page layout. Layout is checked in compact form and with fixed slots, and needs a
 * connected module, which TestCatalog fakes by setting the protected device state. Entries share
 * their program buffer and text through shared pointers, so copies see later changes. A bulk add
 * is compared against adding the same records one at a time.
 */
#include "device/DeviceCatalog.h"

#include <gtest/gtest.h>

#include <random>

using namespace zlv;

namespace {

// A catalog with a connected module of the given page size.
class TestCatalog : public TDeviceCatalog {
public:
    // The capacity is the catalog's MaxProgNum; in compact layout, programs start at the page just
    // after it.
    explicit TestCatalog(int capacity = 100) { SetMaxProgNum(capacity); }
    // Marks the device and module as connected with the given page size, which PrepareCatalog and
    // DefragCatalog rely on.
    void connectModule(int page_size) {
        FDevState.connected = true;
        FDevState.MP_connected = true;
        FDevState.MP_page_size = page_size;
    }
    int mpAll() const { return FDevState.MP_all; }
};

// An entry of the given size gets a buffer filled with 0x01, so its control sum equals its size.
TDevCatalogEntry entry(int cat_num, int prog_num, uint32_t size = 0) {
    TDevCatalogEntry ce;
    ce.cat_num = cat_num;
    ce.prog_num = static_cast<uint16_t>(prog_num);
    ce.prog_size = size;
    if (size) ce.p_buffer = std::make_shared<QByteArray>(static_cast<qsizetype>(size), '\x01');
    ce.text = std::make_shared<QStringList>();
    return ce;
}

void add(TDeviceCatalog& cat, int cat_num, int prog_num, uint32_t size = 0) {
    auto ce = entry(cat_num, prog_num, size);
    ASSERT_TRUE(cat.AddCatalogEntry(ce));
}

std::vector<int> catNums(const TDeviceCatalog& cat) {
    std::vector<int> out;
    for (int i = 0; i < cat.CatalogCount(); ++i)
        out.push_back(cat.Catalog(i).cat_num);
    return out;
}

} // namespace

TEST(CatalogAdd, RefusesBeyondCapacityAndLeavesRecordUntouched) {
    TestCatalog fresh(0);
    auto ce = entry(-1, 5);
    ce.date = 1.5;
    EXPECT_FALSE(fresh.AddCatalogEntry(ce));
    EXPECT_EQ(fresh.LastError(), deWrongFileNum);
    // A refused add leaves the caller's record exactly as it was, including cat_num −1 and the old
    // date.
    EXPECT_EQ(ce.cat_num, -1);
    EXPECT_EQ(ce.date, 1.5);

    TestCatalog two(2);
    add(two, -1, 1);
    add(two, -1, 2);
    auto third = entry(-1, 3);
    EXPECT_FALSE(two.AddCatalogEntry(third));
    EXPECT_EQ(two.CatalogCount(), 2);
}

TEST(CatalogAdd, ProgramNumbersAreMadeUnique) {
    TestCatalog cat;
    for (int i = 0; i < 3; ++i)
        add(cat, -1, 5);
    EXPECT_EQ(cat.Catalog(0).prog_num, 5);
    // Each repeat of 5 moves on to the next free program number: 6, then 7.
    EXPECT_EQ(cat.Catalog(1).prog_num, 6);
    EXPECT_EQ(cat.Catalog(2).prog_num, 7);

    TestCatalog wrap;
    add(wrap, -1, 65535);
    add(wrap, -1, 0);
    add(wrap, -1, 65535);
    // 65535 and 0 are both taken, so the next free number after 65535 wraps past 0 to 1.
    EXPECT_EQ(wrap.Catalog(2).prog_num, 1) << "counting wraps at 16 bits";
}

TEST(CatalogAdd, AssignsCatalogNumbersAndStampsDate) {
    TestCatalog cat;
    add(cat, 0, 1);
    add(cat, 7, 2);
    auto ce = entry(-1, 3);
    ce.date = 1.0;
    const TDateTime before = delphiNow();
    ASSERT_TRUE(cat.AddCatalogEntry(ce));
    // With catalog numbers 0 and 7 in use, an add with −1 gets the greatest plus 1, which is 8;
    // the date given is replaced by the time of the add.
    EXPECT_EQ(ce.cat_num, 8);
    EXPECT_GE(ce.date, before);
    EXPECT_EQ(cat.Catalog(2).date, ce.date);
    EXPECT_EQ(cat.LastError(), deOK);

    auto ins = entry(-1, 3);
    ASSERT_TRUE(cat.InsertCatalogEntry(ins, 0));
    EXPECT_EQ(ins.cat_num, 1) << "insert takes the smallest free number";
    // Program number 3 is taken, so the inserted entry gets 4.
    EXPECT_EQ(ins.prog_num, 4);
    EXPECT_EQ(cat.Catalog(0).cat_num, 1);
}

TEST(CatalogAdd, NeverAssignsANumberAtOrBeyondCapacity) {
    TestCatalog cat(3);
    add(cat, 0, 1);
    add(cat, 2, 2); // e.g. moved down to the last slot
    auto ce = entry(-1, 3);
    ASSERT_TRUE(cat.AddCatalogEntry(ce));
    // Greatest plus 1 would be 3, which equals the capacity, so the first free number, 1, is used
    // instead.
    EXPECT_EQ(ce.cat_num, 1);
}

TEST(CatalogChange, KeepsPositionAndMakesNumberUniqueAgainstOthers) {
    TestCatalog cat;
    add(cat, -1, 1);
    add(cat, -1, 2);
    auto ce = cat.Catalog(1);
    ce.cat_num = -1;
    ce.prog_num = 1;
    ASSERT_TRUE(cat.ChangeCatalogEntry(ce, 1));
    EXPECT_EQ(cat.Catalog(1).cat_num, 1);
    // Program number 1 belongs to entry 0, so the changed entry moves on to 2.
    EXPECT_EQ(cat.Catalog(1).prog_num, 2);
    ce.prog_num = 2;
    ASSERT_TRUE(cat.ChangeCatalogEntry(ce, 1));
    EXPECT_EQ(cat.Catalog(1).prog_num, 2) << "its own number does not count as taken";
    // Position 5 does not exist, so the change is refused.
    EXPECT_FALSE(cat.ChangeCatalogEntry(ce, 5));
}

TEST(CatalogRemove, ClosesTheGapOnlyWhenAsked) {
    for (bool dfr : {true, false}) {
        TestCatalog cat;
        for (int c : {3, 4, 5, 9})
            add(cat, c, c);
        ASSERT_TRUE(cat.RemCatalogEntry(dfr, 0));
        // Removing catalog number 3 and closing the gap shifts each later number down by one (4,
        // 5, 9 become 3, 4, 8); without it the numbers stay.
        EXPECT_EQ(catNums(cat), dfr ? std::vector<int>({3, 4, 8}) : std::vector<int>({4, 5, 9}));
    }
    TestCatalog empty;
    EXPECT_FALSE(empty.RemCatalogEntry(true, 0));
    EXPECT_EQ(empty.LastError(), deWrongFileNum);
}

TEST(CatalogReplace, ReplacedEntryTakesThePosition) {
    TestCatalog cat;
    for (int c : {0, 1, 2})
        add(cat, c, 10 + c);
    ASSERT_TRUE(cat.ReplaceCatalogEntry(0, 2));
    ASSERT_EQ(cat.CatalogCount(), 2);
    // The entry from position 2 (program 12) takes position 0, and the old entry 0 is removed.
    EXPECT_EQ(cat.Catalog(0).prog_num, 12);
    EXPECT_EQ(cat.Catalog(1).prog_num, 11);
}

TEST(CatalogSharing, CopiesShareBufferAndTextSafely) {
    TestCatalog cat;
    add(cat, 0, 1, 4);
    TDevCatalogEntry copy = cat.Catalog(0);
    (*cat.Catalog(0).p_buffer)[0] = '\x7F';
    cat.Catalog(0).text->append(QStringLiteral("N1"));
    EXPECT_EQ(copy.p_buffer->at(0), '\x7F');
    EXPECT_EQ(copy.text->size(), 1);
    cat.CatalogClear();
    // The copy holds its own reference to the shared buffer, so clearing the catalog leaves it in
    // place.
    EXPECT_EQ(copy.p_buffer->size(), 4) << "a copy outliving the catalog stays valid";
}

TEST(CatalogSearch, ByCatalogNumber) {
    TestCatalog cat;
    for (int c : {4, 2, 6, 2, 6})
        add(cat, c, c);
    EXPECT_EQ(cat.GetCatalogEntryNumByCatNum(2, -1), 1);
    // Positions 0 to 4 hold catalog numbers 4, 2, 6, 2, 6. Searching for 2 after position 1 finds
    // the second 2 at position 3.
    EXPECT_EQ(cat.GetCatalogEntryNumByCatNum(2, 1), 3);
    EXPECT_EQ(cat.GetCatalogEntryNumByCatNum(5, -1), -1);
    EXPECT_EQ(cat.GetLessCatalogEntryNumByCatNum(4, 0), 1) << "tie: lowest entry number";
    EXPECT_EQ(cat.GetLessCatalogEntryNumByCatNum(2, -1), -1);
    // The next higher number after 4 is 6, found at positions 2 and 4; the lower position is
    // returned.
    EXPECT_EQ(cat.GetMoreCatalogEntryNumByCatNum(4, 0), 2);
    EXPECT_EQ(cat.GetMoreCatalogEntryNumByCatNum(6, -1), -1);
}

TEST(CatalogMoves, UpAndDownWithAndWithoutNeighbours) {
    TestCatalog zero;
    add(zero, 0, 1);
    // Catalog number 0 cannot move up.
    EXPECT_FALSE(zero.CatalogEntryUpCatNum(0));

    TestCatalog lone;
    add(lone, 5, 50);
    EXPECT_TRUE(lone.CatalogEntryUpCatNum(0));
    // With no entry numbered 4, a lone 5 simply moves to 4.
    EXPECT_EQ(lone.Catalog(0).cat_num, 4);

    TestCatalog pair;
    add(pair, 5, 50);
    add(pair, 2, 20);
    add(pair, 3, 30);
    EXPECT_TRUE(pair.CatalogEntryUpCatNum(0));
    // Moving 5 up lands on 3, the next lower number in use, and the entry that held 3 takes 5.
    EXPECT_EQ(catNums(pair), std::vector<int>({3, 2, 5}));
    EXPECT_TRUE(pair.CatalogEntryUpProgNum(0));
    EXPECT_EQ(catNums(pair), std::vector<int>({2, 3, 5}));
    EXPECT_EQ(pair.Catalog(0).prog_num, 20);
    EXPECT_EQ(pair.Catalog(1).prog_num, 50);

    TestCatalog last(10);
    add(last, 9, 1);
    // 9 is the highest number in a catalog of 10, so it cannot move down.
    EXPECT_FALSE(last.CatalogEntryDownCatNum(0));
    add(last, 3, 65535);
    EXPECT_TRUE(last.CatalogEntryDownProgNum(1));
    EXPECT_EQ(last.Catalog(1).cat_num, 9) << "exchanged with the next higher";
    TestCatalog wrap(10);
    add(wrap, 3, 65535);
    EXPECT_TRUE(wrap.CatalogEntryDownProgNum(0));
    EXPECT_EQ(wrap.Catalog(0).cat_num, 4);
    // Moving down with program 65535 on its own gives catalog number 4, and the program number
    // wraps to 0.
    EXPECT_EQ(wrap.Catalog(0).prog_num, 0);
}

TEST(CatalogSums, ControlSumAndStatistics) {
    TestCatalog cat;
    auto ce = entry(0, 1);
    ce.p_buffer = std::make_shared<QByteArray>("\xFF\x01", 2);
    ce.prog_size = 2;
    ce.file_bin_valid = true;
    ASSERT_TRUE(cat.AddCatalogEntry(ce));
    add(cat, 1, 2);
    cat.UpdateControlSum(0);
    cat.UpdateControlSum(1);
    // Bytes FF and 01 add up to 0xFF + 0x01 = 256; an entry without a buffer sums to 0.
    EXPECT_EQ(cat.Catalog(0).control_sum, 256u);
    EXPECT_EQ(cat.Catalog(1).control_sum, 0u);
    EXPECT_TRUE(cat.CalculateMPStat());
    EXPECT_EQ(cat.mpAll(), 2);
    cat.FileErrorSet(1, feProcessError);
    // Position 7 does not exist; the error is only recorded on entry 1.
    cat.FileErrorSet(7, feProcessError);
    EXPECT_EQ(cat.Catalog(1).file_error_code, feProcessError);
    cat.FileValidClearAll();
    cat.CalculateMPStat();
    EXPECT_EQ(cat.mpAll(), 0);
}

TEST(CatalogLayout, CompactPacksProgramsBehindTheCatalog) {
    TestCatalog cat;
    cat.connectModule(264);
    add(cat, 0, 1, 300);
    add(cat, 1, 2, 264);
    add(cat, 2, 3, 0);
    ASSERT_TRUE(cat.PrepareCatalog(false, 0));
    struct {
        int first, last;
    } pages[] = {{100, 101}, {102, 103}, {104, 104}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cat.Catalog(i).first_page, pages[i].first) << i;
        EXPECT_EQ(cat.Catalog(i).last_page, pages[i].last) << i;
    }
    EXPECT_EQ(cat.ProjLastPage(), 104);
    // The control sum is computed during layout: 300 bytes of 0x01.
    EXPECT_EQ(cat.Catalog(0).control_sum, 300u);
}

TEST(CatalogLayout, CompactRenumbersWithoutGapsAndSkipsOutOfRange) {
    TestCatalog cat;
    cat.connectModule(264);
    add(cat, 7, 1);
    add(cat, 3, 2);
    add(cat, 3, 3);
    auto far = entry(150, 4);
    ASSERT_TRUE(cat.InsertCatalogEntry(far, 3));
    ASSERT_TRUE(cat.DefragCatalog(264));
    // Catalog number 150 lies beyond the capacity of 100 and keeps its number.
    EXPECT_EQ(catNums(cat), std::vector<int>({1, 0, 3, 150}));
    TestCatalog empty;
    // Defragmenting an empty catalog fails with deWrongFileNum.
    EXPECT_FALSE(empty.DefragCatalog(264));
    EXPECT_EQ(empty.LastError(), deWrongFileNum);
}

TEST(CatalogLayout, FixedSlots) {
    TestCatalog cat(400);
    cat.connectModule(528);
    cat.SetMoreMPCatNum(1000);
    cat.SetMoreMPZoneNum(1300);
    add(cat, 2, 1, 4408);
    add(cat, 100, 2, 5000);
    add(cat, 5, 3, 1056);
    ASSERT_TRUE(cat.PrepareCatalog(true, 4408));
    // A slot of 4408 bytes on 528-byte pages takes 4408 / 528 + 1 = 9 pages. Catalog 2 therefore
    // starts at 100 + 2 × 9 = 118 and ends at 126, and catalog 5 starts at 100 + 45 = 145.
    EXPECT_EQ(cat.Catalog(0).first_page, 118);
    EXPECT_EQ(cat.Catalog(0).last_page, 126);
    // Catalog 100 is placed in the zone that starts at page 1300; the projected end is 1300 + 9 −
    // 1 = 1308.
    EXPECT_EQ(cat.Catalog(1).first_page, 1300);
    EXPECT_EQ(cat.Catalog(1).prog_size, 4408u) << "cut to the slot";
    EXPECT_EQ(cat.Catalog(1).control_sum, 4408u);
    EXPECT_EQ(cat.Catalog(2).first_page, 145);
    EXPECT_EQ(cat.Catalog(2).last_page, 147)
        << "whole pages: one further page, as the reader decodes";
    EXPECT_EQ(cat.ProjLastPage(), 1308);
}

// A program large enough to carry the page numbers past 16 bits: the entries' page fields wrap,
// but the layout's end is counted in full width, so a room check sees it does not fit.
TEST(CatalogLayout, LastPageIsCountedInFullWidth) {
    struct Case {
        bool fixed;
        int cat_num;
        uint32_t size;
        int more_zone;
        int expect_last;
    };
    // 17288404 / 264 = 65486 pages past page 200. In the fixed case a slot is 4408 / 264 + 1 = 17
    // pages, and catalog 150 lies 50 slots into the zone that starts at 65500.
    const Case cases[] = {
        // 17 288 404 bytes on 264-byte pages behind 200 slots: pages 200 … 65 686.
        {false, 0, 17288404u, 0, 200 + 17288404 / 264},
        // A far fixed slot of a layout whose zone starts high.
        {true, 150, 100u, 65500, 65500 + 50 * 17},
    };
    for (const Case& c : cases) {
        TestCatalog cat(200);
        cat.connectModule(264);
        cat.SetMoreMPZoneNum(c.more_zone);
        auto e = entry(c.cat_num, 1);
        e.prog_size = c.size; // the layout needs only the size
        ASSERT_TRUE(cat.AddCatalogEntry(e));
        ASSERT_TRUE(cat.PrepareCatalog(c.fixed, 4408));
        EXPECT_EQ(cat.ProjLastPage(), c.expect_last) << c.size;
        EXPECT_GT(cat.ProjLastPage(), 65535);
    }
}

// Adding many records at once gives exactly what adding them one by one gives: the numbers made
// unique (wrapping past 65535), catalog numbers after the greatest or the first free one past
// the capacity, refusals once full, and LastError of the last add.
TEST(CatalogBulkAdd, SameAsAddingOneByOne) {
    // A fixed seed keeps the random records the same on every run.
    std::mt19937 rng(11);
    for (int round = 0; round < 6; ++round) {
        // With capacity 400, all 152 entries fit; with 120, later adds are refused once the
        // catalog is full.
        const int capacity = round < 3 ? 400 : 120;
        TestCatalog one(capacity), bulk(capacity);
        for (TestCatalog* c : {&one, &bulk}) {
            // The seeds take catalog number capacity − 1 and program 65535, so assigned numbers
            // have to use free ones and program numbers wrap.
            auto a = entry(capacity - 1, 65535);
            ASSERT_TRUE(c->AddCatalogEntry(a));
            auto b = entry(3, 0);
            ASSERT_TRUE(c->AddCatalogEntry(b));
        }
        std::vector<TDevCatalogEntry> records;
        for (int i = 0; i < 150; ++i) {
            const int cat_num = rng() % 3 == 0 ? int(rng() % capacity) : -1;
            records.push_back(entry(cat_num, int(65530 + rng() % 12) & 0xFFFF));
        }
        int refused_one = 0;
        // Iterating by value makes each add work on a copy, because adds rewrite their argument;
        // records then stay unchanged for the bulk call.
        for (auto r : records)
            if (!one.AddCatalogEntry(r)) ++refused_one;
        auto bulk_records = records;
        // The bulk add returns how many records it refused.
        EXPECT_EQ(bulk.AddCatalogEntries(bulk_records, false), refused_one);
        ASSERT_EQ(bulk.CatalogCount(), one.CatalogCount());
        for (int i = 0; i < one.CatalogCount(); ++i) {
            EXPECT_EQ(bulk.Catalog(i).prog_num, one.Catalog(i).prog_num) << i;
            EXPECT_EQ(bulk.Catalog(i).cat_num, one.Catalog(i).cat_num) << i;
        }
        EXPECT_EQ(bulk.LastError(), one.LastError());
    }
}

TEST(CatalogLayout, WithoutModuleFailsButStillSums) {
    TestCatalog cat;
    add(cat, 0, 1, 3);
    EXPECT_FALSE(cat.PrepareCatalog(false, 0));
    EXPECT_EQ(cat.LastError(), deNotConnected);
    // Without a module the layout fails with deNotConnected, but the control sum is still
    // computed: 3 bytes of 0x01 give 3.
    EXPECT_EQ(cat.Catalog(0).control_sum, 3u);
}
