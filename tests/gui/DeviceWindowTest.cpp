// Device selection and the status display against the emulated programmer and controller.

#include "DeviceWindowSupport.h"

#include "links/lan/LANDeviceUnit.h"
#include "links/usb/WUSBDeviceUnit.h"

#include <QPlainTextEdit>

using namespace zlv;
using namespace zlv::test;
using namespace Qt::StringLiterals;

namespace {

// Selector entries as the operator sees them.
QStringList entries(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

TEST_F(DeviceWindowTest, ProgrammerPanelsFollowThePlugAndTheModule) {
    auto w = openDeviceWindow();
    ASSERT_TRUE(w->MemDevice);
    EXPECT_EQ(w->MemDevice->DeviceType(), dtProg);
    EXPECT_EQ(w->ComboBox1->currentIndex(), 0);

    // Nobody at the programmer's socket.
    tick(*w);
    EXPECT_EQ(panel(*w, 0), u"Устройство не подключено"_s);
    EXPECT_EQ(panel(*w, 1), QString());
    EXPECT_EQ(panel(*w, 2), QString());
    EXPECT_EQ(panel(*w, 3), u"Тип проекта: 2C42/2Р22"_s);
    EXPECT_FALSE(w->DeviceRereadAction->isEnabled());
    EXPECT_FALSE(w->DeviceClearSMPFullAction->isEnabled());
    EXPECT_TRUE(w->AddFileToCatalog->isEnabled());
    EXPECT_TRUE(w->Memo1->isReadOnly());

    // The programmer arrives with a Brelk module: every module command, the full ones too.
    ASSERT_TRUE(startProgrammer()) << usb.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] {
        tick(*w);
        return panel(*w, 0) != u"Устройство не подключено"_s;
    }));
    EXPECT_EQ(panel(*w, 0), u"Программатор. v 2.1.5"_s);
    EXPECT_EQ(panel(*w, 1), u"СМП-528К "_s);
    EXPECT_EQ(panel(*w, 2), u"Всего 0 байт"_s);
    EXPECT_EQ(w->StatusPanels[1]->accessibleName(), u"СМП-528К "_s);
    for (QAction* a :
         {w->DeviceRereadAction, w->DeviceBurnAction, w->DeviceClearSMPCatAction,
          w->DeviceClearSMPFullAction, w->DeviceTestSMPQuickAction, w->DeviceTestSMPFullAction,
          w->DeviceReadImageAction, w->DeviceBurnImageAction})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

    // Unplugged again: back to "not connected" and no module commands.
    ASSERT_TRUE(usb.stop());
    ASSERT_TRUE(pumpUntil([&] {
        tick(*w);
        return panel(*w, 0) == u"Устройство не подключено"_s;
    }));
    EXPECT_FALSE(w->DeviceBurnAction->isEnabled());
    EXPECT_TRUE(script->shown.empty());
}

// Firmware 210 hands the programmer to the updater: the timer stops, the dialog is shown and the
// window closes however the dialog was closed.
TEST_F(DeviceWindowTest, ProgrammerAskingForAnUpdateEndsTheWindow) {
    ASSERT_TRUE(startProgrammer(u"0x9C"_s, {u"--usb-firmware-version"_s, u"210"_s}))
        << usb.error().toStdString();
    auto w = openDeviceWindow();
    script->dialogs.push_back([](QDialog&) { return int(QDialog::Rejected); });
    w->Timer1->start();
    ASSERT_TRUE(pumpUntil([&] { return !w->isVisible(); }));
    ASSERT_EQ(script->shown.size(), 1u);
    EXPECT_EQ(script->shown[0].kind, TShownDialog::Exec);
    EXPECT_EQ(script->shown[0].caption, u"Обновление ПО программатора"_s);
    EXPECT_FALSE(w->Timer1->isActive());
}

