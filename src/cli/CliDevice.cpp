/*
 * Builds user-facing messages about the device a module command tried to reach. describeTarget
 * names the USB programmer by its socket path, or the controller by host, port and module kind
 * (ВМП or СМП). deviceRefusal chooses the wording from the opening error. For a device that did
 * not answer, it uses noAnswer, which checks the USB socket path with stat to tell a missing path
 * from a non-socket from a silent programmer.
 */
#include "cli/CliDevice.h"

#include "usb_dll/UsbWire.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace zlv::cli {

QString programmerSocket() {
    return QString::fromStdString(usbwire::socketPath());
}

QString describeTarget(const DeviceTarget& t) {
    if (t.usb) return QStringLiteral("программатор USB (сокет %1)").arg(programmerSocket());
    return QStringLiteral("контроллер %1:%2 (%3)")
        .arg(t.host)
        .arg(t.port)
        .arg(t.wmp ? QStringLiteral("ВМП") : QStringLiteral("СМП"));
}

namespace {

// Why the device did not open at all.
QString noAnswer(const DeviceTarget& t) {
    // A network target has no local file to inspect, so only its address is named.
    if (!t.usb) return QStringLiteral("контроллер %1:%2 не отвечает").arg(t.host).arg(t.port);
    const QString socket = programmerSocket();
    struct stat st {};
    // A relative socket path is resolved against the working directory first. Any stat failure is
    // reported as a missing socket.
    if (::stat(QFileInfo(socket).absoluteFilePath().toLocal8Bit().constData(), &st) != 0)
        return QStringLiteral("программатор не найден: нет сокета %1 (программатор не подключен "
                              "или путь другой: ZLV_USB_SOCKET)")
            .arg(socket);
    // The path exists but is, for example, a regular file or a directory.
    if (!S_ISSOCK(st.st_mode))
        return QStringLiteral("программатор не найден: %1 - не сокет").arg(socket);
    return QStringLiteral("программатор не отвечает (сокет %1)").arg(socket);
}

} // namespace

QString deviceRefusal(const DeviceTarget& t, TDeviceError error, const QString& message) {
    switch (error) {
    case deDeviceBusy: {
        // The device answered, but another party holds its module.
        const QString busy = message.isEmpty() ? QStringLiteral("Модуль памяти занят") : message;
        if (t.usb)
            return QStringLiteral("%1: %2 отвечает, но его держит другая программа")
                .arg(busy, describeTarget(t));
        return QStringLiteral("%1: контроллер %2:%3 отвечает, но его %4 держит другая сторона")
            .arg(busy, t.host)
            .arg(t.port)
            .arg(t.wmp ? QStringLiteral("ВМП") : QStringLiteral("СМП"));
    }
    case deSMPNotConnected:
        return QStringLiteral("%1: %2 ответил, но модуль памяти не вставлен")
            .arg(message.isEmpty() ? QStringLiteral("МП не подключен") : message,
                 describeTarget(t));
    // Every other code, deNotConnected included, is reported as no answer from the target.
    default:
        return QStringLiteral("Устройство не подключено: %1").arg(noAnswer(t));
    }
}

} // namespace zlv::cli
