#include "app/core/CommandOpening.h"

namespace zlv {

TDeviceSession OpenForCommand(TDeviceClass& device, const QString& caption,
                              TCommandRefusal& refused) {
    refused = {};
    TDeviceSession session(device);
    if (!session.IsOpen()) {
        refused.error = device.LastError();
        return session;
    }
    if (device.LastError() == deDeviceBusy) {
        // Someone else holds the module: nothing may be read from or written to it.
        refused.error = deDeviceBusy;
        refused.caption = caption;
        refused.message = QStringLiteral("Модуль памяти занят");
        return {};
    }
    if (!device.DeviceState().MP_connected) {
        refused.error = deSMPNotConnected;
        refused.caption = caption;
        refused.message = QStringLiteral("МП не подключен");
        return {};
    }
    return session;
}

} // namespace zlv