TEST_F(DeviceWindowTest, NetworkModulePanelsAndCommands) {
    ASSERT_TRUE(startController({u"--lan-version"_s, u"0x01020300"_s}))
        << lan.error().toStdString();
    auto w = openDeviceWindow();
    w->processor_type = 1; // a network device always takes 2С42 programs
    choose(*w, 1);
    ASSERT_TRUE(w->MemDevice);
    EXPECT_EQ(w->DeviceType, dtSMP2C42);
    EXPECT_EQ(w->CurNetDeviceNum, 0);
    tick(*w);
    EXPECT_EQ(panel(*w, 0), u"Модуль Тальвек. v 1.2.3"_s);
    EXPECT_EQ(panel(*w, 1), u"СМП-???? "_s); // 512 pages of 264 bytes has no size name
    EXPECT_EQ(panel(*w, 2), u"Всего 0 байт"_s);
    EXPECT_EQ(panel(*w, 3), u"Тип проекта: 2C42/2Р22"_s);
    EXPECT_EQ(w->processor_type, 0);
    EXPECT_TRUE(w->need_proc);
    EXPECT_TRUE(w->DeviceBurnAction->isEnabled());
    EXPECT_TRUE(w->DeviceTestSMPQuickAction->isEnabled());
    // Full erase and full test are for the programmer only.
    EXPECT_FALSE(w->DeviceClearSMPFullAction->isEnabled());
    EXPECT_FALSE(w->DeviceTestSMPFullAction->isEnabled());
    // The frame operations of the 2С42 format.
    EXPECT_EQ(entries(w->ComboBox3), (QStringList{u"Добавить NULL в конец кадра"_s,
                                                  u"Убрать все NULL"_s, u"Убрать все пробелы"_s}));

    choose(*w, 2);
    EXPECT_EQ(w->DeviceType, dtWMP2C42);
    tick(*w);
    EXPECT_EQ(panel(*w, 1), u"ВМП-???? "_s);

    // The controller goes silent: the window says so without freezing on it.
    lan.kill();
    ASSERT_TRUE(pumpUntil([&] {
        tick(*w);
        return panel(*w, 0) == u"Устройство не подключено"_s;
    }));
    EXPECT_EQ(panel(*w, 1), QString());
    EXPECT_FALSE(w->DeviceRereadAction->isEnabled());
}

TEST_F(DeviceWindowTest, ModuleHeldByAnotherPartyIsShownBusy) {
    ASSERT_TRUE(startController());
    auto w = openDeviceWindow();
    choose(*w, 1);
    // Another PC holds the removable module.
    TDevicePtr<TLANDeviceClass> other =
        MakeDevice<TLANDeviceClass>(controllerIp().toStdString(), kLanPort);
    other->SetDevSubtype(dstSMP);
    ASSERT_TRUE(other->DeviceOpen());
    ASSERT_EQ(other->LastError(), deOK);
    tick(*w);
    EXPECT_EQ(panel(*w, 0), u"Устройство не подключено"_s);
    EXPECT_FALSE(w->DeviceBurnAction->isEnabled());
    other->DeviceClose();
}

