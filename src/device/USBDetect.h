#pragma once
// The USB arrival notifier: tells its owner when a device of the watched device-interface class
// arrives or is removed. Notifications arrive on the main thread through DeliverDeviceChange,
// which the USB driver layer (and a test) calls with what the platform reported.

#include "platform/Guid.h"

#include <cstdint>
#include <functional>

namespace zlv {

enum TDeviceOperation : uint8_t { doInsert, doRemove };

class TUSBDetector;
using TDeviceChangeEvent = std::function<void(TUSBDetector* Sender, TDeviceOperation Operation)>;

// Device-change event codes and the device-interface record that comes with them.
constexpr uint32_t DBT_DEVICEARRIVAL = 0x8000;
constexpr uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;

struct TDevBroadcastDeviceInterface {
    uint32_t dbcc_size = 32;
    uint32_t dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    TGUID dbcc_classguid;
};

class TUSBDetector {
public:
    explicit TUSBDetector(const TGUID& cg);
    TUSBDetector(const TUSBDetector&) = delete;
    TUSBDetector& operator=(const TUSBDetector&) = delete;
    ~TUSBDetector();

    // Starts and stops receiving notifications for ClassGUID.
    void Open();
    void Close();
    bool IsOpen() const { return FNotifyHandle; }

    const TGUID& ClassGUID() const { return FClassGUID; }
    void SetClassGUID(const TGUID& guid);

    const TDeviceChangeEvent& OnChange() const { return FOnChange; }
    void SetOnChange(TDeviceChangeEvent handler) { FOnChange = std::move(handler); }

    void DoDeviceChange(uint32_t event, const TDevBroadcastDeviceInterface& record);

    // The source of the notifications: hands one device change to every open notifier whose
    // class matches the record's. Call it on the main thread. An error a handler throws is
    // reported (qWarning) and does not stop the others.
    static void DeliverDeviceChange(uint32_t event, const TDevBroadcastDeviceInterface& record);
    // Shorthand: arrival (doInsert) or removal (doRemove) of a device of class guid.
    static void DeliverDeviceChange(TDeviceOperation operation, const TGUID& guid);

private:
    bool FNotifyHandle = false;
    TDeviceChangeEvent FOnChange;
    TGUID FClassGUID;
};

} // namespace zlv
