// The driver library against the emulated programmer: opening, the configuration read, the
// command blocks, the firmware loader and the module calls, with the programmer's strictness.

#include "emulator/FlashModule.h"
#include "platform/ByteOrder.h"
#include "support/UsbTestSupport.h"
#include "usb_dll/usb_dll.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <future>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zlv;
using namespace zlv::usbdll;
using namespace zlv::test;

namespace {

// Runs CloseUSB when the guard leaves scope, even when a failed ASSERT returns early from the
// test, so the driver is not left open for the next case.
struct Closer {
    ~Closer() { CloseUSB(); }
};

// Builds a command block with only com_id set and sends its bytes through WriteUSBComand; it
// succeeds only when all kComandSize bytes were taken, so a partial write counts as failure.
bool sendCommand(uint8_t id) {
    TComand c;
    c.com_id = id;
    const auto bytes = ComandBytes(c);
    uint32_t done = 0;
    return WriteUSBComand(bytes.data(), kComandSize, done) && done == kComandSize;
}

// One command and its 64-byte reply; empty when the reply is short.
QByteArray ask(uint8_t id) {
    if (!sendCommand(id)) return {};
    QByteArray r(kComandReplySize, '\0');
    uint32_t done = 0;
    // A reply shorter than kComandReplySize counts as no reply, so callers only test for emptiness
    // instead of checking a length.
    if (!ReadUSBData(r.data(), kComandReplySize, done) || done != kComandReplySize) return {};
    return r;
}

uint32_t fullVersion() {
    const QByteArray r = ask(comFullVersion);
    // The full version is the first four reply bytes read little-endian; a failed ask yields 0,
    // which no expected version in these tests equals.
    return r.isEmpty() ? 0 : getLE32(reinterpret_cast<const uint8_t*>(r.constData()));
}

// Reads exactly n bytes of a pending data sequence; a short or failed read gives an empty array,
// so a comparison with expected bytes fails rather than matching a prefix.
QByteArray readBytes(uint32_t n) {
    QByteArray b(static_cast<qsizetype>(n), '\0');
    uint32_t done = 0;
    if (!ReadUSBData(b.data(), n, done) || done != n) return {};
    return b;
}

// Sends one whole page or firmware record as a data write; a partial transfer counts as failure,
// like a refusal.
bool writePage(const QByteArray& page) {
    uint32_t done = 0;
    return WriteUSBData(page.constData(), static_cast<uint32_t>(page.size()), done) &&
           done == static_cast<uint32_t>(page.size());
}

} // namespace

// Points the driver at a socket path in an empty temporary directory, so at first no file exists
// there at all.
TEST(UsbDll, NoProgrammerAnswers) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("none.sock")).toStdString();
    ::setenv(usbwire::kSocketEnv, path.c_str(), 1);
    // With nothing at the path, opening fails, and so do the configuration read and a data read;
    // the read also resets the caller's done count from 7 to 0.
    EXPECT_FALSE(InitUSB());
    uint8_t status = 1, version = 1;
    bool present = true;
    EXPECT_FALSE(Read_SMP_config_byte(status, version, present));
    uint32_t done = 7;
    char buf[4];
    EXPECT_FALSE(ReadUSBData(buf, sizeof buf, done));
    EXPECT_EQ(done, 0u);
    CloseUSB(); // harmless without a programmer

    // A socket file left by a programmer that died is not a programmer.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The address is zeroed first, so the copied path stays NUL-terminated as long as it is
    // shorter than sun_path.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    // Binding creates the socket file; closing without listen leaves a file that nobody accepts
    // on, which is what a crashed programmer leaves behind.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    EXPECT_FALSE(usbwire::listening(path));
    EXPECT_FALSE(InitUSB());

    // ... and a programmer started there takes the place over.
    UsbProgrammerOptions o;
    o.socket_path = path;
    // A new programmer at the same path has to replace the dead file; after that, opening
    // succeeds.
    UsbProgrammerFace face(o);
    QString why;
    ASSERT_TRUE(face.start(&why)) << why.toStdString();
    EXPECT_TRUE(InitUSB());
    CloseUSB();
}

