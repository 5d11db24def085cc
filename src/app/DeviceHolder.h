#pragma once
// The window's device object (MemDevice): a USB programmer or a network module link, both
// TDeviceClass. Destroying it goes through the device's two-phase teardown (worker stopped, waits
// withdrawn) before the link's destructor runs.

#include "device/DeviceClass.h"

namespace zlv {

class TDeviceHolder {
public:
    TDeviceHolder() = default;
    TDeviceHolder(const TDeviceHolder&) = delete;
    TDeviceHolder& operator=(const TDeviceHolder&) = delete;
    ~TDeviceHolder() { reset(); }

    // Takes a device made by MakeDevice; the one held before is destroyed first.
    template <class T> void reset(TDevicePtr<T> device) {
        reset();
        device_.reset(device.release());
    }

    // Destroys the device object (ending its worker and closing its link).
    void reset() {
        TDevicePtr<TDeviceClass> old = std::move(device_); // nobody reaches a dying device
        old.reset();
    }

    TDeviceClass* get() const { return device_.get(); }
    TDeviceClass* operator->() const { return device_.get(); }
    explicit operator bool() const { return device_ != nullptr; }

    // The project's catalog: the device object's; none without a device object.
    TDeviceCatalog* catalog() const { return device_.get(); }

private:
    TDevicePtr<TDeviceClass> device_;
};

} // namespace zlv
