// The status bar's texts for each kind of probe result, and the module label.

#include "app/core/DeviceStatus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zlv {
namespace {

// An opened, connected probe; version is the programmer's one-byte version and full_version the
// network module's, size picks the module label and all is the byte count shown in the third
// panel.
TStatusProbe connectedProbe(uint8_t version, uint32_t full_version, bool module, int32_t size,
                            int32_t all = 0) {
    TStatusProbe p;
    p.opened = true;
    p.state.connected = true;
    p.state.version = version;
    p.state.full_version = full_version;
    p.state.MP_connected = module;
    p.state.MP_size = size;
    p.state.MP_all = all;
    return p;
}

// The three status-bar panels and the four flags StatusView must return.
struct Case {
    std::string name;
    TStatusProbe probe;
    TDeviceType type;
    std::array<QString, 3> panels;
    bool conn, prog, update, network;
};

TEST(DeviceStatus, PanelsForEachProbe) {
    // Three probes short of a connection: not opened, opened but busy, and opened without being
    // busy or connected; the first two share one message, the third gets its own.
    TStatusProbe closed;
    TStatusProbe busy;
    busy.opened = true;
    busy.busy = true;
    TStatusProbe held; // opened, but the controller says another party holds it
    held.opened = true;
    const std::vector<Case> cases = {
        {"does not open",
         closed,
         dtProg,
         {u"Устройство не подключено"_qs, {}, {}},
         false,
         false,
         false,
         false},
        {"busy",
         busy,
         dtSMP2C42,
         {u"Устройство не подключено"_qs, {}, {}},
         false,
         false,
         false,
         false},
        {"not connected",
         held,
         dtSMP2C42,
         {u"Модуль памяти занят"_qs, {}, {}},
         false,
         false,
         false,
         false},
        {"programmer with a Brelk module",
         connectedProbe(215, 0, true, 540672, 1234),
         dtProg,
         {u"Программатор. v 2.1.5"_qs, u"СМП-528К "_qs, u"Всего 1234 байт"_qs},
         true,
         true,
         false,
         false},
        {"programmer without a module",
         connectedProbe(215, 0, false, 0),
         dtProg,
         {u"Программатор. v 2.1.5"_qs, {}, {}},
         true,
         true,
         false,
         false},
        {"programmer asking for an update",
         connectedProbe(210, 0, true, 2162688),
         dtProg,
         {u"Программатор. v 2.1.0"_qs, u"СМП-2М "_qs, u"Всего 0 байт"_qs},
         true,
         true,
         true,
         false},
        {"programmer 209 is shown normally",
         connectedProbe(209, 0, true, 2162688),
         dtProg,
         {u"Программатор. v 2.0.9"_qs, u"СМП-2М "_qs, u"Всего 0 байт"_qs},
         true,
         true,
         false,
         false},
        {"programmer 211 is shown normally",
         connectedProbe(211, 0, true, 2162688),
         dtProg,
         {u"Программатор. v 2.1.1"_qs, u"СМП-2М "_qs, u"Всего 0 байт"_qs},
         true,
         true,
         false,
         false},
        {"network removable module of an odd size",
         connectedProbe(0, 0x01000000, true, 1081344, 7),
         dtSMP2C42,
         {u"Модуль Тальвек. v 1.0.0"_qs, u"СМП-???? "_qs, u"Всего 7 байт"_qs},
         true,
         false,
         false,
         true},
        {"network built-in module",
         connectedProbe(0, 0x01020300, true, 8650752),
         dtWMP2C42,
         {u"Модуль Тальвек. v 1.2.3"_qs, u"ВМП-8М "_qs, u"Всего 0 байт"_qs},
         true,
         false,
         false,
         true},
        {"network controller without module",
         connectedProbe(0, 0x01000000, false, 0),
         dtWMP2C42,
         {u"Модуль Тальвек. v 1.0.0"_qs, {}, {}},
         true,
         false,
         false,
         true},
    };
    // Panels are compared as std::string so that a failure prints readable text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TStatusView v = StatusView(c.probe, c.type);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(v.panels[i].toStdString(), c.panels[i].toStdString()) << "panel " << i;
        EXPECT_EQ(v.conn, c.conn);
        EXPECT_EQ(v.prog, c.prog);
        EXPECT_EQ(v.start_update, c.update);
        EXPECT_EQ(v.network, c.network);
    }
}

TEST(DeviceStatus, ProjectTypePanel) {
    EXPECT_EQ(ProjectTypePanel(true, 0), u"Тип проекта: 2C42/2Р22"_qs);
    // The C is Latin, the Р Cyrillic.
    EXPECT_EQ(ProjectTypePanel(true, 0).at(14), QChar(u'C'));
    EXPECT_EQ(ProjectTypePanel(true, 0).at(19), QChar(u'Р'));
    EXPECT_EQ(ProjectTypePanel(true, 1), u"Тип проекта: НЦ-31/МС-2109"_qs);
    EXPECT_EQ(ProjectTypePanel(true, 7), u"Тип проекта: ???"_qs);
    EXPECT_EQ(ProjectTypePanel(false, 1), u"Тип проекта: не выбран"_qs);
}

} // namespace
} // namespace zlv
