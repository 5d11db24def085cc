#pragma once
// What a module command tried to reach, and why it could not, in words a user can act on: the
// controller's address or the programmer's socket; no answer versus a module held by another
// party versus no module seated.

#include "device/DeviceUnit.h"

#include <QString>

#include <cstdint>

namespace zlv::cli {

struct DeviceTarget {
    bool usb = false;
    bool wmp = false;
    QString host; // dotted IPv4 (network)
    uint16_t port = 0;
};

// "контроллер 127.0.0.1:30000 (СМП)", "программатор USB (сокет /run/user/1000/zelvane-usb.sock)".
QString describeTarget(const DeviceTarget& target);

// The programmer's socket as the driver library finds it.
QString programmerSocket();

// The message for a command that could not start on the device: error is the opening's
// (deNotConnected, deDeviceBusy, deSMPNotConnected), message the operator's text it came with.
QString deviceRefusal(const DeviceTarget& target, TDeviceError error, const QString& message);

} // namespace zlv::cli
