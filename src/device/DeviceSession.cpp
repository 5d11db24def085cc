/*
 * Implements the device guard: it holds the device only when DeviceOpen succeeds, hands it over on
 * move, and on closing waits a bounded time for an idle worker before DeviceClose.
 */
#include "device/DeviceSession.h"

#include "platform/Thread.h"

#include <chrono>

namespace zlv {

bool AwaitWorkerIdle(TDeviceClass& device, int limit_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    WaitPumping([&] { return device.WorkerIdle() || std::chrono::steady_clock::now() >= until; });
    return device.WorkerIdle();
}

TDeviceSession::TDeviceSession(TDeviceClass& device) {
    if (device.DeviceOpen()) device_ = &device;
}

TDeviceSession& TDeviceSession::operator=(TDeviceSession&& other) noexcept {
    if (this != &other) {
        Close();
        device_ = other.device_;
        other.device_ = nullptr;
    }
    return *this;
}

void TDeviceSession::Close() {
    TDeviceClass* device = device_;
    if (!device) return;
    // Cleared before the wait, so a repeated Close finds nothing left to close.
    device_ = nullptr;
    AwaitWorkerIdle(*device);
    device->DeviceClose();
}

} // namespace zlv
