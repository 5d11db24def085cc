#pragma once
// The programmer's hot-plug signal: on this platform the programmer "arrives" when its socket
// starts answering and is "removed" when it stops. The watcher lives on the thread that creates
// it (the window's thread) and calls its handler there, from that thread's event loop.

#include "usb_dll/usb_dll.h"

#include <chrono>
#include <functional>
#include <memory>

namespace zlv {

class ZLV_USB_API UsbHotplugWatcher {
public:
    // arrived = true on arrival, false on removal; called only on a change.
    using Handler = std::function<void(bool arrived)>;

    explicit UsbHotplugWatcher(Handler handler,
                               std::chrono::milliseconds poll = std::chrono::milliseconds(250));
    ~UsbHotplugWatcher();
    UsbHotplugWatcher(const UsbHotplugWatcher&) = delete;
    UsbHotplugWatcher& operator=(const UsbHotplugWatcher&) = delete;

    // Whether the programmer answered at the last check.
    bool present() const;
    // Checks now (the poll and the directory watch call it too); reports a change at once.
    void check();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zlv