TEST(UsbDll, SocketPathDefaults) {
    ::setenv(usbwire::kSocketEnv, "/somewhere/p.sock", 1);
    // The explicit environment variable wins; once it is unset, XDG_RUNTIME_DIR is used, and
    // without either the path falls back to /tmp with the user id in the name.
    EXPECT_EQ(usbwire::socketPath(), "/somewhere/p.sock");
    ::unsetenv(usbwire::kSocketEnv);
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(usbwire::socketPath(), "/run/user/4242/zelvane-usb.sock");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(usbwire::socketPath(), "/tmp/zelvane-usb-" + std::to_string(getuid()) + ".sock");
}

TEST(UsbDll, ProgrammerWithoutModule) {
    UsbProgrammerOptions o;
    o.firmware_version = 213;
    // The programmer is built with no module, so the configuration read reports it absent while
    // still returning the firmware version.
    EmulatedProgrammer prog(o);
    ASSERT_TRUE(InitUSB());
    Closer closer;
    EXPECT_TRUE(InitUSB()) << "opening again while open re-checks the programmer";
    uint8_t status = 0xEE, version = 0;
    bool present = true;
    ASSERT_TRUE(Read_SMP_config_byte(status, version, present));
    EXPECT_FALSE(present);
    EXPECT_EQ(version, 213);
    // Module calls fail outright when no module is present, even with arguments that are valid on
    // a module.
    EXPECT_FALSE(SetReadSMP(0, 0)) << "no module to read";
    EXPECT_FALSE(ClearSMP(0, 0, 1));
}

TEST(UsbDll, OneUserAtATime) {
    EmulatedProgrammer prog;
    ASSERT_TRUE(InitUSB());
    Closer closer;
    // Another process's session: the programmer refuses it while we hold it.
    const int fd = usbwire::connectUnix(prog.path);
    ASSERT_GE(fd, 0);
    // The hello payload is the magic without the string literal's trailing NUL, followed by one
    // protocol version byte.
    QByteArray hello(usbwire::kHelloMagic, sizeof usbwire::kHelloMagic - 1);
    hello.append(static_cast<char>(usbwire::kProtocolVersion));
    usbwire::Reply r;
    ASSERT_TRUE(usbwire::transact(fd, usbwire::opHello, hello, r,
                                  usbwire::Deadline::in(std::chrono::seconds(2))));
    EXPECT_EQ(r.status, usbwire::stBusy);
    ASSERT_TRUE(usbwire::transact(fd, usbwire::opConfig, {}, r,
                                  usbwire::Deadline::in(std::chrono::seconds(2))));
    // A refused hello does not claim the programmer, so later requests on that connection get
    // stNotClaimed rather than being served.
    EXPECT_EQ(r.status, usbwire::stNotClaimed);
    ::close(fd);
    // The raw connection closing does not release our claim; only CloseUSB does.
    EXPECT_TRUE(prog.face->snapshot().claimed);
    CloseUSB();
    EXPECT_FALSE(prog.face->snapshot().claimed);
}

TEST(UsbDll, IdentifyAndVersion) {
    struct Case {
        bool old;
        uint8_t version;
        uint8_t mark;
        uint32_t full;
    };
    // Each case pairs a programmer kind and firmware version with the mark expected in byte 1 of
    // the identify reply and the full version word it reports.
    for (const Case& c : {Case{false, 215, 0xB2, 0x02010500}, Case{true, 210, 0xB1, 0x02010000}}) {
        UsbProgrammerOptions o;
        o.old_programmer = c.old;
        o.firmware_version = c.version;
        EmulatedProgrammer prog(o);
        ASSERT_TRUE(InitUSB());
        Closer closer;
        const QByteArray id = ask(comIdentify);
        ASSERT_EQ(id.size(), 64);
        EXPECT_EQ(static_cast<uint8_t>(id[1]), c.mark);
        EXPECT_EQ(fullVersion(), c.full);
        // A reply is read once; a read without a pending reply or a sequence is refused.
        uint32_t done = 0;
        char buf[64];
        // The identify and version replies were already consumed by ask, so no reply is pending
        // and this read fails.
        EXPECT_FALSE(ReadUSBData(buf, 64, done));
        // Unknown command blocks and blocks of the wrong size are refused.
        EXPECT_FALSE(sendCommand(55));
        const auto bytes = ComandBytes(TComand{comIdentify, 0, 0, {}});
        EXPECT_FALSE(WriteUSBComand(bytes.data(), 15, done));
    }
}

