// The socket and packet layers of the LAN link against a scripted UDP peer on loopback.

#include "links/lan/LanPacket.h"
#include "links/lan/LanUnit.h"
#include "support/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace zlv;
using namespace zlv::test;

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds elapsed on the steady clock since t; the tests use it to bound how long a
// call blocked.
long msSince(Clock::time_point t) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Each test scripts a fresh loopback peer and opens the LAN link to its port. TearDown closes the
// link first and then stops the peer's thread.
class LanPacketTest : public ::testing::Test {
protected:
    void TearDown() override {
        close_lan();
        peer.stop();
    }
    // Checks that the peer has a socket, starts it with the handler, and only then opens the link
    // to the port the peer reports.
    void connectTo(LoopbackPeer::Handler h) {
        ASSERT_TRUE(peer.ok());
        peer.start(std::move(h));
        ASSERT_TRUE(open_lan("127.0.0.1", peer.port()));
    }
    LoopbackPeer peer;
};

// Builds a reply that echoes the request's msg_id, which is how the link matches a reply to its
// request. By default it is a command reply with command byte 0.
Bytes reply(const Packet& req, const Bytes& data, uint8_t cmd = 0, uint8_t type = kMsgCommand) {
    return makePacket(type, cmd, req.msg_id, data);
}

} // namespace

