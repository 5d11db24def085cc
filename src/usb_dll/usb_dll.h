#pragma once
// usb_dll: the driver library of the USB programmer, the only way both programs reach it.
//
// On this platform the programmer is reached over a Unix-domain socket: $ZLV_USB_SOCKET, else
// $XDG_RUNTIME_DIR/zelvane-usb.sock, else /tmp/zelvane-usb-<uid>.sock. The library keeps one
// process-wide connection, opened by InitUSB and closed by CloseUSB / CloseUSB_WoFlash.

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(ZLV_USB_DLL_BUILD)
#define ZLV_USB_API __attribute__((visibility("default")))
#else
#define ZLV_USB_API
#endif

// Its own namespace, because the LAN link's command block shares the record's name.
namespace zlv::usbdll {

// Command block: only com_id is set by the callers; the rest travels as zeros.
struct TComand {
    uint8_t com_id = 0;
    uint8_t CycloneComand = 0;
    uint8_t num_byte = 0;
    std::array<uint8_t, 13> data{};
};
constexpr uint32_t kComandSize = 16;
constexpr uint32_t kComandReplySize = 64;

constexpr uint8_t comIdentify = 1;      // reply byte 1 = 0xB1: takes the older firmware image
constexpr uint8_t comBootLoader = 21;   // enter the loader; in the loader: begin receiving an image
constexpr uint8_t comFullVersion = 100; // reply bytes 0-3: u32 LE, top byte 0xAB in the loader

constexpr uint8_t kOldProgrammerMark = 0xB1;
constexpr uint8_t kLoaderVersionMark = 0xAB;

// The 16 bytes of a command block, field by field.
inline std::array<uint8_t, kComandSize> ComandBytes(const TComand& c) {
    std::array<uint8_t, kComandSize> b{};
    b[0] = c.com_id;
    b[1] = c.CycloneComand;
    b[2] = c.num_byte;
    for (std::size_t i = 0; i < c.data.size(); ++i)
        b[3 + i] = c.data[i];
    return b;
}

ZLV_USB_API bool InitUSB();
ZLV_USB_API void CloseUSB();
ZLV_USB_API void CloseUSB_WoFlash();
ZLV_USB_API void FlashUSB();
ZLV_USB_API bool Read_SMP_config_byte(uint8_t& status, uint8_t& version, bool& present);
ZLV_USB_API bool SetReadSMP(uint8_t channel, uint32_t address);
ZLV_USB_API bool SetWriteSMP(uint8_t channel, uint32_t address);
ZLV_USB_API bool ClearSMP(uint8_t channel, uint16_t first, uint16_t count);
ZLV_USB_API bool SetSmpBufSize(uint8_t channel, uint16_t size);
ZLV_USB_API bool ReadUSBData(void* buf, uint32_t len, uint32_t& done);
ZLV_USB_API bool WriteUSBData(const void* buf, uint32_t len, uint32_t& done);
ZLV_USB_API bool WriteUSBComand(const void* buf, uint32_t len, uint32_t& done);
ZLV_USB_API bool AbortIO();

} // namespace zlv::usbdll
