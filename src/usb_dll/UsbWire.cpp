/*
 * Implements the framed request and reply protocol over a Unix stream socket, plus the checks that
 * the socket and its peer belong to this user. encodeRequest and encodeReply build frames, and
 * replyCheck gives the CRC both sides compare. transact sends one request with sendAll, then reads
 * the fixed reply header and the payload with recvAll, all under one Deadline and an optional wake
 * descriptor. Both helpers rest on moveAll and waitFor, which poll before each non-blocking send
 * or receive. listening combines ownSocket, connectUnix and peerTrusted into the presence test
 * that the hot-plug watcher uses.
 */
#include "usb_dll/UsbWire.h"

#include "platform/ByteOrder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zlv::usbwire {

std::string socketPath() {
    // Empty variables count as unset and fall through to the next choice.
    if (const char* env = std::getenv(kSocketEnv); env && *env) return env;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
        return std::string(run) + "/zelvane-usb.sock";
    // The uid in the name gives each user a separate path in the shared directory.
    return "/tmp/zelvane-usb-" + std::to_string(getuid()) + ".sock";
}

QByteArray encodeRequest(uint8_t op, const QByteArray& payload) {
    QByteArray out;
    out.reserve(kRequestHeader + payload.size());
    out.append(static_cast<char>(op));
    putLE32(out, static_cast<uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

QByteArray encodeReply(uint8_t op, uint8_t status, const QByteArray& payload) {
    QByteArray out;
    out.reserve(kReplyHeader + payload.size());
    // The reply's op is the request's op with the high bit set: 0x07 comes back as 0x87.
    out.append(static_cast<char>(op | kReplyBit));
    out.append(static_cast<char>(status));
    putLE32(out, static_cast<uint32_t>(payload.size()));
    // The check covers the status and the payload, not the op or the length field.
    putLE16(out, replyCheck(status, payload));
    out.append(payload);
    return out;
}

uint16_t replyCheck(uint8_t status, const QByteArray& payload) {
    QByteArray covered;
    covered.reserve(1 + payload.size());
    covered.append(static_cast<char>(status));
    covered.append(payload);
    return qChecksum(QByteArrayView(covered), Qt::ChecksumIso3309);
}

int Deadline::remainingMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        at - std::chrono::steady_clock::now());
    // Clamped at 0 because a negative timeout makes poll wait without end; a passed deadline now
    // gives one immediate poll.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

namespace {

// Waits until fd is ready for events; false on time-out, error or a readable wake descriptor.
bool waitFor(int fd, short events, Deadline dl, int wake_fd) {
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
        // Without a wake descriptor only the socket is polled, and the second entry is ignored.
        const int n = poll(fds, wake_fd >= 0 ? 2 : 1, dl.remainingMs());
        // A signal retries with the time left recomputed from the same deadline.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A readable wake descriptor wins even when the socket is ready too.
        if (wake_fd >= 0 && (fds[1].revents & POLLIN)) return false;
        return true;
    }
}

// Moves len bytes with io (one send or receive of at most the bytes left), waiting for events
// before each; false on time-out, abort, error or the other end gone.
template <typename Byte, typename Io>
bool moveAll(int fd, short events, Byte* data, size_t len, Deadline dl, int wake_fd, Io io) {
    while (len > 0) {
        if (!waitFor(fd, events, dl, wake_fd)) return false;
        const ssize_t n = io(data, len);
        if (n == 0) return false; // the programmer went away
        if (n < 0) {
            // Readiness from poll does not guarantee the call succeeds; on a retry the loop waits
            // again under the same deadline.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool sendAll(int fd, const uint8_t* data, size_t len, Deadline dl, int wake_fd) {
    return moveAll(fd, POLLOUT, data, len, dl, wake_fd, [fd](const uint8_t* p, size_t n) {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE. MSG_DONTWAIT keeps
        // a send from blocking past the deadline.
        return ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    });
}

bool recvAll(int fd, uint8_t* data, size_t len, Deadline dl, int wake_fd) {
    return moveAll(fd, POLLIN, data, len, dl, wake_fd,
                   [fd](uint8_t* p, size_t n) { return ::recv(fd, p, n, MSG_DONTWAIT); });
}

bool transact(int fd, uint8_t op, const QByteArray& payload, Reply& reply, Deadline dl,
              int wake_fd) {
    // An over-long payload is refused before any byte is sent, so the stream stays in step.
    if (fd < 0 || static_cast<uint64_t>(payload.size()) > kMaxPayload) return false;
    const QByteArray frame = encodeRequest(op, payload);
    if (!sendAll(fd, reinterpret_cast<const uint8_t*>(frame.constData()),
                 static_cast<size_t>(frame.size()), dl, wake_fd))
        return false;
    uint8_t head[kReplyHeader];
    if (!recvAll(fd, head, sizeof head, dl, wake_fd)) return false;
    // Header layout: op at 0, status at 1, length at 2 to 5, check at 6 and 7.
    const uint32_t len = getLE32(head + 2);
    // A wrong op or length leaves the payload unread, so the stream is out of step; usb_dll's
    // Connection drops the link on any false result.
    if (head[0] != (op | kReplyBit) || len > kMaxPayload) return false;
    reply.op = op;
    reply.status = head[1];
    reply.payload.resize(static_cast<qsizetype>(len));
    if (!recvAll(fd, reinterpret_cast<uint8_t*>(reply.payload.data()), len, dl, wake_fd))
        return false;
    if (getLE16(head + 6) == replyCheck(reply.status, reply.payload)) return true;
    // Damaged on the way: nothing of it may reach a caller that forgets the result.
    reply.status = stRefused;
    reply.payload.clear();
    return false;
}

bool ownSocket(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link to a socket fails S_ISSOCK.
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

int connectUnix(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that the zeroed address already holds.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool peerTrusted(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    // A root peer is accepted as well as this user's own processes.
    return cred.uid == ::geteuid() || cred.uid == 0;
}

bool listening(const std::string& path) {
    // The same trust as the driver's: a link to a socket, or another user's socket, is not ours
    // to report present (the driver would refuse it anyway).
    if (!ownSocket(path)) return false;
    const int fd = connectUnix(path);
    if (fd < 0) return false;
    const bool trusted = peerTrusted(fd);
    ::close(fd);
    return trusted;
}

} // namespace zlv::usbwire
