#include "links/lan/LANDeviceUnit.h"

#include "links/lan/LanUnit.h"
#include "platform/ByteOrder.h"
#include "platform/DebugLog.h"

#include <chrono>
#include <thread>

namespace zlv {

// How each request survives a lost, late or repeated reply (TResendRule in LanExchange.h):
//
// | request                  | rule       | why it is safe                                     |
// |--------------------------|------------|----------------------------------------------------|
// | 2 version                | as is      | asks only                                          |
// | 60/1 module configuration| as is      | asks only                                          |
// | 60/9 stop read/write     | as is      | ending what runs twice ends it once                |
// | 60/2 buffer size         | as is      | an absolute value                                  |
// | 60/4 write address       | as is      | an absolute address                                |
// | 60/5 read address        | as is      | an absolute address (sent after a stop, as always) |
// | 60/7 erase blocks        | as is      | erasing an erased block leaves it erased; nothing  |
// |                          |            | is written there before the erase is answered      |
// | 63 take                  | as is      | the controller grants a module again to the party  |
// |                          |            | that holds it, so a take that landed although its  |
// |                          |            | answer was lost is confirmed by the next attempt;  |
// |                          |            | one never confirmed is undone by the release that  |
// |                          |            | closing always sends                               |
// | 63 release               | as is      | releasing twice releases once                      |
// | 61 read data             | positioned | each answered read moves the read position on:     |
// |                          |            | before asking again the link stops and sets the    |
// |                          |            | read address back to the chunk's first byte        |
// | data packet (page write) | positioned | each accepted page moves the write position on:    |
// |                          |            | before sending again the link sets the write       |
// |                          |            | address back to the page's own; programming a page |
// |                          |            | erases it first, so the same bytes written to the  |
// |                          |            | same page again leave exactly those bytes          |
//
// A read or write whose position is not known cannot be made safe and fails instead.

namespace {

constexpr int kCmdTimeout = 250;
constexpr int kDataTimeout = 500;
// The shortest wait for a reply on a fast network, and the shortest while the module may be
// busy programming a page or erasing a block (the controller answers only once it is ready).
constexpr int kMinWaitMs = 5;
constexpr int kBusyWaitMs = 50;

void wait10ms() {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A network device has no notifier: the all-zero class identifier.
const TGUID kNoDeviceInterface{};

} // namespace

TLANDeviceClass::TLANDeviceClass(const std::string& IP, uint16_t Port, TCreationProbe probe)
    : TDeviceClass(dtSMP2C42, kNoDeviceInterface), FIP(IP), FPort(Port) {
    if (probe == TCreationProbe::Skip) return;
    // One probe at creation; closing keeps what it found in connected.
    FOpenDevice();
    FCloseDevice();
}

TLANDeviceClass::~TLANDeviceClass() {
    BeforeDestruction();
    FCloseDevice();
}

void TLANDeviceClass::SetIP_Port(const std::string& IP, uint16_t Port) {
    FIP = IP;
    FPort = Port;
    // Another controller: its round trip is its own.
    FPacing = TLanPacing();
}

std::array<uint8_t, 4> TLANDeviceClass::FlashReadAddress(int addr, int page_size, int page_bits) {
    const uint16_t page = static_cast<uint16_t>(addr / page_size);
    const uint16_t offset = static_cast<uint16_t>(addr % page_size);
    return {static_cast<uint8_t>(page >> (16 - page_bits)),
            static_cast<uint8_t>((page << (page_bits - 8)) | (offset >> 8)),
            static_cast<uint8_t>(offset), 0};
}

bool TLANDeviceClass::request(TLanRequest q, bool makes_busy) {
    q.floor_ms = FMayBeBusy ? kBusyWaitMs : kMinWaitMs;
    const bool ok = Exchange(FPacing, q);
    if (ok) FMayBeBusy = makes_busy;
    return ok;
}

bool TLANDeviceClass::command(uint8_t cmd, const uint8_t* data, uint32_t length, uint8_t* reply,
                              uint32_t reply_length, int timeout, bool makes_busy) {
    TLanRequest q;
    q.cmd = cmd;
    q.data = data;
    q.length = length;
    q.reply = reply;
    q.reply_length = reply_length;
    q.timeout_ms = timeout;
    return request(q, makes_busy);
}

bool TLANDeviceClass::moduleOp(const TComand& block, int timeout, uint8_t* reply,
                               uint32_t reply_length, bool makes_busy) {
    return command(kCmdModule, block.data(), kComandSize, reply, reply_length, timeout, makes_busy);
}

// 1
void TLANDeviceClass::FGetDeviceState() {
    if (!FDevState.connected) return;
    auto absent = [this] {
        FDevState.MP_connected = false;
        FDevState.MP_ready = false;
    };
    if (!FStopReadWrite()) return absent();
    wait10ms();
    write_log(QStringLiteral("ReadSMPConfig"));
    uint8_t version[4] = {};
    if (!command(kCmdVersion, nullptr, 0, version, 4, kCmdTimeout)) return absent();
    FDevState.full_version = getLE32(version);
    uint8_t config[3] = {};
    if (!moduleOp(MakeComand(opReadConfig), kCmdTimeout, config, 3)) return absent();
    FDevState.MP_connected = config[0] == 1;
    if (FDevState.MP_connected) ApplyModuleStatusByte(FDevState, config[2]);
}

// 2
bool TLANDeviceClass::FOpenDevice() {
    FDevState.connected = open_lan(FIP, FPort);
    if (FDevState.connected) {
        // The controller must answer one module operation to count as there.
        FDevState.connected = FStopReadWrite();
        if (!FDevState.connected) {
            close_lan();
            FDevState.MP_connected = false;
        }
    } else {
        FDevState.MP_connected = false;
    }
    return FDevState.connected;
}

// 3
void TLANDeviceClass::FCloseDevice() {
    FReadPos = -1;
    FWritePos = -1;
    close_lan();
}

// 4
uint32_t TLANDeviceClass::FGetFullVersion() {
    if (!FDevState.connected) return 0;
    uint8_t version[4] = {};
    if (!command(kCmdVersion, nullptr, 0, version, 4, kCmdTimeout)) return 0;
    return getLE32(version);
}

// 5
bool TLANDeviceClass::FTakeDevice(int timeout) {
    uint8_t q[8];
    setLE32(q, FDevSubtype);
    setLE32(q + 4, static_cast<uint32_t>(timeout));
    uint8_t reply[8] = {};
    return command(kCmdTake, q, 8, reply, 8, kCmdTimeout) && getLE32(reply) != 0;
}

// 6
void TLANDeviceClass::FReleaseDevice() {
    const uint8_t q[8] = {};
    uint8_t reply[8];
    command(kCmdTake, q, 8, reply, 8, kCmdTimeout);
}

bool TLANDeviceClass::sendReadAddr(int addr) {
    const int ps = FDevState.MP_page_size;
    const int bits = FDevState.MP_page_bits;
    // Without a known geometry no flash address can be formed.
    if (addr < 0 || ps <= 0 || bits < 8 || bits > 16) return false;
    const auto a = FlashReadAddress(addr, ps, bits);
    if (!FStopReadWrite()) return false;
    wait10ms();
    if (!moduleOp(MakeComand(opSetReadAddr, {a[0], a[1], a[2], a[3]}), kCmdTimeout)) return false;
    FReadPos = addr;
    return true;
}

// 7
bool TLANDeviceClass::FSetReadAddr(int addr) {
    FReadPos = -1;
    return sendReadAddr(addr);
}

// 8
bool TLANDeviceClass::FReadData(uint8_t* buf, int size) {
    if (size < 0 || (size > 0 && buf == nullptr)) return false;
    // One data reply carries at most 1052 bytes, so a larger read goes in several requests,
    // each asking for exactly what it receives.
    int done = 0;
    while (done < size) {
        const int chunk = std::min(size - done, kMaxDataReply);
        uint8_t q[4];
        setLE32(q, static_cast<uint32_t>(chunk));
        const int64_t chunk_start = FReadPos.load();
        TLanRequest r;
        r.rule = TResendRule::Positioned;
        r.cmd = kCmdReadData;
        r.data = q;
        r.length = 4;
        r.reply = buf + done;
        r.reply_length = static_cast<uint32_t>(chunk);
        r.data_reply = true;
        r.timeout_ms = kDataTimeout;
        // The controller moved on when it served the lost reply: put it back to where the lost
        // chunk started before asking again, or the next chunk would come in its place.
        r.restore = [this, chunk_start] {
            return chunk_start >= 0 && chunk_start <= INT32_MAX &&
                   sendReadAddr(static_cast<int>(chunk_start));
        };
        if (!request(r)) {
            FReadPos = -1;
            return false;
        }
        if (FReadPos >= 0) FReadPos = chunk_start + chunk;
        done += chunk;
    }
    return true;
}

bool TLANDeviceClass::sendWriteAddr(int addr) {
    if (addr < 0) return false;
    const uint32_t a = static_cast<uint32_t>(addr);
    if (!moduleOp(MakeComand(opSetWriteAddr,
                             {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)}),
                  kCmdTimeout))
        return false;
    FReadPos = -1;
    FWritePos = addr;
    return true;
}

// 9
bool TLANDeviceClass::FSetWriteAddr(int addr) {
    FWritePos = -1;
    return sendWriteAddr(addr);
}

// 10
bool TLANDeviceClass::FWriteData(const uint8_t* buf, int size) {
    if (size < 0 || size > kMaxSendData) return false;
    const int64_t page_start = FWritePos.load();
    TLanRequest r;
    r.rule = TResendRule::Positioned;
    r.msg_type = kMsgData;
    r.data = buf;
    r.length = static_cast<uint32_t>(size);
    r.timeout_ms = kDataTimeout;
    // The page may have been written although its acknowledge was lost: write it again at its
    // own address, never at the next one.
    r.restore = [this, page_start] {
        return page_start >= 0 && page_start <= INT32_MAX &&
               sendWriteAddr(static_cast<int>(page_start));
    };
    if (!request(r, true)) {
        FWritePos = -1;
        return false;
    }
    if (FWritePos >= 0) FWritePos = page_start + size;
    return true;
}

// 11
bool TLANDeviceClass::FStopReadWrite() {
    FReadPos = -1;
    FWritePos = -1;
    return moduleOp(MakeComand(opStopReadWrite), kCmdTimeout);
}

// 12
bool TLANDeviceClass::FEraseBlocks(int first, int count) {
    wait10ms();
    const uint16_t f = static_cast<uint16_t>(first);
    const uint16_t c = static_cast<uint16_t>(count);
    // An erase ends whatever sequence ran.
    FReadPos = -1;
    FWritePos = -1;
    FMayBeBusy = true; // the erase itself may be answered only once it is done
    return moduleOp(
        MakeComand(opEraseBlocks, {uint8_t(f >> 8), uint8_t(f), uint8_t(c >> 8), uint8_t(c)}),
        kCmdTimeout + 20 * c, nullptr, 0, true);
}

// 13
bool TLANDeviceClass::FSetBufferSize(int size) {
    wait10ms();
    const uint16_t s = static_cast<uint16_t>(size);
    return moduleOp(MakeComand(opSetBufferSize, {uint8_t(s >> 8), uint8_t(s)}), kCmdTimeout);
}

// 14
void TLANDeviceClass::FAbortIO() {}

// 15
bool TLANDeviceClass::FSetBootMode() {
    return false;
}

// 16
bool TLANDeviceClass::FStartUpdate() {
    return false;
}

// 17
TDeviceState TLANDeviceClass::FGetDevState() {
    FGetDeviceState();
    return FDevState;
}

} // namespace zlv
