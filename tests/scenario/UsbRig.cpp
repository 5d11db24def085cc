// The USB programmer link against the emulator program's programmer face.

#include "LinkRig.h"
#include "links/usb/WUSBDeviceUnit.h"
#include "support/EmulatorProcess.h"
#include "usb_dll/UsbWire.h"

#include <QTemporaryDir>

#include <cstdlib>

namespace zlv::test {

namespace {

// UsbRig has the emulator listen on a Unix socket inside a temporary folder and points the driver
// library at that socket through an environment variable. The rig must therefore exist before any
// device is made.
class UsbRig : public LinkRig {
public:
    UsbRig() {
        // dir_ is declared before path_, so the folder already exists when the socket path is
        // taken from it.
        path_ = dir_.filePath(QStringLiteral("usb.sock"));
        // The driver library finds the programmer through the environment.
        ::setenv(usbwire::kSocketEnv, path_.toLocal8Bit().constData(), 1);
    }

    bool startDevice(std::optional<uint8_t> status) override { return start(status, {}); }
    bool hasFaultPlan() const override { return true; }
    // Every fault plan also sends the module image and limits the fault to operation 7. The switch
    // has no default, so an unlisted fault adds nothing more.
    bool startFaultyDevice(uint8_t status, const QString& image, TReplyFault fault) override {
        // Operation 7 is the programmer protocol's data read.
        QStringList f{QStringLiteral("--usb-module-image"), image, QStringLiteral("--usb-fault-op"),
                      QStringLiteral("7")};
        switch (fault) {
        case TReplyFault::Late:
            f << QStringLiteral("--usb-delay") << QStringLiteral("20")
              << QStringLiteral("--usb-delay-ms") << QStringLiteral("150");
            break;
        case TReplyFault::Lost:
            f << QStringLiteral("--usb-lose-every") << QStringLiteral("40");
            break;
        case TReplyFault::Corrupted:
            f << QStringLiteral("--usb-corrupt") << QStringLiteral("5");
            break;
        case TReplyFault::Vanish:
            f << QStringLiteral("--usb-vanish-after") << QStringLiteral("60");
            break;
        }
        return start(status, f);
    }
    // A programmer's transfer is not repeated: whatever goes wrong ends the operation.
    TDeviceError outcomeUnder(TReplyFault fault) const override {
        // Late is the only fault that still ends in deOK.
        return fault == TReplyFault::Late ? deOK : deOperationError;
    }
    void stopDevice() override { emulator_.stop(); }
    TDevicePtr<TDeviceClass> makeDevice() override { return MakeDevice<TWUSBDeviceClass>(); }
    // pullModule opens its own connection and gives it a 2-second deadline. It counts as success
    // only when the transaction works and the reply status is stOK, and the socket is closed
    // either way.
    bool pullModule() override {
        const int fd = usbwire::connectUnix(path_.toStdString());
        if (fd < 0) return false;
        usbwire::Reply r;
        const bool ok = usbwire::transact(fd, usbwire::opCtlRemoveModule, {}, r,
                                          usbwire::Deadline::in(std::chrono::seconds(2))) &&
                        r.status == usbwire::stOK;
        ::close(fd);
        return ok;
    }
    bool hasNotifier() const override { return true; }

private:
    // Every launch passes the socket path and a busy time of 200. Startup counts as working only
    // when launch returns text starting with "usb listening".
    bool start(std::optional<uint8_t> status, const QStringList& extra) {
        QStringList args{QStringLiteral("--usb-socket"), path_, QStringLiteral("--busy-us"),
                         QStringLiteral("200")};
        if (status) args << QStringLiteral("--usb-module-status") << QString::number(*status);
        return emulator_.launch(args + extra).startsWith(QStringLiteral("usb listening"));
    }

    QTemporaryDir dir_;
    QString path_;
    // emulator_ is declared last, so it is destroyed first, before the folder holding its socket
    // is removed.
    EmulatorProcess emulator_;
};

} // namespace

std::unique_ptr<LinkRig> MakeUsbRig() {
    return std::make_unique<UsbRig>();
}

} // namespace zlv::test
