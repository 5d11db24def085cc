// The firmware images the updater carries and the walk over their records that must pass before
// anything is sent; a damaged image reaches the programmer not even in part.

#include "updater/FirmwareImage.h"
#include "UpdaterTestSupport.h"

using namespace zlv;
using namespace zlv::test;

// Each case names the fault, the offset where the walk stopped and how many records it accepted. A
// record is a two-byte length field and that many bytes, so firmwareRecord(n) is n + 2 bytes long.
TEST(FirmwareImage, RecordWalk) {
    struct Case {
        const char* what;
        QByteArray image;
        TImageFault fault;
        qsizetype offset;
        int records;
    };
    // This is 12 + 2047 = 2059 bytes and ends with the largest record that is accepted. Each
    // faulty case below therefore fails only on what it adds.
    const QByteArray two = firmwareRecord(10) + firmwareRecord(2045);
    // On a fault, offset is where the offending record starts and records counts only those before
    // it. A 2046-byte record after a 12-byte one fails at 12 with 1 record. A tail too short for
    // its length field, or for the bytes that field announces, fails at 2059 with 2.
    const Case cases[] = {
        {"empty", {}, TImageFault::Empty, 0, 0},
        {"one empty record", firmwareRecord(0), TImageFault::None, 2, 1},
        {"largest record the buffer takes", firmwareRecord(2045), TImageFault::None, 2047, 1},
        {"two records", two, TImageFault::None, two.size(), 2},
        {"record one byte too long", firmwareRecord(10) + firmwareRecord(2046),
         TImageFault::RecordTooLong, 12, 1},
        {"largest length field", firmwareRecord(65535), TImageFault::RecordTooLong, 0, 0},
        {"one stray byte at the end", two + QByteArray(1, '\0'), TImageFault::RecordsOverrun,
         two.size(), 2},
        {"last record cut short", two + firmwareRecord(100).left(50), TImageFault::RecordsOverrun,
         two.size(), 2},
        {"length field only", two + firmwareRecord(3).left(2), TImageFault::RecordsOverrun,
         two.size(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For a sound image the offset equals the image size, so nothing is left unread.
        const TImageCheck r = CheckImageRecords(c.image);
        EXPECT_EQ(r.fault, c.fault);
        EXPECT_EQ(r.offset, c.offset);
        EXPECT_EQ(r.records, c.records);
    }
}

TEST(FirmwareImage, CarriedImagesHaveTheirSizesAndFitTheTransferBuffer) {
    struct Case {
        const char* name;
        qsizetype size;
    };
    for (const Case& c : {Case{"Update", 17040}, Case{"Update_OLD", 64528}}) {
        SCOPED_TRACE(c.name);
        const QByteArray image = readFile(QStringLiteral(":/") + QString::fromLatin1(c.name));
        EXPECT_EQ(image.size(), c.size);
        const TImageCheck r = CheckImageRecords(image);
        EXPECT_EQ(r.fault, TImageFault::None);
        EXPECT_EQ(r.offset, c.size);
        // The images exercise the limit: some record fills the transfer buffer exactly.
        std::vector<int> ends = recordEnds(image);
        // ends holds cumulative positions. The first record's size is ends[0], and each later size
        // is the difference between neighbours: ends 12, 2059 give sizes 12 and 2047.
        int largest = ends[0];
        for (size_t i = 1; i < ends.size(); ++i)
            largest = std::max(largest, ends[i] - ends[i - 1]);
        // This ties the record limit to kImageTransferBuffer, together with the walk cases, where
        // 2045 data bytes pass and 2046 fail.
        EXPECT_EQ(largest, kImageTransferBuffer);
        // The build's copy, which tests hand to the emulated programmer, is the same image.
        EXPECT_EQ(readFile(QStringLiteral(ZLV_FIRMWARE_DIR "/") + QString::fromLatin1(c.name)),
                  image);
    }
    // The two resources must differ from the start. Otherwise a test that sent the wrong kind's
    // image could still pass.
    EXPECT_NE(readFile(QStringLiteral(":/Update")).left(64),
              readFile(QStringLiteral(":/Update_OLD")).left(64));
}

// The window refuses a damaged image before it says a word about a transfer to the programmer.
TEST_F(UpdaterWindowTest, DamagedImageIsRefusedBeforeAnythingIsSent) {
    const QByteArray good = firmwareRecord(100) + firmwareRecord(2045);
    struct Case {
        const char* what;
        QByteArray image;
        bool present;
    };
    const Case cases[] = {
        {"record too long", good + firmwareRecord(2046), true},
        {"records do not add up", good + firmwareRecord(40).left(30), true},
        {"empty", {}, true},
        {"missing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own programmer, running 210 with 216 offered, so nothing has been
        // received yet.
        UsbProgrammerOptions o;
        o.firmware_version = 210;
        o.update_version = 216;
        EmulatedProgrammer prog(o);
        const QString file = dir.filePath(QStringLiteral("image.bin"));
        // Removing the file first keeps the previous case's image from standing in for the missing
        // one.
        QFile::remove(file);
        if (c.present) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.image);
        }
        messages.clear();
        progress.clear();
        openWindow();
        form->SetImageFile(false, file);
        // runUpdate succeeds only once the window closes, so a refused image still ends the
        // window.
        ASSERT_TRUE(runUpdate());

        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, QStringLiteral(u"Ошибка"));
        EXPECT_EQ(messages[0].text,
                  QStringLiteral(u"Образ ПО программатора повреждён. Обновление не выполнено."));
        const UsbProgrammerSnapshot s = prog.face->snapshot();
        // After a refusal the programmer has counted no record, holds no bytes and is still in its
        // loader.
        EXPECT_EQ(s.records_received, 0u);
        EXPECT_TRUE(s.image_received.isEmpty());
        EXPECT_EQ(s.mode, usbwire::modeLoader) << "no transfer was begun";
        EXPECT_EQ(form->ProgressBar1->value(), 0);
        for (int v : progress)
            EXPECT_EQ(v, 0) << "nothing sent, nothing shown as sent";
        form.reset();
    }
}

// The same image the emulator program checks, seen from inside the programmer: exactly the
// records of the image, in order, each in one transfer.
TEST_F(UpdaterWindowTest, SendsTheImageRecordByRecord) {
    UsbProgrammerOptions o;
    o.firmware_version = 210;
    o.update_version = 216;
    EmulatedProgrammer prog(o);
    openWindow();
    ASSERT_TRUE(runUpdate());
    const QByteArray image = readFile(QStringLiteral(":/Update"));
    const UsbProgrammerSnapshot s = prog.face->snapshot();
    EXPECT_EQ(s.image_received, image);
    // One record counted per record in the image means each record went in its own transfer.
    EXPECT_EQ(s.records_received, recordEnds(image).size());
    EXPECT_EQ(s.mode, usbwire::modeFirmware);
    EXPECT_EQ(s.firmware_version, 216);
    EXPECT_FALSE(s.claimed) << "the programmer was closed";
}
