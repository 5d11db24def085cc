#pragma once
// One command's hold on a device: opened when the guard is made, closed exactly once when it is
// closed or goes out of scope, on every path. Closing first waits for the worker to go idle,
// because an operation that ran out of time is reported before its worker has left the link call
// it was in, and closing the link (or the image file) under it is unsafe.
//
//   TDeviceSession session(device);       // DeviceOpen
//   if (!session.IsOpen()) return;        // the link did not open: nothing to close
//   ...                                   // session.Close() or leaving the scope: DeviceClose
//
// The device must outlive the guard.

#include "device/DeviceClass.h"

namespace zlv {

// Waits (serving the worker's hand-overs on the main thread) until the device's worker is idle,
// with no operation accepted and not yet taken up and no completion owed (WorkerIdle), at most
// limit_ms. True when it is.
bool AwaitWorkerIdle(TDeviceClass& device, int limit_ms = 10000);

class TDeviceSession {
public:
    // A guard holding nothing.
    TDeviceSession() = default;
    // Opens the device (DeviceOpen). The device is held, and will be closed, when the link
    // opened, even when someone else holds the module (LastError deDeviceBusy).
    explicit TDeviceSession(TDeviceClass& device);
    ~TDeviceSession() { Close(); }

    TDeviceSession(TDeviceSession&& other) noexcept : device_(other.device_) {
        other.device_ = nullptr;
    }
    TDeviceSession& operator=(TDeviceSession&& other) noexcept;
    TDeviceSession(const TDeviceSession&) = delete;
    TDeviceSession& operator=(const TDeviceSession&) = delete;

    // The device is open and this guard will close it.
    bool IsOpen() const { return device_ != nullptr; }
    TDeviceClass* Device() const { return device_; }

    // Waits for the worker to go idle (AwaitWorkerIdle), then DeviceClose. Once; later calls do
    // nothing.
    void Close();

private:
    TDeviceClass* device_ = nullptr;
};

} // namespace zlv
