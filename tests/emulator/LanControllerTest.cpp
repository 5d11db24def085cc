// The emulated controller's protocol engine, request by request: strict about lengths,
// addresses and order, exclusive about its modules.

#include "emulator/LanController.h"
#include "links/lan/LANDeviceUnit.h"
#include "support/LoopbackPeer.h"

#include <gtest/gtest.h>

using namespace zlv;
using namespace zlv::test;

namespace {

using Clock = TLanController::Clock;

struct Engine {
    Engine() : smp(std::make_shared<TFlashModule>(0x8C)), ctl(smp, nullptr, 0x01020300) {}
    // Sends one request from party p; the reply's header and data.
    Packet ask(uint8_t type, uint8_t cmd, const Bytes& data, TLanParty p = {1, 1},
               Clock::time_point now = Clock::now()) {
        const Bytes req = makePacket(type, cmd, ++id, data);
        const auto out = ctl.Handle(req.data(), req.size(), p, false, now);
        return out.reply.empty() ? Packet{} : parsePacket(out.reply);
    }
    Packet op(std::initializer_list<uint8_t> head, TLanParty p = {1, 1}) {
        Bytes b(16, 0);
        std::copy(head.begin(), head.end(), b.begin());
        return ask(kMsgCommand, kCmdModule, b, p);
    }
    bool take(uint32_t subtype, TLanParty p = {1, 1}, Clock::time_point now = Clock::now()) {
        const Packet r =
            ask(kMsgCommand, kCmdTake, {uint8_t(subtype), 0, 0, 0, 0xE8, 3, 0, 0}, p, now);
        return r.cmd_type == kCmdTake && r.data.size() == 8 && r.data[0] == 1;
    }
    std::shared_ptr<TFlashModule> smp;
    TLanController ctl;
    uint32_t id = 100;
};

bool refused(const Packet& p) {
    return p.cmd_type == kCmdRefused;
}

} // namespace

TEST(LanController, AnswersVersionAndProbeToAnyone) {
    Engine e;
    const Packet v = e.ask(kMsgCommand, kCmdVersion, {});
    EXPECT_EQ(v.msg_id, e.id);
    EXPECT_EQ(v.data, (Bytes{0x00, 0x03, 0x02, 0x01}));
    EXPECT_FALSE(refused(e.op({opStopReadWrite})));
    // Module operations need the module taken first.
    EXPECT_TRUE(refused(e.op({opReadConfig})));
}

TEST(LanController, MalformedRequestsGetNoReply) {
    Engine e;
    Bytes good = makePacket(kMsgCommand, kCmdVersion, 5, {});
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes bad_crc = good;
    bad_crc[8] ^= 1;
    Bytes long_size = good;
    long_size[2] = 200;
    const Case cases[] = {{"short", Bytes(good.begin(), good.begin() + 8)},
                          {"checksum", bad_crc},
                          {"size beyond the datagram", long_size}};
    for (const Case& c : cases) {
        const auto out = e.ctl.Handle(c.bytes.data(), c.bytes.size(), {1, 1});
        EXPECT_FALSE(out.valid) << c.name;
        EXPECT_TRUE(out.reply.empty()) << c.name;
    }
}

TEST(LanController, TakeIsExclusiveAndLapses) {
    Engine e;
    e.ctl.SetHoldTimeout(std::chrono::milliseconds(1000));
    const auto t0 = Clock::now();
    ASSERT_TRUE(e.take(dstSMP, {1, 1}, t0));
    EXPECT_FALSE(e.take(dstSMP, {2, 2}, t0));
    EXPECT_TRUE(e.take(dstSMP, {1, 1}, t0)); // again by its holder
    EXPECT_TRUE(e.take(dstWMP, {2, 2}, t0)); // the other slot is free (and empty)
    const Packet cfg = e.op({opReadConfig}, {2, 2});
    EXPECT_EQ(cfg.data, (Bytes{0, 0, 0})); // no built-in module in this controller
    // A holder that stays silent loses its hold.
    EXPECT_TRUE(e.take(dstSMP, {2, 2}, t0 + std::chrono::milliseconds(1500)));
    // Release frees what the party holds.
    EXPECT_TRUE(e.take(0, {2, 2}));
    EXPECT_TRUE(e.take(dstSMP, {3, 3}));
    EXPECT_FALSE(e.ctl.Holder(dstWMP).has_value());
}

