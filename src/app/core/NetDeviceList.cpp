/*
 * Keeps the list of networked devices free of repeated addresses: adding and changing both check
 * through NetAddressTaken, and a change skips the device being edited so it can keep its own
 * address. ChoiceForTag turns a selector tag back into a device kind and a list index.
 */
#include "app/core/NetDeviceList.h"

namespace zlv {

bool NetAddressTaken(const TNetDeviceList& list, const QString& ip, int skip) {
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        if (i != skip && list[static_cast<size_t>(i)].ip == ip) return true;
    return false;
}

bool AddNetDevice(TNetDeviceList& list, const QString& ip, const QString& name) {
    if (NetAddressTaken(list, ip)) return false;
    list.push_back({ip, name});
    return true;
}

bool ChangeNetDevice(TNetDeviceList& list, int index, const QString& ip, const QString& name) {
    if (index < 0 || index >= static_cast<int>(list.size())) return false;
    if (NetAddressTaken(list, ip, index)) return false;
    list[static_cast<size_t>(index)] = {ip, name};
    return true;
}

bool RemoveNetDevice(TNetDeviceList& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) return false;
    list.erase(list.begin() + index);
    return true;
}

TDeviceChoice ChoiceForTag(int tag) {
    if (tag == 0) return {dtProg, -1};
    // Tags 1 to 1000 give dtSMP2C42 with index tag - 1, so tag 1 is index 0 and tag 1000 is index
    // 999. Tags above 1000 give dtWMP2C42 with index tag - 1001. A negative tag gets the default
    // {dtNone, -1}.
    if (tag >= 1 && tag <= kNetTagBase) return {dtSMP2C42, tag - 1};
    if (tag > kNetTagBase) return {dtWMP2C42, tag - kNetTagBase - 1};
    return {};
}

} // namespace zlv
