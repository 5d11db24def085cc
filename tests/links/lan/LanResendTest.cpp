// Each request's resend rule: what the LAN link sends again after a lost, late, repeated or
// refused reply, and that a resend never reads or writes wrong bytes.

#include "LanTestLink.h"

#include "links/lan/LANDeviceUnit.h"
#include "support/EmulatorProcess.h"
#include "support/LoopbackPeer.h"
#include "support/RandomBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>

using namespace zlv;
using namespace zlv::test;

namespace {

// What the controller was asked, in order: the command (0 for a data packet), the module
// operation of command 60, and the bytes.
struct Asked {
    uint8_t cmd;
    uint8_t op;
    Bytes data;
    bool operator==(const Asked&) const = default;
};
void PrintTo(const Asked& a, std::ostream* os) {
    *os << "cmd " << int(a.cmd) << " op " << int(a.op) << " [";
    for (size_t i = 0; i < a.data.size() && i < 8; ++i)
        *os << ' ' << int(a.data[i]);
    *os << (a.data.size() > 8 ? " …]" : " ]");
}

// A controller that grants everything and answers every read with bytes tagged by the number
// of reads served so far, until the test's hook holds back or replaces a reply.
class ScriptedController {
public:
    // Returns the replies to send instead of the normal one (nothing: the normal one).
    using Hook = std::function<std::optional<std::vector<Bytes>>(const Packet&, const Bytes&)>;

    ScriptedController() {
        peer.start([this](const Packet& q, int, const sockaddr_in&) { return answer(q); });
    }
    ~ScriptedController() { peer.stop(); }

    void setHook(Hook h) {
        std::lock_guard l(m);
        hook = std::move(h);
        asked.clear();
    }
    std::vector<Asked> requests() {
        std::lock_guard l(m);
        return asked;
    }

    LoopbackPeer peer;

private:
    std::vector<Bytes> answer(const Packet& q) {
        std::lock_guard l(m);
        const uint8_t cmd = q.msg_type == kMsgData ? 0 : q.cmd_type;
        const uint8_t op = cmd == kCmdModule && !q.data.empty() ? q.data[0] : 0;
        asked.push_back({cmd, op, q.data});
        Bytes normal;
        if (cmd == kCmdReadData) {
            ++reads;
            normal = makePacket(kMsgData, kCmdReadData, q.msg_id,
                                Bytes(std::min<uint32_t>(le32(q.data.data()), 1052), reads));
        } else {
            Bytes d;
            if (cmd == kCmdVersion) d = {0, 3, 2, 1};
            if (cmd == kCmdTake) d = {1, 0, 0, 0, 0, 0, 0, 0};
            if (op == opReadConfig) d = {1, 0, 0x9C};
            normal = makePacket(kMsgCommand, cmd, q.msg_id, d);
        }
        if (hook)
            if (auto replaced = hook(q, normal)) return *replaced;
        return {normal};
    }

    std::mutex m;
    Hook hook;
    std::vector<Asked> asked;
    uint8_t reads = 0;
};

Bytes comand(std::initializer_list<uint8_t> head) {
    Bytes b(16, 0);
    std::copy(head.begin(), head.end(), b.begin());
    return b;
}

// Holds back the reply to the first request that matches, and hands it to later(), which may
// send it along with another reply.
struct HoldFirst {
    std::function<bool(const Packet&)> match;
    std::optional<Bytes> held;
    bool done = false;
};

} // namespace

class LanResend : public ::testing::Test {
protected:
    void SetUp() override {
        link = MakeDevice<TestLink>("127.0.0.1", ctl.peer.port());
        link->SetDevSubtype(dstSMP);
        ASSERT_TRUE(link->DeviceOpen());
        ASSERT_EQ(link->LastError(), deOK);
        ASSERT_TRUE(link->DeviceState().MP_connected); // Brelk: 264-byte pages, 9 page bits
    }
    void TearDown() override {
        ctl.setHook({});
        link->DeviceClose();
    }
    ScriptedController ctl;
    TDevicePtr<TestLink> link;
};

