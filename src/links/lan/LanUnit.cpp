/*
 * Holds the one process-wide UDP socket of the LAN link and moves whole datagrams through it.
 * open_lan closes any earlier socket, parses the address, creates and connects a datagram socket,
 * and only then stores descriptor and peer in the shared LanSocket. UDP_write copies into the
 * shared send buffer, pads short datagrams and sends. UDP_read polls until a fixed deadline and
 * keeps the first datagram from the stored peer. Every entry point takes the recursive lan_mutex,
 * so the packet layer can hold it across a whole exchange while these calls lock it again.
 */
#include "links/lan/LanUnit.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zlv {

namespace {

// Process-wide state of the one socket, as every LAN link object shares it.
struct LanSocket {
    // -1 means no socket; lan_is_open, UDP_write and UDP_read all test it first.
    int fd = -1;
    sockaddr_in peer{};
    // Both buffers are shared by every caller, so they are touched only while lan_mutex is held.
    uint8_t send_buf[kLanBufferSize];
    uint8_t recv_buf[kLanBufferSize];
    QString last_error;
};

LanSocket& lan() {
    static LanSocket s;
    return s;
}

void setError(const QString& text) {
    lan().last_error = text;
}

QString connectError(int code) {
    return QStringLiteral("Socket connect error %1.").arg(code);
}

// A sender counts as the peer only with a full IPv4 address whose port and address equal the
// stored ones, both compared in network byte order.
bool fromPeer(const sockaddr_in& from, socklen_t len) {
    const sockaddr_in& peer = lan().peer;
    return len >= static_cast<socklen_t>(sizeof(sockaddr_in)) && from.sin_family == AF_INET &&
           from.sin_port == peer.sin_port && from.sin_addr.s_addr == peer.sin_addr.s_addr;
}

} // namespace

// Recursive because comm_cmd holds it while write_cmd and UDP_write lock it again on the same
// thread.
std::recursive_mutex& lan_mutex() {
    static std::recursive_mutex m;
    return m;
}

bool open_lan(const std::string& ip, uint16_t port) {
    std::lock_guard lock(lan_mutex());
    close_lan();
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    // inet_pton returns 1 only for valid dotted IPv4 text, so 0 and -1 both fail here, reported
    // with EINVAL's number.
    if (inet_pton(AF_INET, ip.c_str(), &peer.sin_addr) != 1) {
        setError(QStringLiteral("Socket connect error %1.").arg(EINVAL));
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setError(QStringLiteral("Socket create failed."));
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        setError(connectError(errno));
        ::close(fd);
        return false;
    }
    // Stored only after every step succeeded; since close_lan ran first, a failed open leaves the
    // layer closed.
    lan().fd = fd;
    lan().peer = peer;
    return true;
}

void close_lan() {
    std::lock_guard lock(lan_mutex());
    if (lan().fd < 0) return;
    ::shutdown(lan().fd, SHUT_RDWR);
    ::close(lan().fd);
    lan().fd = -1;
}

bool lan_is_open() {
    std::lock_guard lock(lan_mutex());
    return lan().fd >= 0;
}

QString lan_last_error() {
    std::lock_guard lock(lan_mutex());
    return lan().last_error;
}

bool UDP_write(const uint8_t* buf, int length) {
    std::lock_guard lock(lan_mutex());
    LanSocket& s = lan();
    if (s.fd < 0 || length < 0 || length > kLanBufferSize) return false;
    if (length > 0) std::memcpy(s.send_buf, buf, static_cast<size_t>(length));
    // Example: a bare 12-byte header goes out as 64 bytes, with bytes 12 to 63 zeroed.
    const int total = length < kLanMinDatagram ? kLanMinDatagram : length;
    // Padding carries no meaning; zeros keep what goes out free of stale buffer content.
    if (total > length) std::memset(s.send_buf + length, 0, static_cast<size_t>(total - length));
    for (;;) {
        const ssize_t sent = ::send(s.fd, s.send_buf, static_cast<size_t>(total), MSG_NOSIGNAL);
        // A shorter count still fails, reported as EMSGSIZE.
        if (sent == total) return true;
        if (sent < 0 && errno == EINTR) continue;
        setError(connectError(sent < 0 ? errno : EMSGSIZE));
        return false;
    }
}

bool UDP_read(uint8_t* buf, int length, int timeout_ms) {
    int received = 0;
    return UDP_read(buf, length, timeout_ms, received);
}

bool UDP_read(uint8_t* buf, int length, int timeout_ms, int& received) {
    std::lock_guard lock(lan_mutex());
    LanSocket& s = lan();
    received = 0;
    if (s.fd < 0 || length < 0) return false;
    using Clock = std::chrono::steady_clock;
    // A negative time-out becomes 0: one poll that does not wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        // Recomputed on each pass, so skipped datagrams and interruptions do not stretch the total
        // wait: with 100 ms and a foreign datagram at 30 ms, the next poll waits about 70 ms.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{s.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0 && errno == EINTR) continue;
        // ready == 0 is the time-out.
        if (ready <= 0) return false;
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        const ssize_t n = ::recvfrom(s.fd, s.recv_buf, sizeof s.recv_buf, 0,
                                     reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A connected socket already filters by sender; the check makes it independent of that
        // and of datagrams queued before the connect.
        if (!fromPeer(from, from_len)) continue;
        // The full datagram length, not the copied part, so a caller can tell a datagram longer
        // than its buffer.
        received = static_cast<int>(n);
        const int copy = received < length ? received : length;
        if (copy > 0) std::memcpy(buf, s.recv_buf, static_cast<size_t>(copy));
        return true;
    }
}

} // namespace zlv
