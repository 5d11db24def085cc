#include "links/lan/LANDeviceUnit.h"

#include "links/lan/LanUnit.h"
#include "platform/ByteOrder.h"
#include "platform/DebugLog.h"

#include <chrono>
#include <thread>

namespace zlv {

namespace {

constexpr int kCmdTimeout = 250;
constexpr int kDataTimeout = 500;

void wait10ms() {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A network device has no notifier: the all-zero class identifier.
const TGUID kNoDeviceInterface{};

} // namespace

TLANDeviceClass::TLANDeviceClass(const std::string& IP, uint16_t Port)
    : TDeviceClass(dtSMP2C42, kNoDeviceInterface), FIP(IP), FPort(Port) {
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
}

std::array<uint8_t, 4> TLANDeviceClass::FlashReadAddress(int addr, int page_size, int page_bits) {
    const uint16_t page = static_cast<uint16_t>(addr / page_size);
    const uint16_t offset = static_cast<uint16_t>(addr % page_size);
    return {static_cast<uint8_t>(page >> (16 - page_bits)),
            static_cast<uint8_t>((page << (page_bits - 8)) | (offset >> 8)),
            static_cast<uint8_t>(offset), 0};
}

bool TLANDeviceClass::moduleOp(const TComand& block, int timeout, uint8_t* reply,
                               uint32_t reply_length) {
    return comm_cmd(kCmdModule, block.data(), kComandSize, reply, reply_length, timeout);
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
    if (!comm_cmd(kCmdVersion, nullptr, 0, version, 4, kCmdTimeout)) return absent();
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
    close_lan();
}

// 4
uint32_t TLANDeviceClass::FGetFullVersion() {
    if (!FDevState.connected) return 0;
    uint8_t version[4] = {};
    if (!comm_cmd(kCmdVersion, nullptr, 0, version, 4, kCmdTimeout)) return 0;
    return getLE32(version);
}

// 5
bool TLANDeviceClass::FTakeDevice(int timeout) {
    uint8_t request[8];
    setLE32(request, FDevSubtype);
    setLE32(request + 4, static_cast<uint32_t>(timeout));
    uint8_t reply[8] = {};
    return comm_cmd(kCmdTake, request, 8, reply, 8, kCmdTimeout) && getLE32(reply) != 0;
}

// 6
void TLANDeviceClass::FReleaseDevice() {
    const uint8_t request[8] = {};
    uint8_t reply[8];
    comm_cmd(kCmdTake, request, 8, reply, 8, kCmdTimeout);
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
        uint8_t request[4];
        setLE32(request, static_cast<uint32_t>(chunk));
        const int64_t chunk_start = FReadPos.load();
        // The controller moved on when it served the lost reply: put it back to where the lost
        // chunk started before asking again, or the next chunk would come in its place.
        auto rewind = [this, chunk_start] {
            return chunk_start >= 0 && chunk_start <= INT32_MAX &&
                   sendReadAddr(static_cast<int>(chunk_start));
        };
        if (!comm_get_data(kCmdReadData, request, 4, buf + done, static_cast<uint32_t>(chunk),
                           kDataTimeout, rewind)) {
            FReadPos = -1;
            return false;
        }
        if (FReadPos >= 0) FReadPos = chunk_start + chunk;
        done += chunk;
    }
    return true;
}

// 9
bool TLANDeviceClass::FSetWriteAddr(int addr) {
    if (addr < 0) return false;
    const uint32_t a = static_cast<uint32_t>(addr);
    return moduleOp(MakeComand(opSetWriteAddr,
                               {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)}),
                    kCmdTimeout);
}

// 10
bool TLANDeviceClass::FWriteData(const uint8_t* buf, int size) {
    if (size < 0 || size > kMaxSendData) return false;
    return comm_set_data(buf, static_cast<uint32_t>(size), kDataTimeout);
}

// 11
bool TLANDeviceClass::FStopReadWrite() {
    return moduleOp(MakeComand(opStopReadWrite), kCmdTimeout);
}

// 12
bool TLANDeviceClass::FEraseBlocks(int first, int count) {
    wait10ms();
    const uint16_t f = static_cast<uint16_t>(first);
    const uint16_t c = static_cast<uint16_t>(count);
    return moduleOp(
        MakeComand(opEraseBlocks, {uint8_t(f >> 8), uint8_t(f), uint8_t(c >> 8), uint8_t(c)}),
        kCmdTimeout + 20 * c);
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
