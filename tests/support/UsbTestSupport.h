#pragma once
// Shared by the USB tests: an emulated programmer on a fresh socket path, which the driver
// library finds through ZLV_USB_SOCKET.

#include "emulator/UsbProgrammerFace.h"
#include "usb_dll/UsbWire.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <cstdlib>

namespace zlv::test {

// The Qt application some tests need for timers; made once, kept for the run.
inline void ensureApp() {
    static int argc = 1;
    static char name[] = "usb_test";
    static char* argv[] = {name, nullptr};
    static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// Pumps the event loop until pred holds or ms pass.
inline bool pumpUntil(const std::function<bool()>& pred, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct EmulatedProgrammer {
    QTemporaryDir dir;
    std::string path;
    std::unique_ptr<UsbProgrammerFace> face;

    explicit EmulatedProgrammer(UsbProgrammerOptions opt = {}, bool start = true) {
        path = dir.filePath(QStringLiteral("usb.sock")).toStdString();
        ::setenv(usbwire::kSocketEnv, path.c_str(), 1);
        opt.socket_path = path;
        face = std::make_unique<UsbProgrammerFace>(std::move(opt));
        if (start) face->start();
    }
    ~EmulatedProgrammer() { face.reset(); }
    QString file(const QString& name) const { return dir.filePath(name); }
};

inline UsbProgrammerOptions withModule(uint8_t status, const QString& image = {}) {
    UsbProgrammerOptions o;
    o.module_present = true;
    o.module_status = status;
    o.module_image = image;
    return o;
}

// One record of a firmware image: its length (two bytes, high first), then len bytes of fill.
inline QByteArray firmwareRecord(int len, char fill = 'x') {
    QByteArray r;
    r.append(static_cast<char>(len >> 8));
    r.append(static_cast<char>(len & 0xFF));
    r.append(QByteArray(len, fill));
    return r;
}

} // namespace zlv::test
