// The flash-module model: geometry, addressing, strictness, ready bit, faults, image file.

#include "emulator/FlashModule.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace zlv;
using namespace std::chrono_literals;

// The status byte alone sets the geometry; for kStatusBrelk that is 9 page-address bits, 264-byte
// pages and 2048 pages, so 2048 / 8 = 256 blocks.
TEST(FlashModule, GeometryComesFromTheStatusByte) {
    struct Case {
        uint8_t status;
        int bits, size, pages;
    };
    const Case cases[] = {
        {TFlashModule::kStatusBrelk, 9, 264, 2048},
        {TFlashModule::kStatusVostal, 10, 528, 4096},
        {TFlashModule::kStatusGrendt, 11, 1056, 8192},
        {TFlashModule::kStatusGrendtNew, 9, 264, 32768},
        {0x8C, 9, 264, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        TFlashModule m(c.status);
        EXPECT_TRUE(m.Present());
        EXPECT_EQ(m.PageBits(), c.bits);
        EXPECT_EQ(m.PageSize(), c.size);
        EXPECT_EQ(m.PageCount(), c.pages);
        EXPECT_EQ(m.BlockCount(), c.pages / 8);
        // StatusByte adds 0x80 to the given status; the ready-bit test below shows that bit
        // dropping while the module is busy.
        EXPECT_EQ(m.StatusByte(), c.status | 0x80);
        // A new module reads as all 0xFF, like erased flash.
        EXPECT_EQ(m.Contents(), QByteArray(int(m.Size()), '\xFF'));
    }
    // Status 0x84 gives a module that is not present, and it refuses both addressing and erasing.
    TFlashModule none(0x84);
    EXPECT_FALSE(none.Present());
    EXPECT_FALSE(none.SetReadAddress(0));
    EXPECT_FALSE(none.EraseBlocks(0, 1));
}

TEST(FlashModule, ReadsFromAFlashAddressAcrossPagesAndWrapsAtTheEnd) {
    TFlashModule m(TFlashModule::kStatusBrelk);
    QByteArray content(int(m.Size()), '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 264);
    ASSERT_TRUE(m.SetContents(0, content));

    uint8_t buf[600];
    // A read address is the page shifted left by PageBits, ORed with the offset: page 1, offset 10
    // is flat byte 274, and 600 bytes from there run into page 3.
    ASSERT_TRUE(m.SetReadAddress((1u << 9) | 10)); // page 1, offset 10
    ASSERT_TRUE(m.Read(buf, 600));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 600), content.mid(264 + 10, 600));

    // Page 2047, offset 200 is flat byte 540608 of 540672, so 64 bytes remain; the other 36 of the
    // 100 come from address 0.
    ASSERT_TRUE(m.SetReadAddress((2047u << 9) | 200)); // the last 64 bytes, then address 0
    ASSERT_TRUE(m.Read(buf, 100));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 64), content.right(64));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf) + 64, 36), content.left(36));

    EXPECT_FALSE(m.SetReadAddress(264));        // offset 264 does not exist in a 264-byte page
    EXPECT_FALSE(m.SetReadAddress(2048u << 9)); // page past the last
    // 1 << 24 needs 25 bits.
    EXPECT_FALSE(m.SetReadAddress(1u << 24));   // not a 24-bit address
}

TEST(FlashModule, IsStrictAboutWriteAddressLengthAndOrder) {
    TFlashModule m(TFlashModule::kStatusBrelk);
    const QByteArray page(264, '\x42');
    const auto* p = reinterpret_cast<const uint8_t*>(page.constData());
    EXPECT_FALSE(m.WritePage(p, 264));       // no write address yet
    // A write address is a flat byte offset that must be a multiple of the page size; 540672
    // equals the module's whole size.
    EXPECT_FALSE(m.SetWriteAddress(100));    // not a page start
    EXPECT_FALSE(m.SetWriteAddress(540672)); // past the end
    ASSERT_TRUE(m.SetWriteAddress(2047 * 264));
    EXPECT_FALSE(m.WritePage(p, 263)); // not a whole page
    EXPECT_TRUE(m.WritePage(p, 264));
    // After the last page is written the write position is past the end, so a second write is
    // refused.
    EXPECT_FALSE(m.WritePage(p, 264)); // past the last page
    EXPECT_EQ(m.Contents().right(264), page);
    EXPECT_EQ(m.PagesWritten(), 1);

    uint8_t buf[4];
    EXPECT_FALSE(m.Read(buf, 4)); // writing ended the read sequence
    // EraseBlocks takes the first block and a count: 255 + 2 runs past block 255, the last of 256.
    EXPECT_FALSE(m.EraseBlocks(255, 2));
    EXPECT_FALSE(m.EraseBlocks(-1, 1));
}

TEST(FlashModule, PageWriteReplacesThePageAndEraseClearsWholeBlocks) {
    TFlashModule m(TFlashModule::kStatusVostal);
    // The first 24 pages are zeroed, so the 0xFF bytes left by an erase stand out against their
    // neighbours.
    ASSERT_TRUE(m.SetContents(0, QByteArray(528 * 24, '\0')));
    const QByteArray page(528, '\x0F');
    ASSERT_TRUE(m.SetWriteAddress(528 * 3));
    ASSERT_TRUE(m.WritePage(reinterpret_cast<const uint8_t*>(page.constData()), 528));
    EXPECT_EQ(m.Contents().mid(528 * 3, 528), page);
    ASSERT_TRUE(m.EraseBlocks(1, 1)); // pages 8-15
    const QByteArray c = m.Contents();
    // Block 1 covers bytes 4224 to 8447; the last byte of page 7 and the first of page 16 stay
    // zero, and page 3 in block 0 keeps its write.
    EXPECT_EQ(c.mid(528 * 8, 528 * 8), QByteArray(528 * 8, '\xFF'));
    EXPECT_EQ(c.at(528 * 8 - 1), '\0');
    EXPECT_EQ(c.at(528 * 16), '\0');
    EXPECT_EQ(m.EraseCount(1), 1);
    EXPECT_EQ(m.EraseCount(0), 0);
}

