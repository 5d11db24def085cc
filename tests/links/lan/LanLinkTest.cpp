// The LAN link's operations against the emulator on loopback.

#include "LanTestLink.h"

#include "links/lan/LANDeviceUnit.h"
#include "support/EmulatorProcess.h"
#include "support/LoopbackPeer.h"
#include "support/RandomBytes.h"
#include "support/TestTime.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace zlv;
using namespace zlv::test;

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

bool writeFile(const QString& path, const QByteArray& b) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens the link and reads the module state, as a command does before it starts.
bool openWithState(TLANDeviceClass& link) {
    if (!link.DeviceOpen() || link.LastError() != deOK) return false;
    return link.DeviceState().MP_connected;
}

// Reads size bytes from address 0 in chunks, as the image read does.
QByteArray readAll(TestLink& link, int size, int chunk) {
    QByteArray out;
    if (!link.FSetReadAddr(0)) return out;
    std::vector<uint8_t> buf(static_cast<size_t>(chunk));
    for (int done = 0; done < size; done += chunk) {
        if (!link.FReadData(buf.data(), chunk)) return out;
        out.append(reinterpret_cast<const char*>(buf.data()), std::min(chunk, size - done));
    }
    return out;
}

} // namespace

TEST(LanLinkAddress, FlashReadAddressBytes) {
    struct Case {
        int addr, page_size, page_bits;
        std::array<uint8_t, 4> bytes;
    };
    const Case cases[] = {
        {540671, 264, 9, {0x0F, 0xFF, 0x07, 0x00}},
        {1056, 1056, 11, {0x00, 0x08, 0x00, 0x00}},
        {0, 528, 10, {0, 0, 0, 0}},
        {528 * 4095 + 527, 528, 10, {0x3F, 0xFE, 0x0F, 0x00}},
        {264 * 32767 + 1, 264, 9, {0xFF, 0xFE, 0x01, 0x00}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TLANDeviceClass::FlashReadAddress(c.addr, c.page_size, c.page_bits), c.bytes)
            << c.addr;
}

TEST(LanLink, ProbeStateAndModuleKinds) {
    EmulatorProcess emu;
    ASSERT_TRUE(emu.start({QStringLiteral("--smp-status"), QStringLiteral("0x9C"),
                           QStringLiteral("--wmp-status"), QStringLiteral("0xAC"),
                           QStringLiteral("--lan-version"), QStringLiteral("0x01020300")}))
        << emu.error().toStdString();
    struct Case {
        TDevSubtype subtype;
        TMPtype type;
        int page_size, page_bits, page_all;
    };
    const Case cases[] = {{dstSMP, mptBrelk, 264, 9, 2048}, {dstWMP, mptVostal, 528, 10, 4096}};
    for (const Case& c : cases) {
        auto link = MakeDevice<TestLink>(emu.address(), emu.port());
        EXPECT_TRUE(link->CurrentDevState().connected);
        link->SetDevSubtype(c.subtype);
        ASSERT_TRUE(openWithState(*link));
        const TDeviceState st = link->DeviceState();
        EXPECT_EQ(st.MP_type, c.type);
        EXPECT_EQ(st.MP_page_size, c.page_size);
        EXPECT_EQ(st.MP_page_bits, c.page_bits);
        EXPECT_EQ(st.MP_page_all, c.page_all);
        EXPECT_TRUE(st.MP_ready);
        EXPECT_EQ(st.full_version, 0x01020300u);
        EXPECT_EQ(st.version, 0);
        EXPECT_EQ(link->FGetFullVersion(), 0x01020300u);
        link->DeviceClose();
    }
}

TEST(LanLink, EmptySlotAndSilentAddress) {
    EmulatorProcess emu;
    ASSERT_TRUE(emu.start({QStringLiteral("--smp-status"), QStringLiteral("0x9C")}));
    auto link = MakeDevice<TestLink>(emu.address(), emu.port());
    link->SetDevSubtype(dstWMP);
    ASSERT_TRUE(link->DeviceOpen());
    EXPECT_EQ(link->LastError(), deOK);
    EXPECT_FALSE(link->DeviceState().MP_connected);
    link->DeviceClose();

    // A port nobody listens on: the probe fails and opening reports deNotConnected.
    uint16_t dead_port;
    {
        UdpSocket s("127.0.0.1");
        dead_port = s.port();
    }
    const auto t = Clock::now();
    auto none = MakeDevice<TestLink>("127.0.0.1", dead_port);
    EXPECT_FALSE(none->CurrentDevState().connected);
    EXPECT_FALSE(none->DeviceOpen());
    EXPECT_EQ(none->LastError(), deNotConnected);
    EXPECT_LT(secondsSince(t), 2.0 * kTimeFactor);
}

// Another party holds the removable module: opening reports busy and the module is out of
// reach until it is released; the built-in module stays free.
TEST(LanLink, ModuleHeldByAnotherPartyIsBusy) {
    EmulatorProcess emu;
    ASSERT_TRUE(emu.start({QStringLiteral("--smp-status"), QStringLiteral("0x9C"),
                           QStringLiteral("--wmp-status"), QStringLiteral("0x9C")}));
    UdpSocket other("127.0.0.1");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(emu.port());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    auto send63 = [&](uint32_t subtype) {
        Bytes req(8, 0);
        req[0] = uint8_t(subtype);
        other.sendTo(to, makePacket(kMsgCommand, kCmdTake, 7, req));
        Bytes reply;
        sockaddr_in from{};
        EXPECT_TRUE(other.receive(reply, from, 1000));
        return parsePacket(reply);
    };
    ASSERT_EQ(le32(send63(dstSMP).data.data()), 1u);

    auto link = MakeDevice<TestLink>(emu.address(), emu.port());
    link->SetDevSubtype(dstSMP);
    EXPECT_TRUE(link->DeviceOpen());
    EXPECT_EQ(link->LastError(), deDeviceBusy);
    EXPECT_FALSE(link->DeviceState().MP_connected);
    link->DeviceClose();

    link->SetDevSubtype(dstWMP);
    ASSERT_TRUE(openWithState(*link));
    link->DeviceClose();

    send63(0); // release
    link->SetDevSubtype(dstSMP);
    EXPECT_TRUE(openWithState(*link));
    // Now the link holds it and the other party is refused.
    EXPECT_EQ(le32(send63(dstSMP).data.data()), 0u);
    link->DeviceClose();
}

// Every kind of damaged reply on the read path still yields the module's bytes exactly; lost
// and late replies in particular make the link set the read address again before it asks for
// the chunk once more.
TEST(LanLink, ReadsDeliverTheModuleBytesUnderFaults) {
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("smp.bin"));
    const QByteArray content = randomBytes(135168, 11); // 512 pages of 264 bytes
    ASSERT_TRUE(writeFile(image, content));
    struct Case {
        const char* name;
        QStringList faults;
        int chunk;
    };
    const Case cases[] = {
        {"lost", {QStringLiteral("--lan-lose-every"), QStringLiteral("7")}, 1024},
        {"lost, page reads of 1056",
         {QStringLiteral("--lan-lose-every"), QStringLiteral("16")},
         1056},
        {"late",
         {QStringLiteral("--lan-delay"), QStringLiteral("8"), QStringLiteral("--lan-delay-ms"),
          QStringLiteral("520")},
         1024},
        {"stale", {QStringLiteral("--lan-stale"), QStringLiteral("30")}, 1024},
        {"corrupted", {QStringLiteral("--lan-corrupt"), QStringLiteral("15")}, 1024},
        {"refused", {QStringLiteral("--lan-refuse"), QStringLiteral("15")}, 1024},
    };
    for (const Case& c : cases) {
        EmulatorProcess emu;
        ASSERT_TRUE(emu.start(QStringList{QStringLiteral("--smp-image"), image,
                                          QStringLiteral("--smp-status"), QStringLiteral("0x8C"),
                                          QStringLiteral("--lan-fault-cmd"), QStringLiteral("61")} +
                              c.faults));
        auto link = MakeDevice<TestLink>(emu.address(), emu.port());
        link->SetDevSubtype(dstSMP);
        ASSERT_TRUE(openWithState(*link)) << c.name;
        // Each lost or late reply costs a reply time-out, so a few dozen chunks are read.
        const int size = 24 * c.chunk;
        const QByteArray got = readAll(*link, size, c.chunk);
        EXPECT_TRUE(got == content.left(size)) << c.name << ": " << got.size() << " bytes";
        link->DeviceClose();
    }
}