TEST(LanController, ModuleOperationsAreStrict) {
    Engine e;
    ASSERT_TRUE(e.take(dstSMP));
    EXPECT_EQ(e.op({opReadConfig}).data, (Bytes{1, 0, 0x8C}));
    // Reading before an address is set, and a zero-length read, are refused.
    EXPECT_TRUE(refused(e.ask(kMsgCommand, kCmdReadData, {16, 0, 0, 0})));
    ASSERT_FALSE(refused(e.op({opSetReadAddr, 0, 0, 0x00, 0x01, 0x00, 0}))); // page 0, offset 256
    EXPECT_TRUE(refused(e.ask(kMsgCommand, kCmdReadData, {0, 0, 0, 0})));
    // An offset beyond the page, a page beyond the module.
    EXPECT_TRUE(refused(e.op({opSetReadAddr, 0, 0, 0x00, 0x01, 0x08, 0})));
    EXPECT_TRUE(refused(e.op({opSetReadAddr, 0, 0, 0x04, 0x00, 0x00, 0})));
    // Writing: a page start only, a whole page only, within the module.
    EXPECT_TRUE(refused(e.op({opSetWriteAddr, 0, 0, 0, 0, 0, 10})));
    ASSERT_FALSE(refused(e.op({opSetWriteAddr, 0, 0, 0, 0, 0x01, 0x08}))); // 264
    EXPECT_TRUE(refused(e.ask(kMsgData, 0, Bytes(100, 1))));
    const Packet ack = e.ask(kMsgData, 0, Bytes(264, 0x33));
    EXPECT_FALSE(refused(ack));
    EXPECT_TRUE(ack.data.empty());
    EXPECT_EQ(e.smp->Contents().mid(264, 264), QByteArray(264, 0x33));
    // Erase: at least one block, all inside the module.
    EXPECT_TRUE(refused(e.op({opEraseBlocks, 0, 0, 0, 0, 0, 0})));
    EXPECT_TRUE(refused(e.op({opEraseBlocks, 0, 0, 0, 63, 0, 2})));
    EXPECT_FALSE(refused(e.op({opEraseBlocks, 0, 0, 0, 0, 0, 1})));
    EXPECT_EQ(e.smp->Contents().mid(264, 264), QByteArray(264, char(0xFF)));
    // Buffer size 1 … 1056; a page write larger than the buffer is refused.
    EXPECT_TRUE(refused(e.op({opSetBufferSize, 0, 0, 0x04, 0x21})));
    ASSERT_FALSE(refused(e.op({opSetBufferSize, 0, 0, 0x00, 0x80})));
    ASSERT_FALSE(refused(e.op({opSetWriteAddr, 0, 0, 0, 0, 0, 0})));
    EXPECT_TRUE(refused(e.ask(kMsgData, 0, Bytes(264, 1))));
    // A block of the wrong size and an unknown operation.
    EXPECT_TRUE(refused(e.ask(kMsgCommand, kCmdModule, Bytes(15, 0))));
    EXPECT_TRUE(refused(e.op({3})));
}

// One data reply carries at most 1052 bytes, and the read position moves by what was sent.
TEST(LanController, ReadsServeAtMost1052BytesAndMoveOn) {
    Engine e;
    QByteArray content(135168, 0);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 13 + i / 256);
    ASSERT_TRUE(e.smp->SetContents(0, content));
    ASSERT_TRUE(e.take(dstSMP));
    ASSERT_FALSE(refused(e.op({opSetReadAddr, 0, 0, 0, 0, 0, 0})));
    const Packet first = e.ask(kMsgCommand, kCmdReadData, {0x20, 0x04, 0, 0}); // 1056
    EXPECT_EQ(first.msg_type, kMsgData);
    ASSERT_EQ(first.data.size(), 1052u);
    const Packet second = e.ask(kMsgCommand, kCmdReadData, {4, 0, 0, 0});
    ASSERT_EQ(second.data.size(), 4u);
    Bytes got = first.data;
    got.insert(got.end(), second.data.begin(), second.data.end());
    EXPECT_EQ(got, Bytes(content.begin(), content.begin() + 1056));
}
