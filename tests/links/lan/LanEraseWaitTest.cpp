// How long the LAN link waits for the reply to an erase: 250 ms and 20 ms more per block, so a
// controller erasing many blocks is not taken for a lost one, and one that never answers is
// given up on once the resends' patience (a few such waits) is spent. The peer holds back only
// the reply to the first erase request and ignores the resent ones; the margins are hundreds of
// milliseconds either way.

#include "links/lan/LANDeviceUnit.h"
#include "support/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace zlv;
using namespace zlv::test;

namespace {

class EraseLink : public TLANDeviceClass {
public:
    using TLANDeviceClass::FEraseBlocks;
    using TLANDeviceClass::TLANDeviceClass;
};

} // namespace

TEST(LanEraseWait, GrowsWithTheBlockCount) {
    struct Case {
        int count;
        int reply_after_ms;
        bool ok;
    };
    const Case cases[] = {
        {60, 700, true},   // waits 1450 ms: a late reply is still taken
        {1, 2000, false},  // waits 270 ms a try, about 1.1 s in all: given up before the reply
        {200, 1800, true}, // waits 4250 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.count << " blocks, reply after " << c.reply_after_ms << " ms");
        LoopbackPeer peer;
        ASSERT_TRUE(peer.ok());
        int erase_requests = 0;
        peer.start([&](const Packet& q, int, const sockaddr_in&) {
            Bytes data;
            if (q.cmd_type == kCmdVersion) data = {0x00, 0x03, 0x02, 0x01};
            if (q.cmd_type == kCmdTake) data = {1, 0, 0, 0, 0, 0, 0, 0};
            if (q.cmd_type == kCmdModule && q.data.at(0) == opReadConfig) data = {1, 0, 0x9C};
            if (q.cmd_type == kCmdModule && q.data.at(0) == opEraseBlocks) {
                if (++erase_requests > 1) return std::vector<Bytes>{};
                std::this_thread::sleep_for(std::chrono::milliseconds(c.reply_after_ms));
            }
            return std::vector<Bytes>{makePacket(kMsgCommand, q.cmd_type, q.msg_id, data)};
        });
        auto link = MakeDevice<EraseLink>("127.0.0.1", peer.port());
        ASSERT_TRUE(link->DeviceOpen());
        EXPECT_EQ(link->FEraseBlocks(3, c.count), c.ok);
        link->DeviceClose();
        peer.stop();
    }
}