TEST(LanLink, WriteAndEraseReachTheModuleImage) {
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("wmp.bin"));
    EmulatorProcess emu;
    ASSERT_TRUE(
        emu.start({QStringLiteral("--wmp-image"), image, QStringLiteral("--wmp-status"),
                   QStringLiteral("0x8C"), QStringLiteral("--busy-us"), QStringLiteral("2000")}));
    auto link = MakeDevice<TestLink>(emu.address(), emu.port());
    link->SetDevSubtype(dstWMP);
    ASSERT_TRUE(openWithState(*link));
    const QByteArray pages = randomBytes(264 * 9, 5);
    ASSERT_TRUE(link->FSetBufferSize(264));
    ASSERT_TRUE(link->FEraseBlocks(0, 2));
    ASSERT_TRUE(link->FSetWriteAddr(264 * 7));
    for (int p = 0; p < 9; ++p)
        ASSERT_TRUE(
            link->FWriteData(reinterpret_cast<const uint8_t*>(pages.constData()) + 264 * p, 264));
    // A write that does not fill a page, an address inside a page and erasing past the end
    // are refused by the controller.
    EXPECT_FALSE(link->FWriteData(reinterpret_cast<const uint8_t*>(pages.constData()), 100));
    EXPECT_FALSE(link->FSetWriteAddr(10));
    EXPECT_FALSE(link->FEraseBlocks(63, 2));
    const QByteArray back = readAll(*link, 264 * 16, 1024);
    EXPECT_TRUE(back.mid(0, 264 * 7) == QByteArray(264 * 7, char(0xFF)));
    EXPECT_TRUE(back.mid(264 * 7) == pages);
    link->DeviceClose();
    ASSERT_TRUE(emu.stop());
    const QByteArray file = readFile(image);
    ASSERT_EQ(file.size(), 135168);
    EXPECT_TRUE(file.mid(264 * 7, pages.size()) == pages);
}

