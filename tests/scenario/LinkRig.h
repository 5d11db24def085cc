#pragma once
// One link with the emulated device behind it, as the link scenarios see it. Each link has its
// rig; the scenarios are written once and run against every rig.

#include "device/DeviceClass.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace zlv::test {

class LinkRig {
public:
    virtual ~LinkRig() = default;

    // Starts the emulated device, with a module of this status byte seated or with none.
    virtual bool startDevice(std::optional<uint8_t> module_status) = 0;
    // Switches the device off (or unplugs it).
    virtual void stopDevice() = 0;
    // A device object for this link, created as the window creates it.
    virtual TDevicePtr<TDeviceClass> makeDevice() = 0;
    // Takes the module away while an operation runs: it is pulled from the programmer, or the
    // controller stops answering.
    virtual bool pullModule() = 0;
    // Whether the device object has a USB arrival notifier.
    virtual bool hasNotifier() const = 0;
};

struct RigKind {
    std::string name;
    std::function<std::unique_ptr<LinkRig>()> make;
};
inline void PrintTo(const RigKind& kind, std::ostream* os) {
    *os << kind.name;
}

std::unique_ptr<LinkRig> MakeFakeRig();
std::unique_ptr<LinkRig> MakeUsbRig();
std::unique_ptr<LinkRig> MakeLanRig();

} // namespace zlv::test
