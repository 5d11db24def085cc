#pragma once
// What the status bar says about the device: the probe the status tick runs (open, read the
// state, close) and the panel texts and project-type changes that follow from its result.

#include "device/DeviceClass.h"

#include <QString>

#include <array>

namespace zlv {

// One look at the device.
struct TStatusProbe {
    bool opened = false; // DeviceOpen succeeded
    bool busy = false;   // ... but another party holds the module
    TDeviceState state;  // read only when opened and not busy
};

// Opens the device, reads its state and closes it again. Never call it while an operation runs.
TStatusProbe ProbeDevice(TDeviceClass& device);

// The firmware version that asks for the programmer's firmware to be renewed.
constexpr uint8_t kUpdateFirmwareVersion = 210;

struct TStatusView {
    std::array<QString, 3> panels; // device, module, bytes in use
    bool conn = false;             // the device said it is connected
    bool prog = false;             // ... and it is the programmer
    bool start_update = false;     // the programmer's firmware must be renewed
    bool network = false;          // a network device: the project becomes 2С42 with processing
};

// Panels 0-2 for a probe of a device of the given kind.
TStatusView StatusView(const TStatusProbe& probe, TDeviceType type);

// Panel 3: "Тип проекта: " and the program format, or "не выбран" without processing.
QString ProjectTypePanel(bool need_proc, int processor_type);

} // namespace zlv