// A controller that stops answering ends a read with an error within a bounded time.
TEST(LanLink, SilentControllerEndsTheReadWithAnError) {
    EmulatorProcess emu;
    ASSERT_TRUE(emu.start({QStringLiteral("--smp-status"), QStringLiteral("0x9C"),
                           QStringLiteral("--lan-silent-after"), QStringLiteral("20")}));
    auto link = MakeDevice<TestLink>(emu.address(), emu.port());
    link->SetDevSubtype(dstSMP);
    ASSERT_TRUE(openWithState(*link));
    const auto t = Clock::now();
    EXPECT_LT(readAll(*link, 540672, 1024).size(), 540672);
    EXPECT_LT(secondsSince(t), 5.0 * kTimeFactor);
}

// The bytes each link operation puts on the wire, against a peer that grants everything.
TEST(LanLinkWire, OperationsSendTheirBlocks) {
    LoopbackPeer peer;
    ASSERT_TRUE(peer.ok());
    peer.start([](const Packet& q, int, const sockaddr_in&) {
        Bytes data;
        if (q.cmd_type == kCmdVersion) data = {0x00, 0x03, 0x02, 0x01};
        if (q.cmd_type == kCmdTake) data = {1, 0, 0, 0, 0, 0, 0, 0};
        if (q.cmd_type == kCmdModule && q.data.at(0) == opReadConfig) data = {1, 0, 0x9C};
        return std::vector<Bytes>{makePacket(kMsgCommand, q.cmd_type, q.msg_id, data)};
    });
    auto link = MakeDevice<TestLink>("127.0.0.1", peer.port());
    ASSERT_TRUE(link->DeviceOpen()); // probe, take with the subtype never set
    ASSERT_TRUE(link->DeviceState().MP_connected);
    EXPECT_EQ(link->CurrentDevState().full_version, 0x01020300u);
    ASSERT_TRUE(link->FSetWriteAddr(0x01020304));
    ASSERT_TRUE(link->FEraseBlocks(5, 1));
    ASSERT_TRUE(link->FSetBufferSize(528));
    ASSERT_TRUE(link->FSetReadAddr(540671));
    link->DeviceClose();
    peer.stop();

    auto block = [](std::initializer_list<uint8_t> head) {
        Bytes b(16, 0);
        std::copy(head.begin(), head.end(), b.begin());
        return b;
    };
    struct Sent {
        uint8_t cmd;
        Bytes data;
    };
    const std::vector<Sent> expected = {
        {kCmdModule, block({opStopReadWrite})},                   // probe at creation
        {kCmdModule, block({opStopReadWrite})},                   // DeviceOpen
        {kCmdTake, {0, 0, 0, 0, 0xE8, 0x03, 0, 0}},               // subtype 0, 1000 ms
        {kCmdModule, block({opStopReadWrite})},                   // state
        {kCmdVersion, {}},                                        //
        {kCmdModule, block({opReadConfig})},                      //
        {kCmdModule, block({opSetWriteAddr, 0, 0, 1, 2, 3, 4})},  // plain byte address
        {kCmdModule, block({opEraseBlocks, 0, 0, 0, 5, 0, 1})},   //
        {kCmdModule, block({opSetBufferSize, 0, 0, 0x02, 0x10})}, //
        {kCmdModule, block({opStopReadWrite})},                   // read address
        {kCmdModule, block({opSetReadAddr, 0, 0, 0x0F, 0xFF, 0x07, 0})},
        {kCmdTake, {0, 0, 0, 0, 0, 0, 0, 0}}, // release
    };
    // A request whose answer comes late (a loaded machine) goes out again as it is, right after
    // itself: the wire shows each run of equal requests at least as often as expected, in order.
    struct Run {
        uint8_t type;
        uint8_t cmd;
        Bytes data;
        size_t times;
    };
    std::vector<Run> runs;
    for (const Bytes& r : peer.requests()) {
        const Packet p = parsePacket(r);
        if (!runs.empty() && runs.back().type == p.msg_type && runs.back().cmd == p.cmd_type &&
            runs.back().data == p.data)
            ++runs.back().times;
        else
            runs.push_back({p.msg_type, p.cmd_type, p.data, 1});
    }
    std::vector<Run> want;
    for (const Sent& s : expected) {
        if (!want.empty() && want.back().cmd == s.cmd && want.back().data == s.data)
            ++want.back().times;
        else
            want.push_back({kMsgCommand, s.cmd, s.data, 1});
    }
    ASSERT_EQ(runs.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(runs[i].type, kMsgCommand) << i;
        EXPECT_EQ(runs[i].cmd, want[i].cmd) << i;
        EXPECT_EQ(runs[i].data, want[i].data) << i;
        EXPECT_GE(runs[i].times, want[i].times) << i;
    }
}