TEST_F(DeviceWindowTest, WithoutDeviceObjectOnlySettingsAndSearchRemain) {
    auto w = openWindow();
    w->Timer1->stop();
    w->first_time = false; // no entry was chosen: no device object
    w->Timer1Timer();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(panel(*w, i), QString()) << i;
    EXPECT_TRUE(w->OptionsAction->isEnabled());
    EXPECT_TRUE(w->DeviceNetworkAction->isEnabled());
    for (QAction* a : {w->ProjectOpenAction, w->DeviceRereadAction, w->AddFileToCatalog,
                       w->EditorSearchAction, w->EditorRunAction})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(DeviceWindowTest, SelectorChoosesAndKeepsDeviceObjects) {
    auto w = openWindow();
    w->Timer1->stop();
    w->NetDevices = {{loopbackHost(21), u"A"_s}, {loopbackHost(22), u"B"_s}};
    w->FillCombo();
    EXPECT_EQ(
        entries(w->ComboBox1),
        (QStringList{u"СМП на программаторе USB"_s, u"СМП на Тальвек - A"_s,
                     u"ВМП на Тальвек - A"_s, u"СМП на Тальвек - B"_s, u"ВМП на Тальвек - B"_s}));
    w->Timer1Timer();
    const TDeviceClass* programmer = w->MemDevice.get();
    ASSERT_NE(programmer, nullptr);

    choose(*w, 3); // СМП of B
    auto* lanDevice = dynamic_cast<TLANDeviceClass*>(w->MemDevice.get());
    ASSERT_NE(lanDevice, nullptr);
    EXPECT_EQ(QString::fromStdString(lanDevice->IP()), loopbackHost(22));
    EXPECT_EQ(w->DeviceType, dtSMP2C42);
    EXPECT_EQ(w->CurNetDeviceNum, 1);

    // Choosing the entry already chosen does nothing.
    choose(*w, 3);
    EXPECT_EQ(w->MemDevice.get(), lanDevice);
    // The other module of the same controller is always a new object.
    choose(*w, 4);
    EXPECT_EQ(w->DeviceType, dtWMP2C42);
    EXPECT_EQ(w->CurNetDeviceNum, 1);
    EXPECT_TRUE(dynamic_cast<TLANDeviceClass*>(w->MemDevice.get()));

    // Back to the programmer, then a programmer entry again keeps that object and its catalog.
    choose(*w, 0);
    TDeviceClass* prog = w->MemDevice.get();
    ASSERT_TRUE(dynamic_cast<TWUSBDeviceClass*>(prog));
    TDevCatalogEntry e = binaryEntry(u"KEEP"_s, QByteArray(10, 'k'));
    ASSERT_TRUE(prog->AddCatalogEntry(e));
    w->CurDeviceNum = -1; // as after the network dialog
    choose(*w, 0);
    EXPECT_EQ(w->MemDevice.get(), prog);
    EXPECT_EQ(prog->CatalogCount(), 1);
    EXPECT_TRUE(script->shown.empty());
}

TEST_F(DeviceWindowTest, ChangingDeviceAsksToSaveAChangedProject) {
    auto w = openDeviceWindow();
    TDevCatalogEntry e = binaryEntry(u"P"_s, QByteArray(10, 'p'));
    ASSERT_TRUE(w->MemDevice->AddCatalogEntry(e));
    w->project_changed = true;
    w->project_name = dir.filePath(u"mine.zvp"_s);
    w->Memo1->setPlainText(u"G01"_s);

    // "No": the project is dropped with the device object.
    script->answers = {QMessageBox::No};
    choose(*w, 1);
    EXPECT_EQ(takeShown(), QStringList{u"Проект не сохранен: Сохранить проект?"_s});
    EXPECT_FALSE(w->project_changed);
    EXPECT_EQ(w->project_name, u"Проект.zvp"_s);
    EXPECT_TRUE(w->windowTitle().endsWith(u" - Проект.zvp"_s));
    EXPECT_TRUE(w->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(w->MemDevice->CatalogCount(), 0);

    // "Yes" with the save dialog cancelled: nothing is lost, the device stays as it was.
    TDeviceClass* network = w->MemDevice.get();
    TDevCatalogEntry e2 = binaryEntry(u"Q"_s, QByteArray(10, 'q'));
    ASSERT_TRUE(network->AddCatalogEntry(e2));
    w->project_changed = true;
    script->answers = {QMessageBox::Yes};
    script->files = {TFileDialogResult{}};
    choose(*w, 0);
    EXPECT_EQ(w->MemDevice.get(), network);
    EXPECT_EQ(network->CatalogCount(), 1);
    EXPECT_TRUE(w->project_changed);
    EXPECT_EQ(w->ComboBox1->currentIndex(), 1);
    EXPECT_EQ(w->CurDeviceNum, 1);
    EXPECT_EQ(w->DeviceType, dtSMP2C42);

    // "Yes" and saved: the project is in the file, then the programmer comes.
    const QString file = dir.filePath(u"saved.zvp"_s);
    script->answers = {QMessageBox::Yes};
    script->files = {TFileDialogResult{true, {file}, 1}};
    choose(*w, 0);
    EXPECT_TRUE(dynamic_cast<TWUSBDeviceClass*>(w->MemDevice.get()));
    const LoadedProject saved = loadProject(file);
    ASSERT_TRUE(saved.ok);
    ASSERT_EQ(saved.entries.size(), 1u);
    EXPECT_EQ(CatalogEntryName(saved.entries[0]), u"Q"_s);
}

} // namespace
