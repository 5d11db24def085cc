// The catalog write erases every block up to and including the highest page any entry uses,
// also when that page is the first of an erase block.

#include "support/DeviceTestSupport.h"

#include <numeric>

using namespace zlv;
using namespace zlv::test;

TEST(CatalogWriteErase, ReachesTheBlockOfTheHighestPage) {
    struct Case {
        int last_page; // of the one entry; the catalog area (MaxProgNum 5) ends before it
        int blocks;
    };
    // Pages 0 .. last_page: a top page that is a multiple of 8 opens a block of its own.
    const Case cases[] = {{15, 2}, {16, 3}, {23, 3}, {24, 4}, {8, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "highest last page " << c.last_page);
        auto dev = OpenDevice(TFlashModule::kStatusBrelk, 5);
        TCallbackRecorder rec;
        rec.Attach(*dev);
        constexpr int ps = 264;
        // Everything written before, so a page left out of the erase shows.
        ASSERT_TRUE(dev->Module().SetContents(0, QByteArray(64 * ps, '\0')));
        TDevCatalogEntry ce;
        ce.cat_num = 2;
        ce.prog_num = 7;
        ce.first_page = 6;
        ce.last_page = static_cast<uint16_t>(c.last_page);
        ce.prog_size = static_cast<uint32_t>((c.last_page - 6) * ps);
        ce.text = std::make_shared<QStringList>();
        StringToCatalogEntry(QStringLiteral(u"P"), ce);
        ASSERT_TRUE(dev->AddCatalogEntry(ce));
        dev->ClearLog();
        ASSERT_EQ(RunOp(*dev, rec, "BurnCatalog", [&] { return dev->StartBurnCatalog(); }), deOK);

        std::vector<int> blocks(c.blocks);
        std::iota(blocks.begin(), blocks.end(), 0);
        EXPECT_EQ(dev->ErasedBlocks(), blocks);
        const QByteArray mod = dev->Module().Contents();
        for (int page = 0; page <= c.last_page; ++page) {
            if (page == 2) continue; // the entry's slot page, written after the erase
            ASSERT_EQ(mod.mid(page * ps, ps), QByteArray(ps, '\xFF')) << "page " << page;
        }
        EXPECT_EQ(mod.at(c.blocks * 8 * ps), '\0') << "nothing erased beyond the range";
    }
}
