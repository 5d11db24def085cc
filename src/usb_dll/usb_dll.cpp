#include "usb_dll/usb_dll.h"

#include "platform/ByteOrder.h"
#include "usb_dll/UsbWire.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

namespace zlv::usbdll {

using namespace usbwire;
using namespace std::chrono_literals;

namespace {

constexpr auto kHelloTimeout = 1000ms;
// A programmer answers a transfer at once (after a page write's busy time at most), so a reply
// that has not come within a second is lost; the wait stays well inside the worker's time
// limits, so the operation ends with the link's error rather than running out of time.
constexpr auto kReplyTimeout = 1000ms;
// Long enough for an erase the programmer finishes before answering.
constexpr auto kEraseTimeout = 5000ms;
constexpr auto kCloseTimeout = 1000ms;

// The process-wide programmer connection, as the driver keeps one device handle.
struct Connection {
    std::mutex io; // one transfer at a time; AbortIO only knocks
    int fd = -1;
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    void drop() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    void drainWake() {
        uint64_t v;
        while (wake >= 0 && ::read(wake, &v, sizeof v) > 0) {
        }
    }
    // One request and its reply. A transport failure (or an abort) leaves the stream out of
    // step, so the connection is dropped and only InitUSB brings it back.
    bool transfer(uint8_t op, const QByteArray& payload, Reply& reply,
                  std::chrono::milliseconds timeout) {
        if (fd < 0) return false;
        drainWake();
        if (transact(fd, op, payload, reply, Deadline::in(timeout), wake)) return true;
        drop();
        return false;
    }
    bool hello() {
        QByteArray p(kHelloMagic, sizeof kHelloMagic - 1);
        p.append(static_cast<char>(kProtocolVersion));
        Reply r;
        return transfer(opHello, p, r, kHelloTimeout) && r.status == stOK;
    }
};

Connection& conn() {
    static Connection c;
    return c;
}

bool simple(uint8_t op, const QByteArray& payload,
            std::chrono::milliseconds timeout = kReplyTimeout) {
    Connection& c = conn();
    std::lock_guard lock(c.io);
    Reply r;
    return c.transfer(op, payload, r, timeout) && r.status == stOK;
}

bool dataOut(uint8_t op, const void* buf, uint32_t len, uint32_t& done) {
    done = 0;
    if (len > kMaxPayload || (len > 0 && !buf)) return false;
    Connection& c = conn();
    std::lock_guard lock(c.io);
    Reply r;
    const QByteArray payload(static_cast<const char*>(buf), static_cast<qsizetype>(len));
    if (!c.transfer(op, payload, r, kReplyTimeout) || r.payload.size() < 4) return false;
    const uint32_t taken = getLE32(reinterpret_cast<const uint8_t*>(r.payload.constData()));
    done = taken < len ? taken : len;
    return r.status == stOK && done == len;
}

void closeWith(uint8_t op) {
    Connection& c = conn();
    std::lock_guard lock(c.io);
    Reply r;
    if (c.fd >= 0) c.transfer(op, {}, r, kCloseTimeout);
    c.drop();
}

QByteArray channelPayload(uint8_t channel) {
    return QByteArray(1, static_cast<char>(channel));
}

// A sequence start: channel and a 32-bit address.
bool addressCall(uint8_t op, uint8_t channel, uint32_t address) {
    QByteArray p = channelPayload(channel);
    putLE32(p, address);
    return simple(op, p);
}

} // namespace

bool InitUSB() {
    Connection& c = conn();
    std::lock_guard lock(c.io);
    // Opening again while open re-checks the programmer on the same connection.
    if (c.fd >= 0 && c.hello()) return true;
    c.drop();
    const std::string path = socketPath();
    if (!ownSocket(path)) return false;
    c.fd = connectUnix(path);
    if (c.fd < 0) return false;
    // Nothing is sent to a programmer of another user.
    if (!peerTrusted(c.fd)) {
        c.drop();
        return false;
    }
    if (c.hello()) return true;
    c.drop();
    return false;
}

void CloseUSB() {
    closeWith(opClose);
}

void CloseUSB_WoFlash() {
    closeWith(opCloseWoFlash);
}

void FlashUSB() {
    simple(opFlash, {});
}

bool Read_SMP_config_byte(uint8_t& status, uint8_t& version, bool& present) {
    Connection& c = conn();
    std::lock_guard lock(c.io);
    Reply r;
    if (!c.transfer(opConfig, {}, r, kReplyTimeout) || r.status != stOK || r.payload.size() < 3)
        return false;
    status = static_cast<uint8_t>(r.payload[0]);
    version = static_cast<uint8_t>(r.payload[1]);
    present = r.payload[2] != 0;
    return true;
}

bool SetReadSMP(uint8_t channel, uint32_t address) {
    return addressCall(opSetRead, channel, address);
}

bool SetWriteSMP(uint8_t channel, uint32_t address) {
    return addressCall(opSetWrite, channel, address);
}

bool ClearSMP(uint8_t channel, uint16_t first, uint16_t count) {
    QByteArray p = channelPayload(channel);
    putLE16(p, first);
    putLE16(p, count);
    return simple(opClear, p, kEraseTimeout);
}

bool SetSmpBufSize(uint8_t channel, uint16_t size) {
    QByteArray p = channelPayload(channel);
    putLE16(p, size);
    return simple(opBufSize, p);
}

bool ReadUSBData(void* buf, uint32_t len, uint32_t& done) {
    done = 0;
    if (len > kMaxPayload || (len > 0 && !buf)) return false;
    Connection& c = conn();
    std::lock_guard lock(c.io);
    QByteArray p;
    putLE32(p, len);
    Reply r;
    if (!c.transfer(opRead, p, r, kReplyTimeout)) return false;
    // Never more than asked for, whatever the programmer sent.
    const uint32_t n = static_cast<uint32_t>(r.payload.size()) < len
                           ? static_cast<uint32_t>(r.payload.size())
                           : len;
    if (n > 0) std::memcpy(buf, r.payload.constData(), n);
    done = n;
    return r.status == stOK && done == len;
}

bool WriteUSBData(const void* buf, uint32_t len, uint32_t& done) {
    return dataOut(opWrite, buf, len, done);
}

bool WriteUSBComand(const void* buf, uint32_t len, uint32_t& done) {
    return dataOut(opCommand, buf, len, done);
}

bool AbortIO() {
    Connection& c = conn();
    std::unique_lock lock(c.io, std::try_to_lock);
    if (!lock.owns_lock()) {
        // A transfer is waiting on another thread: wake it; it fails and drops the connection.
        const uint64_t one = 1;
        return c.wake >= 0 && ::write(c.wake, &one, sizeof one) == sizeof one;
    }
    Reply r;
    return c.transfer(opAbort, {}, r, kReplyTimeout) && r.status == stOK;
}

} // namespace zlv::usbdll
