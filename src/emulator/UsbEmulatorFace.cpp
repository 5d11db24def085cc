// The emulator program's USB face: the command-line options of the emulated programmer.

#include "emulator/EmulatorFace.h"
#include "emulator/FlashModule.h"
#include "emulator/UsbProgrammerFace.h"
#include "usb_dll/UsbWire.h"

#include <QFile>
#include <QTextStream>

namespace zlv {

namespace {

// Adapts UsbProgrammerFace to the emulator's face interface. Configure fills a
// UsbProgrammerOptions from the command line, Start builds and starts the programmer from it, Idle
// saves the seated module's image, and Stop shuts it down.
class TUsbFace : public TEmulatorFace {
public:
    // Destroying the face ends the serving thread even if Stop was never called. A second Stop
    // does nothing because face_ is reset by the first.
    ~TUsbFace() override { Stop(); }

    // Every option is registered through OptionName, and Configure looks each one up by the same
    // name.
    void AddOptions(QCommandLineParser& p) override {
        p.addOption({OptionName("usb"),
                     QStringLiteral("Answer as the USB programmer on the driver's socket: $%1, "
                                    "else $XDG_RUNTIME_DIR/zelvane-usb.sock, else "
                                    "/tmp/zelvane-usb-UID.sock.")
                         .arg(QString::fromLatin1(usbwire::kSocketEnv))});
        p.addOption({OptionName("usb-socket"),
                     QStringLiteral("Answer as the USB programmer on this socket path "
                                    "(implies --usb)."),
                     QStringLiteral("PATH")});
        p.addOption({OptionName("usb-firmware-version"),
                     QStringLiteral("One-byte firmware version of the programmer (default 215, "
                                    "shown as v 2.1.5; 210 makes Zelvane hand the programmer "
                                    "to the firmware updater)."),
                     QStringLiteral("N")});
        p.addOption({OptionName("usb-update-version"),
                     QStringLiteral("One-byte firmware version a flashed firmware image brings "
                                    "(default 215)."),
                     QStringLiteral("N")});
        p.addOption({OptionName("usb-old-programmer"),
                     QStringLiteral("Identify as a programmer that takes the older firmware "
                                    "image (identify reply byte 1 = 0xB1).")});
        p.addOption({OptionName("usb-loader"),
                     QStringLiteral("Start in the firmware loader instead of the firmware.")});
        p.addOption({OptionName("usb-expect-image"),
                     QStringLiteral("The loader flashes only a firmware image equal to this file "
                                    "byte for byte; any other image is discarded and the "
                                    "programmer stays in its loader."),
                     QStringLiteral("FILE")});
        p.addOption({OptionName("usb-partial-record"),
                     QStringLiteral("The loader takes only half of firmware image record N "
                                    "(counted from 1) and refuses it."),
                     QStringLiteral("N")});
        p.addOption({OptionName("usb-module-image"),
                     QStringLiteral("Raw image file of the module seated in the programmer; "
                                    "created erased when missing, saved when the module changes "
                                    "and at exit."),
                     QStringLiteral("FILE")});
        p.addOption({OptionName("usb-module-status"),
                     QStringLiteral("Module status byte of the seated module, giving its "
                                    "geometry (default 0x9C: 2048 pages of 264 bytes). A module "
                                    "is seated when its image or its status is given."),
                     QStringLiteral("BYTE")});
    }