TEST(UsbDll, FirmwareLoaderTakesAnImageRecordByRecord) {
    struct Case {
        bool old;
        bool with_flash_step;
        bool committed;
    };
    // The current kind commits on the flash step of CloseUSB, the older kind without it.
    for (const Case& c : {Case{false, true, true}, Case{false, false, false},
                          Case{true, false, true}, Case{true, true, false}}) {
        // Each case states whether the new firmware must be active after reopening; it depends on
        // the programmer kind and on the close call used.
        SCOPED_TRACE(testing::Message() << "old " << c.old << " flash " << c.with_flash_step);
        UsbProgrammerOptions o;
        o.old_programmer = c.old;
        o.firmware_version = 210;
        o.update_version = 216;
        o.module_present = true;
        EmulatedProgrammer prog(o);

        ASSERT_TRUE(InitUSB());
        // The first comBootLoader, followed by a close and reopen, puts the programmer in its
        // loader; the top byte of the full version then carries kLoaderVersionMark.
        ASSERT_TRUE(sendCommand(comBootLoader));
        CloseUSB();
        ASSERT_TRUE(InitUSB());
        EXPECT_EQ(fullVersion() >> 24, kLoaderVersionMark);
        uint8_t status, version;
        bool present;
        EXPECT_FALSE(Read_SMP_config_byte(status, version, present))
            << "the loader serves no module";
        EXPECT_FALSE(SetReadSMP(0, 0));
        EXPECT_EQ(ask(comIdentify).size(), 64) << "the loader still identifies itself";

        // Inside the loader, comBootLoader again starts the reception of image records.
        ASSERT_TRUE(sendCommand(comBootLoader)); // begin receiving
        const QByteArray r1 = firmwareRecord(100, 'a'), r2 = firmwareRecord(2045, 'b');
        EXPECT_TRUE(writePage(r1));
        EXPECT_TRUE(writePage(r2));
        // A record of 2045 is accepted and 2046 is not, so 2045 is the largest that fits the
        // transfer buffer.
        EXPECT_FALSE(writePage(firmwareRecord(2046, 'c'))) << "does not fit the transfer buffer";
        QByteArray lying = firmwareRecord(10, 'd');
        // Chopping the last byte leaves the record's length field claiming one byte more than was
        // sent.
        lying.chop(1);
        EXPECT_FALSE(writePage(lying)) << "length bytes disagree with the record";
        // Refused records add nothing: the count stays 2 and the image is exactly r1 followed by
        // r2.
        EXPECT_EQ(prog.face->snapshot().records_received, 2u);
        EXPECT_EQ(prog.face->snapshot().image_received, r1 + r2);

        // CloseUSB includes the flash step and CloseUSB_WoFlash leaves it out; which one commits
        // depends on the programmer kind.
        if (c.with_flash_step)
            CloseUSB();
        else
            CloseUSB_WoFlash();
        ASSERT_TRUE(InitUSB());
        Closer closer;
        if (c.committed) {
            // Once committed, the programmer reports version 216 and serves the module again.
            EXPECT_EQ(fullVersion(), UsbProgrammerFace::fullVersionOf(216));
            ASSERT_TRUE(Read_SMP_config_byte(status, version, present));
            EXPECT_EQ(version, 216);
            EXPECT_TRUE(present);
        } else {
            // Without a commit, the programmer stays in its loader after reopening.
            EXPECT_EQ(fullVersion(), UsbProgrammerFace::kLoaderFullVersion);
        }
    }
}