// A lost reading reply: the read address goes back to the chunk's first byte before the read
// is asked for again, and the bytes delivered are those of the repeated read.
TEST_F(LanResend, LostReadReplyRewindsFirst) {
    ASSERT_TRUE(link->FSetReadAddr(264 * 3 + 8));
    Bytes buf(100, 0);
    ASSERT_TRUE(link->FReadData(buf.data(), 100)); // read 1
    // The hook's state is its own: the controller's thread may still call it after this body.
    ctl.setHook([dropped = false](const Packet& q,
                                  const Bytes&) mutable -> std::optional<std::vector<Bytes>> {
        if (q.cmd_type == kCmdReadData && !dropped) {
            dropped = true;
            return std::vector<Bytes>{};
        }
        return std::nullopt;
    });
    ASSERT_TRUE(link->FReadData(buf.data(), 100));
    EXPECT_EQ(buf, Bytes(100, 3)) << "the repeated read's bytes";
    // Position 264 * 3 + 108: page 3, offset 108.
    const std::vector<Asked> expected = {
        {kCmdReadData, 0, {100, 0, 0, 0}},
        {kCmdModule, opStopReadWrite, comand({opStopReadWrite})},
        {kCmdModule, opSetReadAddr, comand({opSetReadAddr, 0, 0, 0x00, 0x06, 108, 0})},
        {kCmdReadData, 0, {100, 0, 0, 0}},
    };
    EXPECT_EQ(ctl.requests(), expected);
}

// A reading reply that comes late, after the read was asked for again, answered a request
// whose effect was undone: only the latest one's bytes are taken.
TEST_F(LanResend, LateReadReplyIsNotTaken) {
    ASSERT_TRUE(link->FSetReadAddr(0));
    ctl.setHook([held = std::optional<Bytes>()](const Packet& q, const Bytes& normal) mutable
                -> std::optional<std::vector<Bytes>> {
        if (q.cmd_type != kCmdReadData) return std::nullopt;
        if (!held) {
            held = normal; // tagged 1
            return std::vector<Bytes>{};
        }
        return std::vector<Bytes>{*held, normal}; // the late one first, then the latest (2)
    });
    Bytes buf(64, 0);
    ASSERT_TRUE(link->FReadData(buf.data(), 64));
    EXPECT_EQ(buf, Bytes(64, 2));
}

// A lost page acknowledge: the page is written again at its own address, never at the next.
TEST_F(LanResend, LostPageAcknowledgeWritesThePageAgainInPlace) {
    const QByteArray a = randomBytes(264, 1), b = randomBytes(264, 2);
    const auto* pa = reinterpret_cast<const uint8_t*>(a.constData());
    const auto* pb = reinterpret_cast<const uint8_t*>(b.constData());
    ASSERT_TRUE(link->FSetWriteAddr(264 * 5));
    ASSERT_TRUE(link->FWriteData(pa, 264));
    ctl.setHook([dropped = false](const Packet& q,
                                  const Bytes&) mutable -> std::optional<std::vector<Bytes>> {
        if (q.msg_type == kMsgData && !dropped) {
            dropped = true;
            return std::vector<Bytes>{};
        }
        return std::nullopt;
    });
    ASSERT_TRUE(link->FWriteData(pb, 264));
    const Bytes page_b(pb, pb + 264);
    const std::vector<Asked> expected = {
        {0, 0, page_b},
        {kCmdModule, opSetWriteAddr, comand({opSetWriteAddr, 0, 0, 0, 0, 0x06, 0x30})}, // 264 * 6
        {0, 0, page_b},
    };
    EXPECT_EQ(ctl.requests(), expected);
}