    bool Configure(const QCommandLineParser& p, const TEmulatorCommon& common,
                   QString& error) override {
        // --usb-socket alone switches the face on. When the face is inactive the other options
        // stay unread and Configure still succeeds.
        active_ = p.isSet(OptionName("usb")) || p.isSet(OptionName("usb-socket"));
        if (!active_) return true;
        // An empty path, when only --usb is given, is replaced by the driver's default socket path
        // when the programmer is created.
        o_.socket_path = p.value(OptionName("usb-socket")).toStdString();
        o_.busy_time = std::chrono::microseconds(common.busy_us);
        o_.old_programmer = p.isSet(OptionName("usb-old-programmer"));
        o_.start_in_loader = p.isSet(OptionName("usb-loader"));
        // One table parses all three byte options, so they share the range check and the error
        // text. An option that is not set leaves its target at its default.
        struct Num {
            const char* name;
            uint8_t* target;
        };
        // Default module status, used only if a module ends up seated.
        uint8_t status = TFlashModule::kStatusBrelk;
        for (const Num& n :
             {Num{"usb-firmware-version", &o_.firmware_version},
              Num{"usb-update-version", &o_.update_version}, Num{"usb-module-status", &status}}) {
            if (!p.isSet(OptionName(n.name))) continue;
            int64_t v = 0;
            // Anything outside 0..255, or not a number, stops configuration, and the error names
            // the option.
            if (!ParseOptionNumber(p.value(OptionName(n.name)), 0, 255, v)) {
                error = QStringLiteral("--%1: a byte is expected (0..255 or 0x00..0xFF)")
                            .arg(OptionName(n.name));
                return false;
            }
            *n.target = static_cast<uint8_t>(v);
        }
        if (p.isSet(OptionName("usb-expect-image"))) {
            QFile f(p.value(OptionName("usb-expect-image")));
            if (!f.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("--usb-expect-image: cannot read %1").arg(f.fileName());
                return false;
            }
            // The whole file is kept in memory. On release, the concatenated received records must
            // equal it byte for byte, or the programmer stays in its loader.
            o_.expected_image = f.readAll();
        }
        if (p.isSet(OptionName("usb-partial-record"))) {
            int64_t n = 0;
            // Records count from 1, so 0 is rejected here. The programmer reads a partial_record
            // of 0 as off.
            if (!ParseOptionNumber(p.value(OptionName("usb-partial-record")), 1, 1 << 20, n)) {
                error = QStringLiteral("--usb-partial-record: a record number is expected");
                return false;
            }
            o_.partial_record = static_cast<uint32_t>(n);
        }
        // Either option seats a module. With only a status given, the image path stays empty.
        o_.module_present =
            p.isSet(OptionName("usb-module-image")) || p.isSet(OptionName("usb-module-status"));
        o_.module_status = status;
        o_.module_image = p.value(OptionName("usb-module-image"));
        return true;
    }

    bool Active() const override { return active_; }

    // If start fails, the programmer object is discarded, so Idle and Stop then find nothing to
    // act on.
    bool Start(QString& error) override {
        face_ = std::make_unique<UsbProgrammerFace>(o_);
        if (!face_->start(&error)) {
            face_.reset();
            return false;
        }
        // The flash is taken after start because start seats the configured module.
        const auto flash = face_->flash();
        QString module = QStringLiteral("none");
        // For 2048 pages of 264 bytes from m.img this reads "2048 x 264 bytes, m.img". A module
        // without a flash, or one that is not present, is reported as a status without a module.
        if (o_.module_present)
            module =
                flash && flash->Present()
                    ? QStringLiteral("%1 x %2 bytes%3")
                          .arg(flash->PageCount())
                          .arg(flash->PageSize())
                          .arg(o_.module_image.isEmpty() ? QString()
                                                         : QStringLiteral(", ") + o_.module_image)
                    : QStringLiteral("status without a module");
        // The module and firmware lines follow the socket line. The firmware number is printed as
        // the raw byte, for example 215.
        QTextStream out(stdout);
        // Tests read the socket path from this first line.
        out << QStringLiteral("usb listening %1\n").arg(QString::fromStdString(face_->socketPath()))
            << QStringLiteral("  СМП: %1\n  firmware %2%3\n")
                   .arg(module)
                   .arg(o_.firmware_version)
                   .arg(o_.start_in_loader ? QStringLiteral(" (in the loader)") : QString());
        // Flushing at once lets a process reading stdout see the socket path without waiting for
        // more output.
        out.flush();
        return true;
    }

    // Called from the emulator's idle loop. It goes through the programmer's lock and writes the
    // image only when the module changed.
    void Idle() override {
        if (face_) face_->saveModuleImage();
    }

    // Stops the serving thread and drops the programmer, so a later Start builds a fresh one.
    void Stop() override {
        if (face_) face_->stop();
        face_.reset();
    }

private:
    bool active_ = false;
    UsbProgrammerOptions o_;
    std::unique_ptr<UsbProgrammerFace> face_;
};

} // namespace

// The face stays inactive until Configure sees --usb or --usb-socket.
std::unique_ptr<TEmulatorFace> MakeUsbFace() {
    return std::make_unique<TUsbFace>();
}

} // namespace zlv
