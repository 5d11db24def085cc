#pragma once
// The opening steps every module command shares: the device opens, nobody else holds its module,
// and a module is seated. The project transfer, the maintenance commands and zelvane-cli all
// open through here, so the checks and their operator texts exist once.

#include "device/DeviceSession.h"

#include <QString>

namespace zlv {

// Why a command was not started: the device error and the operator's message with its caption.
// An empty message: the window says nothing (its status display shows the device state).
struct TCommandRefusal {
    TDeviceError error = deOK;
    QString caption;
    QString message;
};

// Opens the device for the command named caption. On success the session is open and the device
// state read; otherwise the session holds nothing (a device that did open is closed again) and
// refused says why:
//   - the device does not open: deNotConnected, no message;
//   - another party holds the module: deDeviceBusy, "Модуль памяти занят";
//   - no module: deSMPNotConnected, "МП не подключен".
TDeviceSession OpenForCommand(TDeviceClass& device, const QString& caption,
                              TCommandRefusal& refused);

} // namespace zlv
