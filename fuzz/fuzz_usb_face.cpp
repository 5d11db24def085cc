// Any bytes as a client's requests to the emulated USB programmer, over its real socket: the
// programmer's frame reader and every request it serves. Input: a mode byte, then either raw
// stream bytes (mode bit 0) or requests, each an op byte and a chunk, framed with the right
// length so the fuzzer reaches the handlers. A fresh programmer with a seated module serves each
// input. Every reply must be a whole frame answering its request's op, and nothing may hang.

#include "FuzzAssert.h"
#include "FuzzInput.h"
#include "emulator/UsbProgrammerFace.h"
#include "usb_dll/UsbWire.h"

#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace {

// Sends everything and reads until the programmer hangs up, both at once so that neither side
// blocks on a full socket: the sends never block (a blocking send of a long stream would wait for
// the programmer to read while the programmer waits for us to take its replies). libFuzzer's
// time-out alarm interrupts the calls now and then: an interrupted call is repeated, not taken
// for silence or a hang-up. Seating a module of the largest geometry takes a while on a loaded
// machine; only 30 s without a byte counts as a hang.
QByteArray exchange(int fd, const QByteArray& out) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kPatience = std::chrono::seconds(30);
    QByteArray in;
    qsizetype sent = 0;
    bool shut = false;
    auto last_progress = Clock::now();
    for (int rounds = 0; rounds < 100000; ++rounds) {
        if (!shut && sent == out.size()) {
            ::shutdown(fd, SHUT_WR);
            shut = true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            last_progress + kPatience - Clock::now());
        if (left.count() <= 0) FUZZ_CHECK(!"the programmer neither answered nor hung up");
        pollfd p{fd, static_cast<short>(POLLIN | (shut ? 0 : POLLOUT)), 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0) {
            FUZZ_CHECK(errno == EINTR);
            continue;
        }
        if (ready == 0) continue; // the patience check above decides
        if (p.revents & POLLOUT) {
            const ssize_t n =
                ::send(fd, out.constData() + sent, static_cast<size_t>(out.size() - sent),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += n;
                last_progress = Clock::now();
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                shut = true; // the programmer dropped us
            }
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[65536];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return in;
            in.append(buf, n);
            last_progress = Clock::now();
        }
    }
    FUZZ_CHECK(!"endless exchange");
    return in;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    static QTemporaryDir dir;
    FuzzInput in(data, size);
    const uint8_t mode = in.u8();

    QByteArray stream;
    std::vector<uint8_t> ops; // the ops of the framed requests, in order
    if (mode & 1) {
        stream = in.rest();
    } else {
        while (!in.empty()) {
            const uint8_t op = in.u8();
            ops.push_back(op);
            stream += zlv::usbwire::encodeRequest(op, in.chunk());
        }
    }

    zlv::UsbProgrammerOptions o;
    o.socket_path = dir.filePath(QStringLiteral("p.sock")).toStdString();
    o.module_present = true;
    o.module_status = 0x8C; // 512 pages of 264 bytes
    o.old_programmer = mode & 2;
    o.start_in_loader = mode & 4;
    zlv::UsbProgrammerFace face(o);
    FUZZ_CHECK(face.start());
    const int fd = zlv::usbwire::connectUnix(o.socket_path);
    FUZZ_CHECK(fd >= 0);
    const QByteArray replies = exchange(fd, stream);
    ::close(fd);
    face.stop();

    // Whole frames, each answering the request in its place.
    const auto* r = reinterpret_cast<const uint8_t*>(replies.constData());
    size_t at = 0, k = 0;
    while (at < size_t(replies.size())) {
        FUZZ_CHECK(replies.size() - at >= zlv::usbwire::kReplyHeader);
        FUZZ_CHECK(r[at] & zlv::usbwire::kReplyBit);
        if (!ops.empty()) {
            FUZZ_CHECK(k < ops.size());
            FUZZ_CHECK(r[at] == (ops[k] | zlv::usbwire::kReplyBit));
        }
        const uint32_t len =
            r[at + 2] | (r[at + 3] << 8) | (r[at + 4] << 16) | (uint32_t(r[at + 5]) << 24);
        FUZZ_CHECK(len <= zlv::usbwire::kMaxPayload);
        FUZZ_CHECK(replies.size() - at - zlv::usbwire::kReplyHeader >= len);
        at += zlv::usbwire::kReplyHeader + len;
        ++k;
    }
    if (!ops.empty()) FUZZ_CHECK(k == ops.size()); // every framed request was answered
    return 0;
}