// Requests that ask or set an absolute state are sent again as they are, and an answer to any
// attempt will do; a refusal is final.
TEST_F(LanResend, AsIsRequests) {
    struct Case {
        const char* name;
        std::function<bool()> run;
        uint8_t cmd, op;
        enum { Lost, Late, Refused } fault;
        bool ok;
        size_t sent;
    };
    uint32_t version = 0;
    const Case cases[] = {
        {"version lost", [&] { return (version = link->FGetFullVersion()) != 0; }, kCmdVersion, 0,
         Case::Lost, true, 2},
        {"version late", [&] { return (version = link->FGetFullVersion()) != 0; }, kCmdVersion, 0,
         Case::Late, true, 2},
        {"stop lost", [&] { return link->FStopReadWrite(); }, kCmdModule, opStopReadWrite,
         Case::Lost, true, 2},
        {"erase late", [&] { return link->FEraseBlocks(3, 1); }, kCmdModule, opEraseBlocks,
         Case::Late, true, 2},
        {"buffer size lost", [&] { return link->FSetBufferSize(264); }, kCmdModule, opSetBufferSize,
         Case::Lost, true, 2},
        {"write address refused", [&] { return link->FSetWriteAddr(264); }, kCmdModule,
         opSetWriteAddr, Case::Refused, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook keeps copies: the controller's thread may call it after this case is over.
        ctl.setHook(
            [cmd = c.cmd, want = c.op, fault = c.fault, held = std::optional<Bytes>()](
                const Packet& q, const Bytes& normal) mutable -> std::optional<std::vector<Bytes>> {
                const uint8_t op = q.cmd_type == kCmdModule ? q.data.at(0) : 0;
                if (q.cmd_type != cmd || op != want) return std::nullopt;
                if (fault == Case::Refused)
                    return std::vector<Bytes>{makePacket(kMsgCommand, kCmdRefused, q.msg_id, {})};
                if (!held) {
                    held = normal;
                    return std::vector<Bytes>{};
                }
                // Late: only the first attempt's answer ever comes.
                if (fault == Case::Late) return std::vector<Bytes>{*held};
                return std::nullopt;
            });
        EXPECT_EQ(c.run(), c.ok);
        const auto asked = ctl.requests();
        ASSERT_EQ(asked.size(), c.sent);
        for (const Asked& a : asked)
            EXPECT_EQ(a, asked.front()) << "the same request again";
    }
    EXPECT_EQ(version, 0x01020300u);
}

// A controller that answers nothing ends a request after a bounded number of attempts.
TEST_F(LanResend, SilenceEndsAfterBoundedAttempts) {
    ctl.setHook([](const Packet&, const Bytes&) { return std::vector<Bytes>{}; });
    EXPECT_FALSE(link->FStopReadWrite());
    EXPECT_EQ(ctl.requests().size(), size_t(kMaxAttempts));
}

// The wait for a reply follows the measured round trip: a few times it, never below the floor,
// doubled per lost reply up to the time-out, and short again after the next answer.
TEST(LanPacing, WaitFollowsTheRoundTrip) {
    using us = std::chrono::microseconds;
    TLanPacing p;
    const us floor(5000), ceiling(250000);
    EXPECT_EQ(p.Wait(floor, ceiling), TLanPacing::kInitialWait);
    for (int i = 0; i < 20; ++i)
        p.Sample(us(300));
    EXPECT_EQ(p.Wait(floor, ceiling), floor);
    EXPECT_EQ(p.Wait(us(0), ceiling).count() < 2000, true);
    p.Lost();
    EXPECT_EQ(p.Wait(floor, ceiling), 2 * floor);
    p.Lost();
    EXPECT_EQ(p.Wait(floor, ceiling), 4 * floor);
    for (int i = 0; i < 10; ++i)
        p.Lost();
    EXPECT_EQ(p.Wait(floor, ceiling), ceiling);
    p.Sample(us(300));
    EXPECT_EQ(p.Wait(floor, ceiling), floor);
    // A slow controller: the wait grows past its replies' time.
    for (int i = 0; i < 30; ++i)
        p.Sample(us(80000));
    EXPECT_GT(p.Wait(floor, ceiling), us(80000));
    EXPECT_LE(p.Wait(floor, ceiling), ceiling);
    // A late answer to a packet sent earlier is an exact sample; a repeated one is not.
    TLanPacing q;
    const auto t0 = TLanPacing::Clock::now();
    q.Sent(7, t0);
    q.Answered(7, t0 + us(40000));
    q.Answered(7, t0 + us(900000));
    EXPECT_EQ(q.Smoothed(), us(40000));
}

// Writing and reading a module through the emulated controller with lost, late and repeated
// replies on each kind of request in turn: the module ends up holding exactly the bytes written,
// and the read gives exactly them back.
TEST(LanResendEmulated, EveryRequestKindUnderReplyFaults) {
    struct Fault {
        const char* name;
        QStringList args;
    };
    const Fault faults[] = {
        {"lost", {QStringLiteral("--lan-lose-every"), QStringLiteral("3")}},
        {"late",
         {QStringLiteral("--lan-delay"), QStringLiteral("30"), QStringLiteral("--lan-delay-ms"),
          QStringLiteral("120")}},
        {"repeated", {QStringLiteral("--lan-stale"), QStringLiteral("40")}},
    };
    const char* kinds[] = {"2", "60", "61", "63", "0"};
    const QByteArray pages = randomBytes(264 * 9, 5);
    for (const Fault& f : faults) {
        for (const char* kind : kinds) {
            SCOPED_TRACE(testing::Message() << f.name << " replies to " << kind);
            QTemporaryDir dir;
            const QString image = dir.filePath(QStringLiteral("smp.bin"));
            EmulatorProcess emu;
            ASSERT_TRUE(emu.start(
                QStringList{QStringLiteral("--smp-image"), image, QStringLiteral("--smp-status"),
                            QStringLiteral("0x8C"), QStringLiteral("--busy-us"),
                            QStringLiteral("500"), QStringLiteral("--lan-fault-cmd"),
                            QString::fromLatin1(kind)} +
                f.args));
            auto link = MakeDevice<TestLink>(emu.address(), emu.port());
            link->SetDevSubtype(dstSMP);
            ASSERT_TRUE(link->DeviceOpen());
            ASSERT_EQ(link->LastError(), deOK);
            ASSERT_TRUE(link->DeviceState().MP_connected);
            ASSERT_TRUE(link->FSetBufferSize(264));
            ASSERT_TRUE(link->FEraseBlocks(0, 2));
            ASSERT_TRUE(link->FSetWriteAddr(264 * 3));
            for (int p = 0; p < 9; ++p)
                ASSERT_TRUE(link->FWriteData(
                    reinterpret_cast<const uint8_t*>(pages.constData()) + 264 * p, 264));
            ASSERT_TRUE(link->FSetReadAddr(0));
            QByteArray back(264 * 16, '\0');
            for (int at = 0; at < back.size(); at += 1024)
                ASSERT_TRUE(link->FReadData(reinterpret_cast<uint8_t*>(back.data()) + at,
                                            std::min<int>(1024, int(back.size()) - at)));
            link->DeviceClose();
            const QByteArray expected =
                QByteArray(264 * 3, '\xFF') + pages + QByteArray(264 * 4, '\xFF');
            EXPECT_TRUE(back == expected) << "read back";
            ASSERT_TRUE(emu.stop());
            QFile file(image);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll().left(264 * 16) == expected) << "module contents";
        }
    }
}

