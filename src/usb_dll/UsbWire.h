#pragma once
// The framed protocol between our usb_dll and the programmer behind it (on this platform: the
// emulator's programmer face), carried over a Unix-domain stream socket.
//
// Request:  op (u8), payload length (u32 LE), payload.
// Reply:    op | 0x80 (u8), status (u8), payload length (u32 LE), check (u16 LE), payload.
// Every request gets exactly one reply, in order. Lengths above kMaxPayload end the connection.
// The check is the CRC-16 (ISO 3309) of the status byte and the payload: a damaged reply is
// never taken for data, as a USB transfer's own CRC ensures on the real bus.

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <string>

namespace zlv::usbwire {

enum Op : uint8_t {
    opHello = 0x01,        // "ZLVUSB" + protocol version (u8); claims the programmer
    opConfig = 0x02,       // -> module status byte, one-byte firmware version, present flag
    opSetRead = 0x03,      // channel (u8), 24-bit flash address (u32 LE)
    opSetWrite = 0x04,     // channel (u8), linear byte address (u32 LE)
    opClear = 0x05,        // channel (u8), first block (u16 LE), block count (u16 LE)
    opBufSize = 0x06,      // channel (u8), transfer page size (u16 LE)
    opRead = 0x07,         // wanted length (u32 LE) -> up to that many bytes
    opWrite = 0x08,        // data -> bytes taken (u32 LE)
    opCommand = 0x09,      // one 16-byte command block -> bytes taken (u32 LE)
    opFlash = 0x0A,        // ends a running read or write sequence
    opAbort = 0x0B,        // drops pending transfers and command replies
    opClose = 0x0C,        // releases the programmer, with the flash step
    opCloseWoFlash = 0x0D, // releases it without the flash step
    // Control of the emulated programmer; needs no claim, so tests and tools can use it while a
    // client holds the programmer.
    opCtlRemoveModule = 0x40,
    opCtlInsertModule = 0x41, // optional: status byte (u8)
    opCtlQuery = 0x42,        // -> mode (u8), version (u8), module present (u8), records (u32 LE)
};

enum Status : uint8_t {
    stOK = 0,
    stRefused = 1,   // bad argument or command order
    stNoModule = 2,  // module operation without a module
    stBusy = 3,      // someone else holds the programmer
    stUnknownOp = 4, // op not known to this programmer
    stNotClaimed = 5 // device operation before opHello
};

constexpr uint8_t kReplyBit = 0x80;
constexpr uint8_t kProtocolVersion = 2;
constexpr char kHelloMagic[] = "ZLVUSB";
constexpr uint32_t kMaxPayload = 1u << 20;
constexpr size_t kRequestHeader = 5;
constexpr size_t kReplyHeader = 8;

// Emulated programmer modes as the query reports them.
enum Mode : uint8_t { modeFirmware = 0, modeLoader = 1, modeReceiving = 2 };

// Environment variable naming the programmer's socket.
constexpr char kSocketEnv[] = "ZLV_USB_SOCKET";

// The socket path: $ZLV_USB_SOCKET, else $XDG_RUNTIME_DIR/zelvane-usb.sock, else
// /tmp/zelvane-usb-<uid>.sock.
std::string socketPath();

QByteArray encodeRequest(uint8_t op, const QByteArray& payload);
QByteArray encodeReply(uint8_t op, uint8_t status, const QByteArray& payload);

// Blocking helpers over a connected stream socket. A deadline bounds every wait; the optional
// wake descriptor, when readable, interrupts the wait (used by AbortIO).
struct Deadline {
    std::chrono::steady_clock::time_point at;
    static Deadline in(std::chrono::milliseconds ms) {
        return {std::chrono::steady_clock::now() + ms};
    }
    int remainingMs() const;
};

bool sendAll(int fd, const uint8_t* data, size_t len, Deadline dl, int wake_fd = -1);
bool recvAll(int fd, uint8_t* data, size_t len, Deadline dl, int wake_fd = -1);

struct Reply {
    uint8_t op = 0;
    uint8_t status = 0;
    QByteArray payload;
};
// The check field of a reply: CRC-16 of its status byte and payload.
uint16_t replyCheck(uint8_t status, const QByteArray& payload);

// Sends one request and waits for its reply; false on any transport failure, a reply that
// does not belong to the request or one whose check does not hold.
bool transact(int fd, uint8_t op, const QByteArray& payload, Reply& reply, Deadline dl,
              int wake_fd = -1);

// True when path is a socket of this user: a programmer socket planted by another user in a shared
// directory is neither trusted nor removed.
bool ownSocket(const std::string& path);

// Connects to a Unix-domain stream socket; -1 when the path is too long or nobody listens.
int connectUnix(const std::string& path);

// True when the process at the other end of a connected socket runs as this user or as root
// (SO_PEERCRED): a socket file of ours is not enough, since another user's process may be the
// one that listens behind it.
bool peerTrusted(int fd);

// True when path is this user's socket and something listens on it (a left-over file of a dead
// programmer does not count).
bool listening(const std::string& path);

} // namespace zlv::usbwire