TEST(UsbDll, ModuleCallsReadWriteErase) {
    EmulatedProgrammer prog(withModule(0x9C)); // ready Brelk: 2048 pages of 264 bytes
    ASSERT_TRUE(InitUSB());
    Closer closer;
    uint8_t status = 0, version = 0;
    bool present = false;
    ASSERT_TRUE(Read_SMP_config_byte(status, version, present));
    EXPECT_TRUE(present);
    EXPECT_EQ(status, 0x9C);

    // The buffer size must equal the module's page size of 264; 528 is refused further down.
    ASSERT_TRUE(SetSmpBufSize(0, 264));
    // Erasing blocks 0 and 1 clears pages 0 to 15, so every page read below that was not written
    // reads as 0xFF.
    ASSERT_TRUE(ClearSMP(0, 0, 2));
    QByteArray p1(264, '\0'), p2(264, '\0');
    for (int i = 0; i < 264; ++i) {
        p1[i] = static_cast<char>(i);
        p2[i] = static_cast<char>(255 - i);
    }
    ASSERT_TRUE(SetWriteSMP(0, 264)); // page 1, a plain byte address
    ASSERT_TRUE(writePage(p1));
    ASSERT_TRUE(writePage(p2)); // the position moved on to page 2
    // FlashUSB ends the write sequence; the next page write has no position and fails.
    FlashUSB();
    EXPECT_FALSE(writePage(p1)) << "the sequence has ended";

    // Page 1 offset 10 as a flash address: page << 9 | offset.
    ASSERT_TRUE(SetReadSMP(0, (1u << 9) | 10));
    // Flash address (1 << 9) | 10 = 522. The read takes the 254 remaining bytes of page 1, all 264
    // of page 2, then 6 bytes of erased page 3, 524 bytes in all.
    EXPECT_EQ(readBytes(254 + 264 + 6), p1.mid(10) + p2 + QByteArray(6, '\xFF'));
    // Page 0 was erased and never written, so it reads back all 0xFF.
    ASSERT_TRUE(SetReadSMP(0, 0));
    EXPECT_EQ(readBytes(264), QByteArray(264, '\xFF'));

    // Erasing block 0 again clears pages 0 to 7, wiping the page 1 written above.
    ASSERT_TRUE(ClearSMP(0, 0, 1));
    ASSERT_TRUE(SetReadSMP(0, 1u << 9));
    EXPECT_EQ(readBytes(264), QByteArray(264, '\xFF')) << "block 0 holds pages 0-7";
    EXPECT_TRUE(AbortIO());
}

TEST(UsbDll, ProgrammerRejectsBadArguments) {
    EmulatedProgrammer prog(withModule(0x9C));
    ASSERT_TRUE(InitUSB());
    Closer closer;
    QByteArray page(264, 'x');
    struct Case {
        const char* what;
        std::function<bool()> call;
    };
    // Each call must fail. 0x1000000 is the first value past 24 bits; offset 264 is one past the
    // last offset, 263; page 2048 is one past the last page, 2047; 2048 * 264 = 540672 is the
    // first byte past the module; with 8 pages per block, 2048 pages give blocks 0 to 255, so
    // erasing from 255 for 2 blocks reaches block 256.
    const Case cases[] = {
        {"channel other than 0", [] { return SetReadSMP(1, 0); }},
        {"flash address beyond 24 bits", [] { return SetReadSMP(0, 0x1000000); }},
        {"offset beyond the page", [] { return SetReadSMP(0, 264); }},
        {"page beyond the module", [] { return SetReadSMP(0, 2048u << 9); }},
        {"write address not a page start", [] { return SetWriteSMP(0, 100); }},
        {"write address beyond the module", [] { return SetWriteSMP(0, 2048 * 264); }},
        {"erase of no block", [] { return ClearSMP(0, 0, 0); }},
        {"erase beyond the module", [] { return ClearSMP(0, 255, 2); }},
        {"buffer size not the page size", [] { return SetSmpBufSize(0, 528); }},
        {"write without an address", [&] { return writePage(page); }},
        {"read without an address", [] { return !readBytes(16).isEmpty(); }},
        {"short page", [&] { return SetWriteSMP(0, 0) && writePage(page.left(100)); }},
    };
    // The cases run in order; none of the address calls before the two address-less cases
    // succeeds, so those cases really have no address set.
    for (const Case& c : cases)
        EXPECT_FALSE(c.call()) << c.what;
}