// A slow but alive controller (every reply late, the module busy for a while after each page
// write and erase) is neither flooded with resends nor taken for a silent one: the same work
// needs hardly more packets than against a prompt controller, and gives the same bytes.
TEST(LanResendEmulated, SlowControllerIsNotFloodedNorGivenUp) {
    const QByteArray pages = randomBytes(264 * 3, 9);
    struct Run {
        bool ok = false;
        uint32_t packets = 0;
        QByteArray back;
    };
    auto run = [&](const QStringList& slowness) {
        Run r;
        EmulatorProcess emu;
        if (!emu.start(QStringList{QStringLiteral("--smp-status"), QStringLiteral("0x8C")} +
                       slowness))
            return r;
        const uint32_t before = lan_sequence();
        auto link = MakeDevice<TestLink>(emu.address(), emu.port());
        link->SetDevSubtype(dstSMP);
        r.back.resize(2048);
        r.ok = link->DeviceOpen() && link->LastError() == deOK &&
               link->DeviceState().MP_connected && link->FEraseBlocks(0, 1) &&
               link->FSetWriteAddr(264 * 2);
        for (int p = 0; r.ok && p < 3; ++p)
            r.ok = link->FWriteData(reinterpret_cast<const uint8_t*>(pages.constData()) + 264 * p,
                                    264);
        r.ok = r.ok && link->FSetReadAddr(0) &&
               link->FReadData(reinterpret_cast<uint8_t*>(r.back.data()), 1024) &&
               link->FReadData(reinterpret_cast<uint8_t*>(r.back.data()) + 1024, 1024);
        link->DeviceClose();
        r.packets = lan_sequence() - before;
        return r;
    };
    const Run prompt = run({});
    const Run slow =
        run({QStringLiteral("--lan-delay"), QStringLiteral("100"), QStringLiteral("--lan-delay-ms"),
             QStringLiteral("120"), QStringLiteral("--busy-us"), QStringLiteral("30000")});
    const QByteArray expected =
        (QByteArray(264 * 2, '\xFF') + pages + QByteArray(264 * 3, '\xFF')).left(2048);
    ASSERT_TRUE(prompt.ok);
    EXPECT_TRUE(prompt.back == expected);
    ASSERT_TRUE(slow.ok);
    EXPECT_TRUE(slow.back == expected);
    // The first requests, before any answer was measured, may go twice; none after.
    EXPECT_LE(slow.packets, prompt.packets + 3) << prompt.packets << " packets when prompt";
}
