/*
 * A UDP peer on a loopback address, run from its own thread, that answers the LAN link's datagrams
 * through a handler the test supplies. UdpSocket binds the address, and the peer thread polls it
 * every 20 ms. Each datagram is recorded with its sender under a mutex, parsed by parsePacket and
 * given to the handler, and every reply the handler returns is sent back to that sender.
 * makePacket builds replies with the little-endian header that parsePacket reads. stop, also run
 * by the destructor, ends the loop and joins the thread.
 */
#pragma once
// A tiny UDP peer on a loopback address for the LAN link's tests: it answers each datagram it
// receives through a handler of the test, from its own thread.

#include "links/lan/LanPacket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zlv::test {

using Bytes = std::vector<uint8_t>;

// A UDP socket bound to addr:port (port 0: any free port).
class UdpSocket {
public:
    explicit UdpSocket(const std::string& addr, uint16_t port = 0) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
        // On a failed bind fd_ becomes -1, so ok() is false and port() stays 0; tests check ok()
        // first.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        // Reads back the port the system picked when port was 0.
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~UdpSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    uint16_t port() const { return port_; }

    void sendTo(const sockaddr_in& to, const Bytes& b) const {
        ::sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // One datagram, or false after timeout_ms.
    bool receive(Bytes& b, sockaddr_in& from, int timeout_ms) const {
        pollfd p{fd_, POLLIN, 0};
        // Zero means timeout and negative means error; both count as no datagram.
        if (::poll(&p, 1, timeout_ms) <= 0) return false;
        // 65536 bytes holds any UDP datagram.
        uint8_t buf[65536];
        socklen_t len = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return false;
        b.assign(buf, buf + n);
        return true;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// The header fields of a packet.
struct Packet {
    uint8_t msg_type = 0;
    uint8_t cmd_type = 0;
    uint16_t msg_size = 0;
    uint32_t msg_id = 0;
    uint32_t msg_crc = 0;
    Bytes data;
};

inline uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline Packet parsePacket(const Bytes& b) {
    Packet p;
    // A datagram shorter than the 12-byte header gives an all-zero packet with no data.
    if (b.size() < 12) return p;
    p.msg_type = b[0];
    p.cmd_type = b[1];
    p.msg_size = static_cast<uint16_t>(b[2] | b[3] << 8);
    p.msg_id = le32(&b[4]);
    p.msg_crc = le32(&b[8]);
    // Data is taken only when msg_size covers the header and fits in what arrived. For example, a
    // 64-byte padded datagram with msg_size 20 gives 8 data bytes and drops the padding.
    if (p.msg_size >= 12 && p.msg_size <= b.size())
        p.data.assign(b.begin() + 12, b.begin() + p.msg_size);
    return p;
}

// A packet with a correct checksum (or crc_override when set).
inline Bytes makePacket(uint8_t msg_type, uint8_t cmd_type, uint32_t id, const Bytes& data,
                        const uint32_t* crc_override = nullptr) {
    Bytes b(12 + data.size());
    b[0] = msg_type;
    b[1] = cmd_type;
    // msg_size is header plus data before padding, for example 12 + 8 = 20. It is cut to 16 bits.
    b[2] = static_cast<uint8_t>(b.size());
    b[3] = static_cast<uint8_t>(b.size() >> 8);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<uint8_t>(id >> (8 * i));
    std::copy(data.begin(), data.end(), b.begin() + 12);
    // The checksum runs over the unpadded bytes while its own field is still zero from
    // construction.
    const uint32_t crc = crc_override ? *crc_override : calc_crc(b.data(), int(b.size()));
    for (int i = 0; i < 4; ++i)
        b[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
    // Padding to 64 zero bytes leaves msg_size at the unpadded length.
    if (b.size() < 64) b.resize(64, 0);
    return b;
}

// Answers every datagram with what the handler returns; records each request.
class LoopbackPeer {
public:
    using Handler = std::function<std::vector<Bytes>(const Packet& request, int index,
                                                     const sockaddr_in& from)>;

    explicit LoopbackPeer(const std::string& addr = "127.0.0.1") : sock_(addr) {}
    ~LoopbackPeer() { stop(); }

    bool ok() const { return sock_.ok(); }
    uint16_t port() const { return sock_.port(); }

    void start(Handler h) {
        handler_ = std::move(h);
        running_ = true;
        // handler_ and running_ are set before the thread starts, so the loop sees both.
        thread_ = std::thread([this] { loop(); });
    }
    void stop() {
        running_ = false;
        // The loop notices the flag within one 20 ms poll, so the join waits at most about that
        // long plus a handler call.
        if (thread_.joinable()) thread_.join();
    }
    std::vector<Bytes> requests() {
        std::lock_guard l(m_);
        return requests_;
    }
    // Where the link's socket sends from (known after its first datagram).
    sockaddr_in client() {
        std::lock_guard l(m_);
        return client_;
    }

private:
    void loop() {
        int index = 0;
        while (running_) {
            Bytes b;
            sockaddr_in from{};
            // The short timeout is what lets the loop check running_ regularly.
            if (!sock_.receive(b, from, 20)) continue;
            {
                std::lock_guard l(m_);
                requests_.push_back(b);
                // Each datagram overwrites client_, so it holds the latest sender.
                client_ = from;
            }
            // The handler runs on the peer thread outside the lock; index counts received
            // datagrams from 0.
            for (const Bytes& reply : handler_(parsePacket(b), index, from))
                sock_.sendTo(from, reply);
            ++index;
        }
    }

    UdpSocket sock_;
    Handler handler_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::mutex m_;
    std::vector<Bytes> requests_;
    sockaddr_in client_{};
};

} // namespace zlv::test
