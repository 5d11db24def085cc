/*
 * Implements the programmer's 17 link operations over usb_dll. The constructor probes once by
 * opening and closing the driver, then joins a process-wide hot-plug watcher shared through a weak
 * pointer, so the watcher lives only while some programmer object holds it. Address, erase and
 * buffer-size operations pause 10 ms before their driver call; the read-address and state paths
 * also flush first. The version and boot commands open the driver themselves, send one command
 * block and close it again.
 */
#include "links/usb/WUSBDeviceUnit.h"

#include "platform/ByteOrder.h"
#include "platform/DebugLog.h"
#include "usb_dll/UsbHotplug.h"
#include "usb_dll/usb_dll.h"

#include <QCoreApplication>
#include <QThread>

#include <limits>
#include <mutex>
#include <thread>

namespace zlv {

using namespace usbdll;

const TGUID kUSBProgrammerGUID =
    TGUID::fromString(QStringLiteral(u"{7D2247BB-E25D-47E4-B1D2-6CC697ED32A2}"));

namespace {

void sleep10() {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Checked before each narrowing cast, so 70000 is refused rather than wrapping to 4464.
bool fitsU16(int v) {
    return v >= 0 && v <= std::numeric_limits<uint16_t>::max();
}

// One watcher for the process, shared by every programmer object: the programmer's socket
// appearing or vanishing becomes an arrival or removal for every open notifier of its class.
// It runs on the main thread's event loop; without one (a tool without an application) there
// are no hot-plug notifications and objects are probed only when created.
std::shared_ptr<void> acquireHotplug() {
    static std::mutex lock;
    static std::weak_ptr<UsbHotplugWatcher> shared;
    QCoreApplication* app = QCoreApplication::instance();
    // An empty pointer means no watcher: the object still works, only without hot-plug events.
    if (!app || QThread::currentThread() != app->thread()) return {};
    std::lock_guard guard(lock);
    // Reuses the live watcher; once the last programmer drops its pointer the weak pointer expires
    // and the next call creates a new one.
    if (auto w = shared.lock()) return w;
    auto w = std::make_shared<UsbHotplugWatcher>([](bool arrived) {
        TUSBDetector::DeliverDeviceChange(arrived ? doInsert : doRemove, kUSBProgrammerGUID);
    });
    shared = w;
    return w;
}

} // namespace

TWUSBDeviceClass::TWUSBDeviceClass() : TDeviceClass(dtProg, kUSBProgrammerGUID) {
    FDevHandle = std::numeric_limits<uintptr_t>::max();
    // Open then close: sets FDevState.connected from whether InitUSB succeeded.
    FOpenDevice();
    FCloseDevice();
    FHotplug = acquireHotplug();
}

TWUSBDeviceClass::~TWUSBDeviceClass() {
    BeforeDestruction();
    FCloseDevice();
}

// Example: addr 1000, page_size 264, page_bits 9 gives page 3, offset 208, and (3 << 9) | 208 =
// 1744, masked to 24 bits.
uint32_t TWUSBDeviceClass::FlashAddress(int addr, int page_size, int page_bits) {
    const auto page = static_cast<uint16_t>(addr / page_size);
    const auto offset = static_cast<uint16_t>(addr % page_size);
    return ((uint32_t(page) << page_bits) | offset) & 0xFFFFFF;
}

// 1
void TWUSBDeviceClass::FGetDeviceState() {
    if (!FDevState.connected) return;
    write_log(QStringLiteral("FStopReadWrite"));
    FStopReadWrite();
    write_log(QStringLiteral("sleep10"));
    sleep10();
    write_log(QStringLiteral("ReadSMPConfig"));
    uint8_t status = 0;
    bool present = FDevState.MP_connected;
    // present goes in with the last known value and comes back updated; a failed read clears both
    // module flags whatever it says.
    const bool answered = Read_SMP_config_byte(status, FDevState.version, present);
    FDevState.MP_connected = present;
    if (!answered) {
        FDevState.MP_connected = false;
        FDevState.MP_ready = false;
        return;
    }
    // The status byte is applied only while a module is present.
    if (FDevState.MP_connected) ApplyModuleStatusByte(FDevState, status);
}

// 2
bool TWUSBDeviceClass::FOpenDevice() {
    FDevState.connected = InitUSB();
    if (FDevState.connected) {
        FStopReadWrite();
        sleep10();
    }
    return FDevState.connected;
}

// 3
void TWUSBDeviceClass::FCloseDevice() {
    FlashUSB();
    CloseUSB();
}

// 4
uint32_t TWUSBDeviceClass::FGetFullVersion() {
    if (!InitUSB()) return 0;
    TComand c;
    c.com_id = comFullVersion;
    const auto block = ComandBytes(c);
    uint32_t done = 0;
    WriteUSBComand(block.data(), kComandSize, done);
    std::array<uint8_t, kComandReplySize> reply{};
    done = 0;
    ReadUSBData(reply.data(), kComandReplySize, done);
    // Only a full reply yields a version; a short or failed read gives 0.
    const uint32_t v = done == kComandReplySize ? getLE32(reply.data()) : 0;
    CloseUSB();
    return v;
}

// 5: a programmer has one user.
bool TWUSBDeviceClass::FTakeDevice(int) {
    return true;
}

// 6
void TWUSBDeviceClass::FReleaseDevice() {}

// 7
bool TWUSBDeviceClass::FSetReadAddr(int addr) {
    FStopReadWrite();
    sleep10();
    const int ps = FDevState.MP_page_size;
    // Without a known page size there is no flash address to form.
    if (ps <= 0 || addr < 0) return false;
    return SetReadSMP(0, FlashAddress(addr, ps, FDevState.MP_page_bits));
}

// 8
bool TWUSBDeviceClass::FReadData(uint8_t* buf, int size) {
    if (size < 0) return false;
    uint32_t count = 0;
    return ReadUSBData(buf, static_cast<uint32_t>(size), count);
}

// 9
bool TWUSBDeviceClass::FSetWriteAddr(int addr) {
    sleep10();
    if (addr < 0) return false;
    // The byte address goes to the driver unchanged, unlike the paged read address.
    return SetWriteSMP(0, static_cast<uint32_t>(addr));
}

// 10
bool TWUSBDeviceClass::FWriteData(const uint8_t* buf, int size) {
    if (size < 0) return false;
    uint32_t count = 0;
    return WriteUSBData(buf, static_cast<uint32_t>(size), count);
}

// 11
bool TWUSBDeviceClass::FStopReadWrite() {
    // Stopping is a driver flush, which reports no result, so this always succeeds.
    FlashUSB();
    return true;
}

// 12
bool TWUSBDeviceClass::FEraseBlocks(int first, int count) {
    sleep10();
    if (!fitsU16(first) || !fitsU16(count)) return false;
    return ClearSMP(0, static_cast<uint16_t>(first), static_cast<uint16_t>(count));
}

// 13
bool TWUSBDeviceClass::FSetBufferSize(int size) {
    sleep10();
    if (!fitsU16(size)) return false;
    return SetSmpBufSize(0, static_cast<uint16_t>(size));
}

// 14
void TWUSBDeviceClass::FAbortIO() {
    AbortIO();
}

bool TWUSBDeviceClass::sendBootCommand() {
    if (!InitUSB()) return false;
    TComand c;
    c.com_id = comBootLoader;
    const auto block = ComandBytes(c);
    uint32_t done = 0;
    // Only the write of the command decides the result; the driver is closed either way.
    const bool ok = WriteUSBComand(block.data(), kComandSize, done);
    CloseUSB();
    return ok;
}

// 15
bool TWUSBDeviceClass::FSetBootMode() {
    return sendBootCommand();
}

// 16
bool TWUSBDeviceClass::FStartUpdate() {
    return sendBootCommand();
}

// 17
TDeviceState TWUSBDeviceClass::FGetDevState() {
    // Refreshes FDevState through the driver, then returns a copy of it.
    FGetDeviceState();
    return FDevState;
}

} // namespace zlv
