// The emulated programmer's loader as the updater's tests rely on it: it flashes only the image
// it was told to expect, a record it takes only in part is refused, and an aborted transfer is
// dropped whatever way the programmer is closed afterwards.

#include "UpdaterTestSupport.h"
#include "support/EmulatorProcess.h"

using namespace zlv;
using namespace zlv::test;
using namespace zlv::usbdll;

namespace {

// The length comes first as a big-endian 16-bit field, then len copies of fill. record(300, 'a')
// gives 0x01 0x2C and 300 bytes, 302 in all.
QByteArray record(int len, char fill) {
    QByteArray r;
    r.append(static_cast<char>(len >> 8));
    r.append(static_cast<char>(len & 0xFF));
    r.append(QByteArray(len, fill));
    return r;
}

// Returns true only when the write succeeds and all kComandSize bytes went.
bool command(uint8_t id) {
    const auto bytes = ComandBytes(TComand{id, 0, 0, {}});
    uint32_t done = 0;
    return WriteUSBComand(bytes.data(), kComandSize, done) && done == kComandSize;
}

// Into the loader, then the records of image; the number of records the programmer took whole.
int sendImage(const std::vector<QByteArray>& records) {
    // The first comBootLoader's result is ignored and its connection closed. The second, on a new
    // connection, must go through, or -1 is returned.
    if (!InitUSB()) return -1;
    command(comBootLoader);
    CloseUSB();
    if (!InitUSB() || !command(comBootLoader)) return -1;
    int taken = 0;
    // Sending stops at the first record the driver refuses. done is not checked, and the
    // connection is left open for the caller.
    for (const QByteArray& r : records) {
        uint32_t done = 0;
        if (!WriteUSBData(r.constData(), uint32_t(r.size()), done)) break;
        ++taken;
    }
    return taken;
}

} // namespace

TEST(EmulatedLoader, FlashesOnlyTheExpectedImage) {
    // These are 302 + 2047 + 9 bytes, and the same bytes form the expected image.
    const std::vector<QByteArray> image{record(300, 'a'), record(2045, 'b'), record(7, 'c')};
    const QByteArray whole = image[0] + image[1] + image[2];
    struct Case {
        const char* what;
        std::vector<QByteArray> sent;
        bool flashed;
    };
    QByteArray changed = image[1];
    // Index 100 lies past the two-byte length field, so the length still reads 2045.
    changed[100] = 'x';
    const Case cases[] = {
        {"the image", image, true},
        {"one byte differs", {image[0], changed, image[2]}, false},
        {"last record missing", {image[0], image[1]}, false},
        {"a record more", {image[0], image[1], image[2], record(1, 'd')}, false},
        {"records in another order", {image[1], image[0], image[2]}, false},
    };
    for (bool old : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", old " << old);
            UsbProgrammerOptions o;
            o.firmware_version = 210;
            o.update_version = 216;
            o.old_programmer = old;
            o.expected_image = whole;
            EmulatedProgrammer prog(o);
            // Every case's records are all taken, wrong ones too. Whether the image flashes shows
            // only after the close.
            ASSERT_EQ(sendImage(c.sent), int(c.sent.size()));
            old ? CloseUSB_WoFlash() : CloseUSB(); // the way that commits for the kind
            const UsbProgrammerSnapshot s = prog.face->snapshot();
            EXPECT_EQ(s.mode, c.flashed ? usbwire::modeFirmware : usbwire::modeLoader);
            EXPECT_EQ(s.firmware_version, c.flashed ? 216 : 210);
        }
    }
}

TEST(EmulatedLoader, RecordTakenInPartAndAbortedTransfer) {
    for (bool old : {false, true}) {
        SCOPED_TRACE(testing::Message() << "old " << old);
        UsbProgrammerOptions o;
        o.firmware_version = 210;
        o.update_version = 216;
        o.old_programmer = old;
        // r2 is the second record sent, so it is the one taken only in part.
        o.partial_record = 2;
        EmulatedProgrammer prog(o);
        const QByteArray r1 = record(100, 'a'), r2 = record(1000, 'b');
        ASSERT_EQ(sendImage({r1}), 1);
        uint32_t done = 0;
        // The driver fails with 501 of the 1002 bytes written. The partial record is not counted.
        EXPECT_FALSE(WriteUSBData(r2.constData(), uint32_t(r2.size()), done));
        EXPECT_EQ(done, uint32_t(r2.size() / 2));
        EXPECT_EQ(prog.face->snapshot().records_received, 1u);
        EXPECT_EQ(prog.face->snapshot().mode, usbwire::modeReceiving);

        // After AbortIO the programmer is back in its loader, so the close finds nothing to
        // commit.
        EXPECT_TRUE(AbortIO());
        EXPECT_EQ(prog.face->snapshot().mode, usbwire::modeLoader);
        old ? CloseUSB_WoFlash() : CloseUSB(); // would commit a transfer still running
        EXPECT_EQ(prog.face->snapshot().mode, usbwire::modeLoader);
        EXPECT_EQ(prog.face->snapshot().firmware_version, 210);
    }
}

TEST(EmulatedLoader, ProgramRefusesAnUnreadableExpectedImage) {
    QTemporaryDir dir;
    EmulatorProcess emu;
    EXPECT_TRUE(emu.launch({QStringLiteral("--usb-socket"), dir.filePath(QStringLiteral("s")),
                            QStringLiteral("--usb-expect-image"),
                            dir.filePath(QStringLiteral("missing.bin"))})
                    .isEmpty());
    EXPECT_TRUE(emu.error().contains(QStringLiteral("--usb-expect-image")))
        << emu.error().toStdString();
    // A partial record of 0 is refused too, since the cases above count records from one.
    EXPECT_TRUE(emu.launch({QStringLiteral("--usb-socket"), dir.filePath(QStringLiteral("s")),
                            QStringLiteral("--usb-partial-record"), QStringLiteral("0")})
                    .isEmpty());
}
