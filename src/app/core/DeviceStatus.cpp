/*
 * Turns one look at the device into status-bar text. ProbeDevice opens the device, reads its state
 * and closes it again. StatusView maps that probe to the three panel texts and the connected,
 * programmer, update and network flags. ProjectTypePanel gives the fourth panel from the
 * processing options alone.
 */
#include "app/core/DeviceStatus.h"

namespace zlv {

TStatusProbe ProbeDevice(TDeviceClass& device) {
    TStatusProbe p;
    p.opened = device.DeviceOpen();
    if (!p.opened) return p;
    // A busy device still counts as opened, but its state is not read, and StatusView then treats
    // it like one that did not open.
    p.busy = device.LastError() == deDeviceBusy;
    if (!p.busy) p.state = device.DeviceState();
    device.DeviceClose();
    return p;
}

TStatusView StatusView(const TStatusProbe& probe, TDeviceType type) {
    TStatusView v;
    if (!probe.opened || probe.busy) {
        v.panels[0] = QStringLiteral(u"Устройство не подключено");
        return v;
    }
    const TDeviceState& st = probe.state;
    if (!st.connected) {
        v.panels[0] = QStringLiteral(u"Модуль памяти занят");
        return v;
    }
    v.conn = true;
    // A non-zero version marks the programmer. Zero means the other module kind, whose version
    // comes from full_version instead.
    if (st.version != 0) {
        v.prog = true;
        v.start_update = st.version == kUpdateFirmwareVersion;
        v.panels[0] = QStringLiteral(u"Программатор. ") + ver2string(st.version);
        v.panels[1] = QStringLiteral(u"СМП-");
    } else {
        v.network = true;
        v.panels[0] = QStringLiteral(u"Модуль Тальвек. ") + ver_hex2string(st.full_version);
        v.panels[1] = type == dtSMP2C42 ? QStringLiteral(u"СМП-") : QStringLiteral(u"ВМП-");
    }
    if (st.MP_connected) {
        v.panels[1] += ModuleSizeName(st.MP_size) + u' ';
        v.panels[2] =
            QStringLiteral(u"Всего ") + QString::number(st.MP_all) + QStringLiteral(u" байт");
    } else {
        // Without a module the module and byte panels stay empty, while the device panel and the
        // flags set above remain.
        v.panels[1].clear();
        v.panels[2].clear();
    }
    return v;
}

QString ProjectTypePanel(bool need_proc, int processor_type) {
    QString text = QStringLiteral(u"Тип проекта: ");
    if (!need_proc) return text + QStringLiteral(u"не выбран");
    switch (processor_type) {
    case 0:
        return text + QStringLiteral(u"2C42/2Р22"); // Latin C, Cyrillic Р
    case 1:
        return text + QStringLiteral(u"НЦ-31/МС-2109");
    default:
        return text + QStringLiteral(u"???");
    }
}

} // namespace zlv