TEST(UsbDll, ReadyBitDropsAfterEraseAndWrite) {
    UsbProgrammerOptions o = withModule(0x9C);
    // Each erase or write keeps the module busy for 300 ms, and bit 0x80 of the status byte is
    // clear during that time.
    o.busy_time = std::chrono::milliseconds(300);
    EmulatedProgrammer prog(o);
    ASSERT_TRUE(InitUSB());
    Closer closer;
    uint8_t status = 0, version = 0;
    bool present = false;
    ASSERT_TRUE(ClearSMP(0, 0, 1));
    ASSERT_TRUE(Read_SMP_config_byte(status, version, present));
    EXPECT_EQ(status & 0x80, 0) << "busy right after the erase";
    // Waiting 350 ms, longer than the 300 ms busy time, lets the ready bit come back.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    ASSERT_TRUE(Read_SMP_config_byte(status, version, present));
    EXPECT_EQ(status & 0x80, 0x80);
}

TEST(UsbDll, AbortIOEndsAPendingTransfer) {
    UsbProgrammerOptions o = withModule(0x9C);
    // A 3000 ms busy time keeps the read waiting on the module long enough for AbortIO to cut the
    // wait short.
    o.busy_time = std::chrono::milliseconds(3000);
    EmulatedProgrammer prog(o);
    ASSERT_TRUE(InitUSB());
    ASSERT_TRUE(ClearSMP(0, 0, 1));
    ASSERT_TRUE(SetReadSMP(0, 0));
    // The read waits for the module; AbortIO from another thread ends the wait.
    auto pending = std::async(std::launch::async, [] { return readBytes(64); });
    // The pause gives the async read time to start waiting before AbortIO is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(AbortIO());
    EXPECT_TRUE(pending.get().isEmpty());
    // Returning in under 1500 ms, half the busy time, shows that the abort ended the wait rather
    // than the module becoming ready.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    uint8_t status, version;
    bool present;
    // After AbortIO the driver is closed, so module calls fail until InitUSB opens it again; this
    // test has no Closer and closes explicitly.
    EXPECT_FALSE(Read_SMP_config_byte(status, version, present)) << "closed until InitUSB";
    EXPECT_TRUE(InitUSB());
    CloseUSB();
}

TEST(UsbDll, ModuleRemovedAndInsertedWhileRunning) {
    EmulatedProgrammer prog(withModule(0xA4)); // ready Vostal
    ASSERT_TRUE(InitUSB());
    Closer closer;
    ASSERT_TRUE(SetReadSMP(0, 0));
    EXPECT_EQ(readBytes(100).size(), 100);

    // The control command reaches the programmer on a connection of its own.
    const int fd = usbwire::connectUnix(prog.path);
    ASSERT_GE(fd, 0);
    usbwire::Reply r;
    // Control operations need no hello or claim; removing the module breaks the read sequence
    // already set up at address 0.
    ASSERT_TRUE(usbwire::transact(fd, usbwire::opCtlRemoveModule, {}, r,
                                  usbwire::Deadline::in(std::chrono::seconds(2))));
    EXPECT_TRUE(readBytes(100).isEmpty()) << "the module went away mid-sequence";
    uint8_t status = 0, version = 0;
    bool present = true;
    ASSERT_TRUE(Read_SMP_config_byte(status, version, present));
    EXPECT_FALSE(present);

    // The payload byte is the status byte of the inserted module, and the next configuration read
    // reports it back.
    ASSERT_TRUE(usbwire::transact(fd, usbwire::opCtlInsertModule, QByteArray(1, '\x9C'), r,
                                  usbwire::Deadline::in(std::chrono::seconds(2))));
    EXPECT_EQ(r.status, usbwire::stOK);
    ::close(fd);
    ASSERT_TRUE(Read_SMP_config_byte(status, version, present));
    EXPECT_TRUE(present);
    EXPECT_EQ(status, 0x9C);
}