TEST(FlashModule, ReadyBitDropsForTheBusyTime) {
    TFlashModule m(TFlashModule::kStatusBrelk);
    EXPECT_TRUE(m.Ready());
    m.SetBusyTime(50ms);
    ASSERT_TRUE(m.EraseBlocks(0, 1));
    EXPECT_FALSE(m.Ready());
    EXPECT_EQ(m.StatusByte() & 0x80, 0);
    // Sleeping 60 ms leaves a margin past the 50 ms busy time.
    std::this_thread::sleep_for(60ms);
    EXPECT_TRUE(m.Ready());
    EXPECT_EQ(m.StatusByte(), TFlashModule::kStatusBrelk);
}

TEST(FlashModule, StuckBitsReadAsTheirValue) {
    TFlashModule m(TFlashModule::kStatusBrelk);
    // Byte 5 has bit 0 stuck at 0 and byte 6 has bit 7 stuck at 1, so zeroed contents read 0x00
    // and 0x80, and erased contents read 0xFE and 0xFF.
    m.SetStuckBits(5, 0x01, false);
    m.SetStuckBits(6, 0x80, true);
    ASSERT_TRUE(m.SetContents(0, QByteArray(8, '\x00')));
    uint8_t buf[8];
    ASSERT_TRUE(m.SetReadAddress(0));
    ASSERT_TRUE(m.Read(buf, 8));
    EXPECT_EQ(buf[5], 0x00);
    EXPECT_EQ(buf[6], 0x80);
    ASSERT_TRUE(m.EraseBlocks(0, 1));
    ASSERT_TRUE(m.SetReadAddress(0));
    ASSERT_TRUE(m.Read(buf, 8));
    EXPECT_EQ(buf[5], 0xFE);
    EXPECT_EQ(buf[6], 0xFF);
    m.ClearStuckBits();
    // Once the stuck bits are cleared, byte 5 shows the erased 0xFF.
    EXPECT_EQ(m.Contents().mid(5, 1), QByteArray(1, '\xFF'));
}

TEST(FlashModule, KeepsItsContentsInARawImageFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral(u"module.bin"));

    TFlashModule fresh(TFlashModule::kStatusBrelk);
    EXPECT_FALSE(fresh.LoadImage(path));
    // The second argument makes a missing image file acceptable.
    EXPECT_TRUE(fresh.LoadImage(path, true));

    TFlashModule a(TFlashModule::kStatusBrelk);
    ASSERT_TRUE(a.SetContents(1000, QByteArrayLiteral("contents")));
    ASSERT_TRUE(a.SaveImage(path));
    TFlashModule b(TFlashModule::kStatusBrelk);
    ASSERT_TRUE(b.LoadImage(path));
    EXPECT_EQ(b.Contents(), a.Contents());

    // An image of another size is refused and changes nothing.
    TFlashModule c(TFlashModule::kStatusVostal);
    // A kStatusVostal module holds 4096 × 528 bytes, not the 2048 × 264 in the saved file, so the
    // load fails and the module stays erased.
    EXPECT_FALSE(c.LoadImage(path));
    EXPECT_EQ(c.Contents(), QByteArray(int(c.Size()), '\xFF'));
}

// The change counter tells the faces when an image file is behind: every change of the contents
// moves it, and nothing that only reads or positions does.
TEST(FlashModule, ChangeCountMovesWithEveryChangeOnly) {
    // Status 0x8C gives 512 pages, so 64 blocks, and an erase of blocks 63 and 64 runs past the
    // end.
    TFlashModule m(0x8C);
    const QByteArray page(264, '\x11');
    struct Step {
        const char* name;
        std::function<bool()> run;
        bool changes;
    };
    uint8_t buf[64];
    // The steps run in order on one module: the write address set at 264 is the one the page write
    // uses, and steps that expect a refusal return its negation so that ASSERT_TRUE holds.
    const Step steps[] = {
        {"read address", [&] { return m.SetReadAddress(0); }, false},
        {"read", [&] { return m.Read(buf, sizeof buf); }, false},
        {"write address", [&] { return m.SetWriteAddress(264); }, false},
        {"page write",
         [&] { return m.WritePage(reinterpret_cast<const uint8_t*>(page.constData()), 264); },
         true},
        {"stop",
         [&] {
             m.StopReadWrite();
             return true;
         },
         false},
        {"erase", [&] { return m.EraseBlocks(0, 2); }, true},
        {"refused erase", [&] { return !m.EraseBlocks(63, 2); }, false},
        {"set contents", [&] { return m.SetContents(10, page); }, true},
        {"contents", [&] { return !m.Contents().isEmpty(); }, false},
    };
    for (const Step& s : steps) {
        const int64_t before = m.ChangeCount();
        ASSERT_TRUE(s.run()) << s.name;
        // Each changing step must move the counter by exactly one, so a change that is counted
        // twice fails just as a missed one does.
        EXPECT_EQ(m.ChangeCount() - before, s.changes ? 1 : 0) << s.name;
    }
}
