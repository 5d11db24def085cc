// Any datagrams as the controller's replies to the LAN packet layer, over a real loopback socket
// pair: the replies are queued on the link's socket before each exchange runs, so nothing waits.
// Input: the exchange to run and its lengths, then datagrams, each a flag byte and a chunk. Flag
// bit 0 puts the exchange's own sequence number (plus bits 1-2) into the chunk's header and bit 3
// fills in its checksum, so the fuzzer reaches past the id and checksum checks.

#include "FuzzAssert.h"
#include "FuzzInput.h"
#include "links/lan/LanPacket.h"
#include "links/lan/LanUnit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// The controller's end: a socket on 127.0.0.1 that the link connects to, and the link's own
// address learnt from its first datagram.
struct Peer {
    int fd = -1;
    sockaddr_in link{};

    Peer() {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FUZZ_CHECK(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        FUZZ_CHECK(zlv::open_lan("127.0.0.1", ntohs(a.sin_port)));
        const uint8_t hello[4] = {};
        FUZZ_CHECK(zlv::UDP_write(hello, sizeof hello));
        uint8_t buf[128];
        len = sizeof link;
        FUZZ_CHECK(::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&link), &len) >
                   0);
    }
    void send(const QByteArray& d) const {
        ::sendto(fd, d.constData(), static_cast<size_t>(d.size()), 0,
                 reinterpret_cast<const sockaddr*>(&link), sizeof link);
    }
    // Throws away the requests the link sent.
    void drain() const {
        uint8_t buf[2048];
        while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }
};

void putLE32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Peer peer;
    FuzzInput in(data, size);
    const uint8_t exchange = in.u8() % 5;
    const uint32_t reply_length = in.u16() % 1200;
    const uint32_t base = zlv::lan_sequence();

    for (int n = 0; n < 80 && !in.empty(); ++n) {
        const uint8_t flags = in.u8();
        QByteArray d = in.chunk().left(zlv::kLanBufferSize);
        if ((flags & 1) && d.size() >= zlv::kMsgHeaderSize)
            putLE32(d, 4, base + ((flags >> 1) & 3));
        if ((flags & 8) && d.size() >= zlv::kMsgHeaderSize) {
            const int msg = std::min<int>(d.size(), uint8_t(d[2]) | (uint8_t(d[3]) << 8));
            putLE32(d, 8, 0);
            if (msg >= zlv::kMsgHeaderSize)
                putLE32(d, 8, zlv::calc_crc(reinterpret_cast<const uint8_t*>(d.constData()), msg));
        }
        peer.send(d);
    }

    // The reply buffer has exactly the length asked for: a copy past it is a sanitizer finding.
    std::vector<uint8_t> reply(reply_length);
    uint8_t* buf = reply.empty() ? nullptr : reply.data();
    const zlv::TComand cmd = zlv::MakeComand(zlv::opReadConfig);
    uint32_t id = 0;
    int resends = 0;
    switch (exchange) {
    case 0:
        zlv::comm_cmd(zlv::kCmdModule, cmd.data(), cmd.size(), buf, reply_length, 0);
        break;
    case 1:
        zlv::comm_get_data(zlv::kCmdReadData, cmd.data(), cmd.size(), buf, reply_length, 0, [&] {
            ++resends;
            return true;
        });
        FUZZ_CHECK(resends <= zlv::kGetDataResends);
        break;
    case 2:
        zlv::comm_set_data(buf, reply_length > 1056 ? 1056 : reply_length, 0);
        break;
    case 3:
        zlv::read_cmd(buf, reply_length, 0, id);
        break;
    case 4:
        zlv::read_data(buf, reply_length, 0, id);
        break;
    }

    // Nothing left over for the next input.
    uint8_t sink[64];
    while (zlv::UDP_read(sink, sizeof sink, 0)) {
    }
    peer.drain();
    return 0;
}
