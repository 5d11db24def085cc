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

// Faults of the replies that carry module data (reads), as each device's fault plan gives them.
enum class TReplyFault {
    Late,      // some replies come late, well within the waits
    Lost,      // a reply now and then never comes
    Corrupted, // a reply now and then arrives with one byte changed
    Vanish,    // the device stops serving in the middle of the transfer
};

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

    // Whether the link's device has a fault plan; then startFaultyDevice starts it with a module
    // of this status byte holding the contents of image_file, with the fault on its data replies.
    virtual bool hasFaultPlan() const { return false; }
    virtual bool startFaultyDevice(uint8_t, const QString&, TReplyFault) { return false; }
    // What an image read ends with under the fault on this link: recovered, or a clean error.
    virtual TDeviceError outcomeUnder(TReplyFault) const { return deOK; }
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
