#pragma once
// The rules of the window's list of networked controllers: no address twice, and how the
// device selector's tags name a device.

#include "app/core/define.h"
#include "device/DeviceUnit.h"

#include <vector>

namespace zlv {

using TNetDeviceList = std::vector<TNetDevice>;

// True when a device other than the one at skip has the address ip.
bool NetAddressTaken(const TNetDeviceList& list, const QString& ip, int skip = -1);

// Appends {ip, name}; false (list unchanged) when the address is already in the list.
bool AddNetDevice(TNetDeviceList& list, const QString& ip, const QString& name);
// Gives the device at index the address and name; false (list unchanged) when another device
// has the address or there is no such device.
bool ChangeNetDevice(TNetDeviceList& list, int index, const QString& ip, const QString& name);
// Removes the device at index; false when there is none.
bool RemoveNetDevice(TNetDeviceList& list, int index);

// The selector's tag of a built-in module: device number + 1000; the tag scheme allows at
// most this many network devices.
constexpr int kNetTagBase = 1000;

// What a selector tag chooses: the device kind and the index into the list (-1: none).
struct TDeviceChoice {
    TDeviceType type = dtNone;
    int net_index = -1;
};
TDeviceChoice ChoiceForTag(int tag);

} // namespace zlv