// Pins the sum that the link writes into every packet: each byte is added after the running value
// is rotated left by one bit.
TEST(LanCrc, KnownSums) {
    struct Case {
        const char* bytes;
        uint32_t sum;
    };
    // "abc" traced through that rule: 0x61, then 0xC2+0x62=0x124, then 0x248+0x63=0x2AB.
    const Case cases[] = {{"", 0}, {"abc", 0x2AB}, {"a", 0x61}};
    for (const Case& c : cases) {
        const auto* p = reinterpret_cast<const uint8_t*>(c.bytes);
        EXPECT_EQ(calc_crc(p, int(std::strlen(c.bytes))), c.sum) << c.bytes;
    }
    // The rotation carries the top bit round to bit 0.
    const uint8_t ff[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The expected value is built with the rotate-and-add rule itself, so the set top bits must
    // carry round for the sums to match.
    uint32_t expect = 0;
    for (uint8_t b : ff)
        expect = ((expect << 1) | (expect >> 31)) + b;
    EXPECT_EQ(calc_crc(ff, 5), expect);
}

TEST_F(LanPacketTest, CommandBlockTravelsInA64ByteDatagram) {
    connectTo([](const Packet& req, int, const sockaddr_in&) {
        return std::vector<Bytes>{reply(req, {1, 2, 3})};
    });
    // The sequence must advance by one per exchange, and the request must carry the value it had
    // before.
    const uint32_t id = lan_sequence();
    const TComand block = MakeComand(opSetWriteAddr, {0x00, 0x01, 0x02, 0x03});
    uint8_t answer[3] = {};
    ASSERT_TRUE(comm_cmd(kCmdModule, block.data(), kComandSize, answer, 3, 500));
    EXPECT_EQ(answer[0], 1);
    EXPECT_EQ(answer[2], 3);
    EXPECT_EQ(lan_sequence(), id + 1);

    const Bytes sent = peer.requests().at(0);
    ASSERT_EQ(sent.size(), 64u);
    const Packet p = parsePacket(sent);
    EXPECT_EQ(p.msg_type, kMsgCommand);
    EXPECT_EQ(p.cmd_type, kCmdModule);
    // msg_size counts the 12-byte header plus the 16-byte command block. The rest of the 64-byte
    // datagram is padding.
    EXPECT_EQ(p.msg_size, 28);
    EXPECT_EQ(p.msg_id, id);
    // The sum covers the first msg_size bytes, with the checksum field itself (bytes 8 to 11)
    // taken as zero.
    Bytes zeroed(sent.begin(), sent.begin() + 28);
    std::fill(zeroed.begin() + 8, zeroed.begin() + 12, 0);
    EXPECT_EQ(p.msg_crc, calc_crc(zeroed.data(), 28));
    EXPECT_EQ(p.data, Bytes(block.begin(), block.end()));
    // Every padding byte after msg_size must be zero.
    for (size_t i = 28; i < 64; ++i)
        EXPECT_EQ(sent[i], 0) << i;
}

// A data packet is a 12-byte header and the raw page, so a 1056-byte page goes out as a 1068-byte
// datagram.
TEST_F(LanPacketTest, DataPacketCarriesAPageAndIsAcknowledged) {
    connectTo([](const Packet& req, int, const sockaddr_in&) {
        return std::vector<Bytes>{reply(req, {})};
    });
    // Bytes i*7 wrap every 256, so a shifted or truncated copy of the page would not compare
    // equal.
    Bytes page(1056);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = uint8_t(i * 7);
    ASSERT_TRUE(comm_set_data(page.data(), uint32_t(page.size()), 500));
    const Bytes sent = peer.requests().at(0);
    ASSERT_EQ(sent.size(), 1068u);
    const Packet p = parsePacket(sent);
    EXPECT_EQ(p.msg_type, kMsgData);
    EXPECT_EQ(p.cmd_type, 0);
    EXPECT_EQ(p.data, page);
    // Nothing larger than one page of the largest module goes out.
    Bytes big(1057);
    // One byte over the 1056 limit is refused.
    EXPECT_FALSE(comm_set_data(big.data(), uint32_t(big.size()), 100));
}

// With the socket closed, sends and reads fail. A failed send does not use up a sequence number,
// so the id stays where it was.
TEST_F(LanPacketTest, FailedSendKeepsTheSequenceAndClosedSocketRefusesIo) {
    close_lan();
    const uint32_t id = lan_sequence();
    const uint8_t b[4] = {};
    EXPECT_FALSE(write_cmd(kCmdVersion, nullptr, 0));
    EXPECT_FALSE(UDP_write(b, 4));
    uint8_t r[4];
    EXPECT_FALSE(UDP_read(r, 4, 10));
    EXPECT_EQ(lan_sequence(), id);
    // The octet 300 is out of range, so the address does not parse and the link stays closed.
    EXPECT_FALSE(open_lan("300.1.2.3", 30000));
    EXPECT_FALSE(lan_is_open());
}

// Which replies the exchange takes: each case scripts the peer's answer to one command.
TEST_F(LanPacketTest, ReplyAcceptance) {
    struct Case {
        const char* name;
        std::function<std::vector<Bytes>(const Packet&)> answer;
        bool accepted;
    };
    // Passed to makePacket to override the checksum field. A zero field is taken as unfilled and
    // accepted, while a wrong nonzero field is rejected.
    const uint32_t zero = 0, wrong = 0x12345678;
    const std::vector<Case> cases = {
        {"good",
         [](const Packet& q) {
             return std::vector<Bytes>{reply(q, {9, 8, 7, 6})};
         },
         true},
        {"checksum field left 0",
         [&](const Packet& q) {
             return std::vector<Bytes>{makePacket(kMsgCommand, 0, q.msg_id, {9, 8, 7, 6}, &zero)};
         },
         true},
        {"checksum field wrong",
         [&](const Packet& q) {
             return std::vector<Bytes>{makePacket(kMsgCommand, 0, q.msg_id, {9, 8, 7, 6}, &wrong)};
         },
         false},
        {"refused", [](const Packet& q) { return std::vector<Bytes>{reply(q, {}, kCmdRefused)}; },
         false},
        {"stale then good",
         [](const Packet& q) {
             // Two replies with earlier ids, one of them a refusal, arrive first. Both are skipped
             // as stale, and the refusal does not end the exchange.
             return std::vector<Bytes>{makePacket(kMsgCommand, 0, q.msg_id - 1, {1, 1, 1, 1}),
                                       makePacket(kMsgCommand, kCmdRefused, q.msg_id - 2, {}),
                                       reply(q, {9, 8, 7, 6})};
         },
         true},
        {"size beyond the datagram",
         [](const Packet& q) {
             // The header claims 60 data bytes, but only 40 bytes of datagram arrive.
             Bytes b = makePacket(kMsgCommand, 0, q.msg_id, Bytes(60, 1));
             b.resize(40);
             return std::vector<Bytes>{b};
         },
         false},
        {"size below the header",
         [](const Packet& q) {
             Bytes b = reply(q, {9, 8, 7, 6});
             // Bytes 2 and 3 carry the size field. A size of 8 claims less than the 12-byte
             // header.
             b[2] = 8;
             b[3] = 0;
             return std::vector<Bytes>{b};
         },
         false},
        {"datagram shorter than a header",
         [](const Packet& q) {
             Bytes b = reply(q, {});
             // Only 8 bytes arrive, fewer than a whole header.
             b.resize(8);
             return std::vector<Bytes>{b};
         },
         false},
        {"all zero", [](const Packet&) { return std::vector<Bytes>{Bytes(64, 0)}; }, false},
    };
    // The peer's thread reads which case is current while the test thread advances it, hence the
    // atomic.
    std::atomic<size_t> current{0};
    connectTo([&](const Packet& q, int, const sockaddr_in&) {
        // Once the cases are exhausted, the peer stays silent.
        const size_t c = current;
        return c < cases.size() ? cases[c].answer(q) : std::vector<Bytes>{};
    });
    for (const Case& c : cases) {
        uint8_t out[4] = {};
        // Rejected replies end the exchange at once; the time-out only bounds a lost one.
        const bool ok = comm_cmd(kCmdVersion, nullptr, 0, out, 4, 1000);
        EXPECT_EQ(ok, c.accepted) << c.name;
        if (ok) {
            EXPECT_EQ(out[0], 9) << c.name;
        }
        ++current;
    }
    peer.stop(); // before the cases it answers from go
}

// The flood of replies with wrong ids is longer than kMaxStaleReplies, so the link gives up before
// it reaches the matching reply at the end.
TEST_F(LanPacketTest, EndlessStaleRepliesEndTheExchange) {
    connectTo([](const Packet& q, int, const sockaddr_in&) {
        std::vector<Bytes> flood;
        for (int i = 0; i < kMaxStaleReplies + 8; ++i)
            flood.push_back(makePacket(kMsgCommand, 0, q.msg_id + 1000 + i, {}));
        flood.push_back(reply(q, {}));
        return flood;
    });
    EXPECT_FALSE(comm_cmd(kCmdVersion, nullptr, 0, nullptr, 0, 200));
}

// A zero-length read fails at once. A data request expecting zero answer bytes succeeds without
// sending anything, and both calls return well inside their 1000 ms time-out.
TEST_F(LanPacketTest, ZeroLengthsNeitherWaitNorSend) {
    connectTo([](const Packet&, int, const sockaddr_in&) { return std::vector<Bytes>{}; });
    uint8_t buf[8];
    uint32_t id = 0;
    const auto t = Clock::now();
    EXPECT_FALSE(read_data(buf, 0, 1000, id));
    EXPECT_TRUE(comm_get_data(kCmdReadData, buf, 4, buf, 0, 1000));
    EXPECT_LT(msSince(t), 200);
    // This pause gives any stray datagram time to reach the peer before the check that nothing was
    // sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(LanPacketTest, DataRequestOf1056BytesFills1052) {
    connectTo([](const Packet& q, int, const sockaddr_in&) {
        // The first four data bytes of the request are the byte count wanted, little-endian. The
        // peer serves at most 1052 of them.
        const uint32_t want = le32(q.data.data());
        Bytes d(std::min<uint32_t>(want, 1052));
        for (size_t i = 0; i < d.size(); ++i)
            d[i] = uint8_t(i);
        return std::vector<Bytes>{makePacket(kMsgData, kCmdReadData, q.msg_id, d)};
    });
    Bytes buf(1056, 0xEE);
    // 0x0420 little-endian asks for 1056 bytes, and the peer answers with 1052.
    const uint8_t want[4] = {0x20, 0x04, 0, 0};
    ASSERT_TRUE(comm_get_data(kCmdReadData, want, 4, buf.data(), 1056, 500));
    for (int i = 0; i < 1052; ++i)
        ASSERT_EQ(buf[i], uint8_t(i)) << i;
    // The last four bytes keep their 0xEE fill, so only the bytes the reply carried were written.
    for (int i = 1052; i < 1056; ++i)
        EXPECT_EQ(buf[i], 0xEE) << i;
}

// A lost, refused or short data reply sends the command again, after before_resend.
TEST_F(LanPacketTest, GetDataResendsAfterFailedReads) {
    struct Case {
        const char* name;
        std::function<Bytes(const Packet&)> first;
    };
    const std::vector<Case> cases = {
        {"lost", [](const Packet&) { return Bytes{}; }},
        {"refused",
         [](const Packet& q) { return makePacket(kMsgCommand, kCmdRefused, q.msg_id, {}); }},
        {"short",
         [](const Packet& q) {
             return makePacket(kMsgData, kCmdReadData, q.msg_id, Bytes(10, 5));
         }},
    };
    std::atomic<size_t> current{0};
    std::atomic<int> seen{0};
    connectTo([&](const Packet& q, int, const sockaddr_in&) {
        // Only the first request of each case gets the faulty answer. Every later one gets 16
        // bytes of 0x42.
        if (seen++ == 0) {
            Bytes b = cases[current].first(q);
            return b.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{b};
        }
        return std::vector<Bytes>{makePacket(kMsgData, kCmdReadData, q.msg_id, Bytes(16, 0x42))};
    });
    for (current = 0; current < cases.size(); ++current) {
        seen = 0;
        int rewinds = 0;
        Bytes buf(16, 0);
        const uint8_t want[4] = {16, 0, 0, 0};
        // The callback runs before each resend and counts them. Returning true lets the resend go
        // ahead, and exactly one is expected per case.
        ASSERT_TRUE(comm_get_data(kCmdReadData, want, 4, buf.data(), 16, 100, [&] {
            ++rewinds;
            return true;
        })) << cases[current].name;
        EXPECT_EQ(rewinds, 1) << cases[current].name;
        EXPECT_EQ(buf, Bytes(16, 0x42)) << cases[current].name;
    }
    peer.stop(); // before the cases it answers from go
}

// A peer that never answers makes the read give up after kGetDataResends resends, well inside two
// seconds at a 50 ms wait.
TEST_F(LanPacketTest, SilentDeviceEndsGetDataAfterBoundedResends) {
    connectTo([](const Packet&, int, const sockaddr_in&) { return std::vector<Bytes>{}; });
    uint8_t buf[16];
    const uint8_t want[4] = {16, 0, 0, 0};
    const auto t = Clock::now();
    EXPECT_FALSE(comm_get_data(kCmdReadData, want, 4, buf, 16, 50));
    EXPECT_LT(msSince(t), 2000);
    // This pause lets the last resend reach the peer before the requests are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(peer.requests().size(), size_t(kGetDataResends + 1));
}

// Replies forged by other loopback senders, even with the right id and first in line, are
// dropped; the controller's own reply is the one delivered.
TEST_F(LanPacketTest, RepliesFromOtherSendersAreIgnored) {
    // Two extra senders: one bound to another loopback address, one to the same address as the
    // peer but through a separate socket.
    UdpSocket other_addr("127.0.0.2");
    UdpSocket other_port("127.0.0.1");
    ASSERT_TRUE(other_addr.ok());
    ASSERT_TRUE(other_port.ok());
    connectTo([&](const Packet& q, int, const sockaddr_in& from) {
        // The forged reply carries the right id and goes to the link's own address. The 20 ms
        // pause makes both forgeries arrive before the genuine reply.
        const Bytes forged = makePacket(kMsgCommand, 0, q.msg_id, {0xBA, 0xD0, 0xBA, 0xD0});
        other_addr.sendTo(from, forged);
        other_port.sendTo(from, forged);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::vector<Bytes>{reply(q, {1, 2, 3, 4})};
    });
    uint8_t out[4] = {};
    ASSERT_TRUE(comm_cmd(kCmdVersion, nullptr, 0, out, 4, 500));
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 3, 4}));
    // Forged replies alone never complete an exchange.
    peer.stop();
    // This time only forgeries answer, so the exchange fails within its 100 ms wait.
    peer.start([&](const Packet& q, int, const sockaddr_in& from) {
        other_addr.sendTo(from, makePacket(kMsgCommand, 0, q.msg_id, {}));
        return std::vector<Bytes>{};
    });
    EXPECT_FALSE(comm_cmd(kCmdVersion, nullptr, 0, out, 4, 100));
    peer.stop(); // before the sockets it sends from go
}
