/*
 * Reports the programmer's arrival and removal by watching whether its socket listens. The
 * constructor records the current state without calling the handler. After that, both the periodic
 * timer and the directory watch call check, which compares usbwire::listening with the stored
 * state and calls the handler only on a change. The timer and watch are held in Impl.
 */
#include "usb_dll/UsbHotplug.h"

#include "usb_dll/UsbWire.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

namespace zlv {

struct UsbHotplugWatcher::Impl {
    Handler handler;
    std::string path = usbwire::socketPath();
    bool present = false;
    QTimer timer;
    // The poll alone would do; the directory watch only makes arrival and removal prompt.
    QFileSystemWatcher dirWatch;
};

UsbHotplugWatcher::UsbHotplugWatcher(Handler handler, std::chrono::milliseconds poll)
    : d(std::make_unique<Impl>()) {
    d->handler = std::move(handler);
    d->present = usbwire::listening(d->path);
    const QString dir = QFileInfo(QString::fromStdString(d->path)).absolutePath();
    // A missing directory gets no watch; the poll still notices the socket.
    if (QFileInfo(dir).isDir()) d->dirWatch.addPath(dir);
    QObject::connect(&d->dirWatch, &QFileSystemWatcher::directoryChanged, [this] { check(); });
    d->timer.setInterval(poll);
    d->timer.callOnTimeout([this] { check(); });
    d->timer.start();
}

UsbHotplugWatcher::~UsbHotplugWatcher() = default;

bool UsbHotplugWatcher::present() const {
    return d->present;
}

void UsbHotplugWatcher::check() {
    const bool now = usbwire::listening(d->path);
    if (now == d->present) return;
    d->present = now;
    if (d->handler) d->handler(now);
}

} // namespace zlv
