#pragma once
// The window's device object (MemDevice): a USB programmer or a network module link, both
// TDeviceClass. The holder owns it through its catalog base, whose destructor is virtual, so
// the window compiles and destroys it without seeing the device class itself.

#include "device/DeviceCatalog.h"

#include <memory>
#include <type_traits>

namespace zlv {

class TDeviceClass;

class TDeviceHolder {
public:
    TDeviceHolder() = default;
    TDeviceHolder(const TDeviceHolder&) = delete;
    TDeviceHolder& operator=(const TDeviceHolder&) = delete;
    ~TDeviceHolder() { reset(); }

    // Takes ownership of a new device object; the one held before is destroyed first.
    template <class T> void reset(T* device) {
        static_assert(std::is_base_of_v<TDeviceCatalog, T>);
        reset();
        owner_.reset(device);
        device_ = device;
    }

    // Destroys the device object (ending its worker and closing its link).
    void reset() {
        device_ = nullptr; // nobody reaches a device that is being destroyed
        owner_.reset();
    }

    TDeviceClass* get() const { return device_; }
    TDeviceClass* operator->() const { return device_; }
    explicit operator bool() const { return device_ != nullptr; }

    // The project's catalog: the device object's; none without a device object.
    TDeviceCatalog* catalog() const { return owner_.get(); }

private:
    std::unique_ptr<TDeviceCatalog> owner_;
    TDeviceClass* device_ = nullptr;
};

} // namespace zlv