TEST(UsbDll, ModuleImageFileKeepsTheContents) {
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("m.bin"));
    QByteArray page(264, 'Q');
    {
        EmulatedProgrammer prog(withModule(0x9C, image));
        ASSERT_TRUE(InitUSB());
        // Byte address 264 * 5 = 1320 is the start of page 5.
        ASSERT_TRUE(SetWriteSMP(0, 264 * 5));
        ASSERT_TRUE(writePage(page));
        // The driver is closed inside the scope, before the programmer object is destroyed and its
        // module image is kept in the file.
        CloseUSB();
    }
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    // The image file holds the whole module: 2048 pages of 264 bytes, which is 540672 bytes.
    ASSERT_EQ(all.size(), 540672);
    EXPECT_EQ(all.mid(264 * 5, 264), page);
    f.close();
    {
        EmulatedProgrammer prog(withModule(0x9C, image));
        ASSERT_TRUE(InitUSB());
        Closer closer;
        // 5 << 9 = 2560 is page 5 at offset 0 in flash-address form; the page written by the first
        // programmer comes back from the file.
        ASSERT_TRUE(SetReadSMP(0, 5u << 9));
        EXPECT_EQ(readBytes(264), page);
    }
    // An image larger than the module is refused rather than cut.
    UsbProgrammerOptions o = withModule(0x8C, image); // 135 168 bytes
    // A separate socket path keeps this start from running into any other programmer's socket.
    o.socket_path = dir.filePath(QStringLiteral("x.sock")).toStdString();
    UsbProgrammerFace face(o);
    QString why;
    // The 540672-byte image is larger than the 135168-byte module, so the start fails and gives a
    // reason.
    EXPECT_FALSE(face.start(&why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(UsbDll, StartRefusesAPlaceTaken) {
    EmulatedProgrammer prog;
    UsbProgrammerOptions o;
    o.socket_path = prog.path;
    UsbProgrammerFace second(o);
    QString why;
    // A second programmer refuses a path where a live one is listening, and its reason names the
    // other programmer.
    EXPECT_FALSE(second.start(&why));
    EXPECT_TRUE(why.contains(QStringLiteral("another programmer")));
    // A plain file at the path is never removed.
    const QString plain = prog.file(QStringLiteral("plain"));
    // Opening for writing creates an empty regular file, which the start must neither use nor
    // remove.
    QFile(plain).open(QIODevice::WriteOnly);
    o.socket_path = plain.toStdString();
    UsbProgrammerFace third(o);
    EXPECT_FALSE(third.start(&why));
    EXPECT_TRUE(QFile::exists(plain));
}

// Faults of the programmer's data replies: a late reply is taken, while a damaged, lost or
// refused one, or a programmer that vanishes, fails the read within its bounded wait and leaves
// the caller's buffer untouched; the driver then wants InitUSB again.
TEST(UsbDll, DataReplyFaultsNeverHandOnWrongBytes) {
    struct Case {
        const char* name;
        TFaultConfig faults;
        bool read_ok;
        bool connection_kept; // a refusal is an answer; the stream stays in step
    };
    // Every reply of the data reads gets the fault (int TFaultConfig::*: which chance).
    auto on_reads = [](int TFaultConfig::*chance) {
        // The chance field chosen through the member pointer is set to 100, so every matching
        // reply gets that fault.
        TFaultConfig f;
        f.*chance = 100;
        f.delay_time = std::chrono::milliseconds(100);
        // Only replies to opRead are faulted; the hello and the read-address setup go through
        // unharmed.
        f.commands = {usbwire::opRead};
        return f;
    };
    TFaultConfig vanishing;
    vanishing.silent_after = 2; // hello, read address; the read finds the programmer gone
    // Late replies are still taken. Corrupted and lost replies break the stream, while a refusal
    // is a well-formed answer that keeps the stream in step.
    const Case cases[] = {
        {"late", on_reads(&TFaultConfig::delay), true, true},
        {"corrupted", on_reads(&TFaultConfig::corrupt), false, false},
        {"lost", on_reads(&TFaultConfig::lose), false, false},
        {"refused", on_reads(&TFaultConfig::refuse), false, true},
        {"vanished", vanishing, false, false},
    };
    QByteArray page(264, '\0');
    for (int i = 0; i < page.size(); ++i)
        page[i] = static_cast<char>(i * 7 + 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsbProgrammerOptions opt = withModule(0x9C);
        opt.faults = c.faults;
        EmulatedProgrammer prog(std::move(opt));
        // The pattern is stored at byte 264, page 1, which SetReadSMP(0, 1u << 9) then reads.
        ASSERT_TRUE(prog.face->flash()->SetContents(264, page));
        ASSERT_TRUE(InitUSB());
        Closer closer;
        ASSERT_TRUE(SetReadSMP(0, 1u << 9));
        // The buffer is filled with 0x5A and done set to 77, so any write into either by a failed
        // read shows up.
        QByteArray buf(264, '\x5A');
        uint32_t done = 77;
        EXPECT_EQ(ReadUSBData(buf.data(), 264, done), c.read_ok);
        if (c.read_ok) {
            EXPECT_EQ(done, 264u);
            EXPECT_EQ(buf, page);
            continue;
        }
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(buf, QByteArray(264, '\x5A'));
        // The stream may be out of step after a failed transfer: nothing more goes through it.
        EXPECT_EQ(SetReadSMP(0, 0), c.connection_kept);
        // Only the vanishing case sets silent_after, and only there must the programmer report
        // itself gone and refuse a new InitUSB.
        EXPECT_EQ(prog.face->vanished(), c.faults.silent_after >= 0);
        EXPECT_EQ(InitUSB(), !prog.face->vanished());
    }
}

// A programmer socket file of ours with another user's process listening behind it (it bound the
// socket as us, then changed user before listening): the library sends it nothing and does not
// open. The same stand-in run as us opens, so the refusal is the peer's user alone.
TEST(UsbDll, RefusesAProgrammerOfAnotherUser) {
    // The test switches user with setuid, which needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/p.sock")).toStdString();
    ::setenv(usbwire::kSocketEnv, path.c_str(), 1);
    for (const bool other_user : {false, true}) {
        SCOPED_TRACE(other_user ? "other user" : "same user");
        ::unlink(path.c_str());
        // The child writes one byte to this pipe once it is listening, so InitUSB never runs
        // before the socket accepts connections.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        // An empty "OK" reply, made before the fork; the child only puts in each request's code.
        const QByteArray ok_reply = usbwire::encodeReply(0, usbwire::stOK, {});
        // The OK reply is encoded before the fork, so the child only has to copy its header.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A stand-in that answers every request with "OK" and counts what it was sent.
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, path.data(), path.size());
            // Binding before the user change leaves the socket file owned by this user.
            if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
            // The group is dropped before the user, because once setuid leaves root, setgid would
            // no longer be allowed.
            if (other_user && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(4);
            // Listening only after the switch leaves the listening process owned by the other
            // user.
            if (::listen(s, 1) != 0) ::_exit(5);
            (void)!::write(ready[1], "r", 1);
            const int c = ::accept(s, nullptr, nullptr);
            uint8_t head[usbwire::kRequestHeader];
            int requests = 0;
            // Each request has a fixed header: byte 0 is the operation code and bytes 1 to 4 are
            // the little-endian body length. The loop ends when the client closes or sends a short
            // header.
            while (::recv(c, head, sizeof head, MSG_WAITALL) == sizeof head) {
                ++requests;
                uint32_t len = head[1] | head[2] << 8 | head[3] << 16 | uint32_t(head[4]) << 24;
                std::vector<char> body(len);
                if (len && ::recv(c, body.data(), len, MSG_WAITALL) != ssize_t(len)) break;
                uint8_t reply[usbwire::kReplyHeader];
                std::memcpy(reply, ok_reply.constData(), sizeof reply);
                // The reply code is the request code with kReplyBit set, copied over the code in
                // the ready-made OK header.
                reply[0] = uint8_t(head[0] | usbwire::kReplyBit);
                (void)!::send(c, reply, sizeof reply, MSG_NOSIGNAL);
            }
            ::_exit(requests == 0 ? 0 : 10);
        }
        ::close(ready[1]);
        char r = 0;
        // Blocks until the child reports that it is listening.
        ASSERT_EQ(::read(ready[0], &r, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(InitUSB(), !other_user);
        CloseUSB();
        int status = 0;
        // The child's exit status counts what it received: 0 means no request reached it, and 10
        // means at least one did.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (other_user)
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's process was sent requests";
        else
            EXPECT_EQ(WEXITSTATUS(status), 10);
    }
    ::unsetenv(usbwire::kSocketEnv);
}
