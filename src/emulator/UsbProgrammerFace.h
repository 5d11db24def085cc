#pragma once
// The emulator's USB programmer: serves our usb_dll's protocol on a Unix-domain socket, with a
// removable module seated in it (or not), its firmware and its firmware loader.
//
// Firmware mode answers the module calls and the command blocks 1 (identify), 100 (full
// version) and 21 (enter the loader). In the loader the module calls are refused; command 21
// begins receiving a firmware image, which then arrives record by record (a 2-byte big-endian
// length L and L bytes, one record per data write, at most 2047 bytes). Closing the programmer
// the way its kind expects (with the flash step for the current kind, without it for a programmer
// that takes the older image) flashes what was received and returns to firmware with the new
// version; closing it the other way discards the image and stays in the loader. Aborting the
// transfer (AbortIO) while an image arrives discards it as well.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace zlv {

class TFlashModule;

struct UsbProgrammerOptions {
    std::string socket_path;        // empty: the driver's default path
    uint8_t firmware_version = 215; // one-byte version; 210 asks for a firmware update
    uint8_t update_version = 215;   // the version a flashed firmware image brings
    bool old_programmer = false;    // identifies with 0xB1: takes the older firmware image
    bool start_in_loader = false;
    // The loader's own check of a firmware image: when given, only an image equal to it byte for
    // byte is flashed; anything else is discarded and the programmer stays in its loader.
    QByteArray expected_image;
    // The loader takes only part of this record (counted from 1; 0: none), as a failing cable does.
    uint32_t partial_record = 0;
    // The seated module: its status byte (geometry and ready bit) and raw image file.
    bool module_present = false;
    uint8_t module_status = 0x9C;
    QString module_image; // empty: contents only in memory
    // How long the module stays not ready after an erase or a page write.
    std::chrono::microseconds busy_time{0};
};

struct UsbProgrammerSnapshot {
    uint8_t mode = 0; // usbwire::Mode
    uint8_t firmware_version = 0;
    uint32_t full_version = 0;
    bool module_present = false;
    uint32_t records_received = 0;
    QByteArray image_received; // the records of the last firmware image, as sent
    bool claimed = false;      // a client holds the programmer
};

class UsbProgrammerFace {
public:
    explicit UsbProgrammerFace(UsbProgrammerOptions options);
    ~UsbProgrammerFace();
    UsbProgrammerFace(const UsbProgrammerFace&) = delete;
    UsbProgrammerFace& operator=(const UsbProgrammerFace&) = delete;

    // Plugs the programmer in: creates the socket and serves it on a thread of its own. False
    // with a reason when the module image cannot be used or the socket cannot be created
    // (another programmer answers there, or the path belongs to someone else).
    bool start(QString* error = nullptr);
    // Unplugs it: every connection ends, the socket file goes, the module image is saved.
    void stop();
    bool running() const;
    std::string socketPath() const;

    // Seats a module (with a new status byte when given) or takes it out, while running or not.
    bool insertModule(QString* error = nullptr);
    bool insertModule(uint8_t status, QString* error = nullptr);
    void removeModule();

    // Writes the module image file when the contents changed since the last save.
    bool saveModuleImage();
    // The flash model of the seated module, for tests that inject faults; null when none.
    std::shared_ptr<TFlashModule> flash() const;

    void setFirmwareVersion(uint8_t v);
    UsbProgrammerSnapshot snapshot() const;

    // The one-byte version as the full version (major.minor.release in bits 31-8).
    static uint32_t fullVersionOf(uint8_t v);
    static constexpr uint32_t kLoaderFullVersion = 0xAB010000u;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zlv
