#pragma once
// The device object for a removable module seated in the USB programmer: the 17 link operations
// over the driver library usb_dll. Create it with MakeDevice<TWUSBDeviceClass>() so the arrival
// probe runs once the object is whole.

#include "device/DeviceClass.h"

namespace zlv {

// The device-interface class of the programmer's driver.
extern const TGUID kUSBProgrammerGUID;

class TWUSBDeviceClass : public TDeviceClass {
public:
    TWUSBDeviceClass();
    ~TWUSBDeviceClass() override;

    // The 24-bit flash address of a module byte address: (page << page_bits) | offset.
    static uint32_t FlashAddress(int addr, int page_size, int page_bits);

protected:
    void FGetDeviceState() override;                        // 1
    bool FOpenDevice() override;                            // 2
    void FCloseDevice() override;                           // 3
    uint32_t FGetFullVersion() override;                    // 4
    bool FTakeDevice(int timeout) override;                 // 5
    void FReleaseDevice() override;                         // 6
    bool FSetReadAddr(int addr) override;                   // 7
    bool FReadData(uint8_t* buf, int size) override;        // 8
    bool FSetWriteAddr(int addr) override;                  // 9
    bool FWriteData(const uint8_t* buf, int size) override; // 10
    bool FStopReadWrite() override;                         // 11
    bool FEraseBlocks(int first, int count) override;       // 12
    bool FSetBufferSize(int size) override;                 // 13
    void FAbortIO() override;                               // 14
    bool FSetBootMode() override;                           // 15
    bool FStartUpdate() override;                           // 16
    TDeviceState FGetDevState() override;                   // 17

private:
    bool sendBootCommand();
    // Keeps the process-wide hot-plug watcher alive while a programmer object exists.
    std::shared_ptr<void> FHotplug;
};

} // namespace zlv
