/*
 * Keeps one process-wide list of open detectors and routes each device change to those watching
 * its class. Open adds a detector to the list and Close removes it; the constructor opens and the
 * destructor closes, so a destroyed detector leaves the list. FNotifyHandle records only whether
 * the detector is in that list. DeliverDeviceChange walks a copy of the list and skips detectors
 * that have left it or watch another class. It calls DoDeviceChange on the rest, which turns
 * arrival and removal into doInsert and doRemove for the FOnChange handler.
 */
#include "device/USBDetect.h"

#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <vector>

namespace zlv {

namespace {
// The open notifiers; touched on the main thread only, as the notifications are.
std::vector<TUSBDetector*>& openDetectors() {
    static std::vector<TUSBDetector*> list;
    return list;
}
} // namespace

TUSBDetector::TUSBDetector(const TGUID& cg) : FClassGUID(cg) {
    Open();
}

TUSBDetector::~TUSBDetector() {
    Close();
}

void TUSBDetector::Open() {
    // Opening twice adds the detector only once.
    if (FNotifyHandle) return;
    openDetectors().push_back(this);
    FNotifyHandle = true;
}

void TUSBDetector::Close() {
    if (!FNotifyHandle) return;
    auto& list = openDetectors();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    FNotifyHandle = false;
}

void TUSBDetector::SetClassGUID(const TGUID& guid) {
    if (guid == FClassGUID) return;
    FClassGUID = guid;
    // Close followed by Open reopens a detector that was open, and also opens one that was closed.
    Close();
    Open();
}

void TUSBDetector::DoDeviceChange(uint32_t event, const TDevBroadcastDeviceInterface& record) {
    // Other record types, and a detector without a handler, are ignored; event codes other than
    // the two are dropped without a call.
    if (record.dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE || !FOnChange) return;
    if (event == DBT_DEVICEARRIVAL)
        FOnChange(this, doInsert);
    else if (event == DBT_DEVICEREMOVECOMPLETE)
        FOnChange(this, doRemove);
}

void TUSBDetector::DeliverDeviceChange(uint32_t event, const TDevBroadcastDeviceInterface& record) {
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
    // A handler may close or destroy notifiers: walk a snapshot and skip the ones that went.
    const std::vector<TUSBDetector*> snapshot = openDetectors();
    for (TUSBDetector* d : snapshot) {
        const auto& list = openDetectors();
        if (std::find(list.begin(), list.end(), d) == list.end()) continue;
        if (!(d->FClassGUID == record.dbcc_classguid)) continue;
        try {
            d->DoDeviceChange(event, record);
        } catch (const std::exception& e) {
            qWarning("USB notification handler failed: %s", e.what());
        } catch (...) {
            qWarning("USB notification handler failed");
        }
    }
}

void TUSBDetector::DeliverDeviceChange(TDeviceOperation operation, const TGUID& guid) {
    TDevBroadcastDeviceInterface record;
    record.dbcc_classguid = guid;
    // The default record already carries device type DBT_DEVTYP_DEVICEINTERFACE, so DoDeviceChange
    // accepts it.
    DeliverDeviceChange(operation == doInsert ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                        record);
}

} // namespace zlv
