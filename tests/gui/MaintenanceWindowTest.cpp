// Erase, test and image commands from the window against the emulated controller.

#include "DeviceWindowSupport.h"

#include "links/lan/LANDeviceUnit.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>

using namespace zlv;
using namespace zlv::test;
using namespace Qt::StringLiterals;

namespace {

// 512 * 264 = 135168 bytes, the exact size a full image read must produce.
constexpr int kModuleSize = 512 * 264; // the emulated modules (status 0x8C)

class MaintenanceWindowTest : public DeviceWindowTest {
protected:
    // Opens a window, chooses the given selector entry and runs one tick before any command. In
    // these tests entry 1 gives the "СМП-" labels and entry 2 the "ВМП-" labels.
    std::unique_ptr<TZLV_main_form> onModule(int entry) {
        auto w = openDeviceWindow();
        choose(*w, entry);
        tick(*w);
        return w;
    }

    // The module's contents as the emulator keeps them (saved when it stops).
    QByteArray moduleImage(const QString& file) {
        // The emulator saves module contents to its file only when it stops. It is stopped, the
        // file is read, and then it is restarted so later commands still have a controller.
        EXPECT_TRUE(lan.stop());
        const QByteArray image = readFile(file);
        EXPECT_TRUE(startController());
        return image;
    }
};

// Erasing asks a question first. Cancel leaves the module alone, while Ok erases it, shows a
// completion message without an icon, and leaves the module's catalog empty on reread.
TEST_F(MaintenanceWindowTest, QuickEraseAsksThenEmptiesTheCatalog) {
    ASSERT_TRUE(startController()) << lan.error().toStdString();
    auto w = onModule(1);
    // One entry is written first so the erase has something to remove. takeShown then drops the
    // messages from that write.
    TDevCatalogEntry e = binaryEntry(u"GONE"_s, QByteArray(300, 'g'));
    ASSERT_TRUE(w->MemDevice->AddCatalogEntry(e));
    script->answers = {QMessageBox::Yes};
    run(*w, w->DeviceBurnAction);
    takeShown();

    // Declined: nothing happens to the module.
    script->answers = {QMessageBox::Cancel};
    run(*w, w->DeviceClearSMPCatAction);
    EXPECT_EQ(takeShown(), QStringList{u"Быстрая очистка МП: Очистить МП?"_s});
    // The local catalog is cleared before rereading, so the count of 1 can only come from the
    // module itself.
    w->MemDevice->CatalogClear();
    run(*w, w->DeviceRereadAction);
    EXPECT_EQ(w->MemDevice->CatalogCount(), 1);

    script->answers = {QMessageBox::Ok};
    run(*w, w->DeviceClearSMPCatAction);
    EXPECT_EQ(w->ProgressForm->windowTitle(), u"Быстрая очистка МП..."_s);
    EXPECT_EQ(w->ProgressForm->Label1->text(), u"СМП-???? "_s);
    ASSERT_EQ(script->shown.size(), 2u);
    EXPECT_EQ(script->shown[1].caption, u"Очистка МП"_s);
    EXPECT_EQ(script->shown[1].text, u"Очистка МП завершена"_s);
    EXPECT_EQ(script->shown[1].icon, QMessageBox::NoIcon);
    // The record is cleared so messages from the reread are not mixed with those already checked.
    script->shown.clear();
    run(*w, w->DeviceRereadAction);
    EXPECT_EQ(w->MemDevice->CatalogCount(), 0);
}

// Entry 2 is the built-in module. Ok answers the test question, and the result message reports no
// errors.
TEST_F(MaintenanceWindowTest, QuickTestOfTheBuiltInModule) {
    ASSERT_TRUE(startController());
    auto w = onModule(2);
    script->answers = {QMessageBox::Ok};
    run(*w, w->DeviceTestSMPQuickAction);
    EXPECT_EQ(w->ProgressForm->windowTitle(), u"Быстрый тест МП..."_s);
    EXPECT_EQ(w->ProgressForm->Label1->text(), u"ВМП-???? "_s);
    EXPECT_EQ(takeShown(), (QStringList{u"Быстрая проверка МП: Тестировать МП?"_s,
                                        u"Тест МП: Тест МП завершен. Ошибок нет."_s}));
}

TEST_F(MaintenanceWindowTest, ImageReadEqualsTheModuleAndImageWriteFillsIt) {
    ASSERT_TRUE(startController());
    auto w = onModule(1);
    // The module holds something: a written project.
    TDevCatalogEntry e = binaryEntry(u"IMG"_s, randomBytes(5000, 7));
    ASSERT_TRUE(w->MemDevice->AddCatalogEntry(e));
    script->answers = {QMessageBox::Yes};
    run(*w, w->DeviceBurnAction);
    takeShown();

    const QString copy = dir.filePath(u"copy.bin"_s);
    script->files = {TFileDialogResult{true, {copy}, 1}};
    run(*w, w->DeviceReadImageAction);
    ASSERT_EQ(script->shown.size(), 1u);
    EXPECT_EQ(script->shown[0].kind, TShownDialog::SaveFile);
    EXPECT_EQ(script->shown[0].request.filter, u"Двоичный файл (*.bin)|*.bin"_s);
    EXPECT_EQ(script->shown[0].request.default_ext, u"BIN"_s);
    script->shown.clear();
    EXPECT_EQ(w->ProgressForm->windowTitle(), u"Чтение образа с МП..."_s);
    EXPECT_EQ(w->ProgressForm->Label1->text(), u"copy.bin"_s);
    // The image file is released once the read ends.
    EXPECT_FALSE(w->ImageStream);
    const QByteArray read = readFile(copy);
    ASSERT_EQ(read.size(), kModuleSize);
    // The file read through the window must match, byte for byte, the module contents the emulator
    // saved.
    EXPECT_EQ(read, moduleImage(smp()));

    // An existing file is overwritten only when the operator agrees.
    const QByteArray before = readFile(copy);
    w->MemDevice->CatalogClear();
    script->files = {TFileDialogResult{true, {copy}, 1}};
    // Cancel declines the overwrite warning for the existing copy. The file keeps its earlier
    // contents.
    script->answers = {QMessageBox::Cancel};
    run(*w, w->DeviceReadImageAction);
    EXPECT_EQ(script->shown.back().caption, u"Чтение образа"_s);
    EXPECT_EQ(script->shown.back().text, u"Такой файл существует. Перезаписать?"_s);
    EXPECT_EQ(script->shown.back().icon, QMessageBox::Warning);
    script->shown.clear();
    EXPECT_EQ(readFile(copy), before);

    // Writing an image makes the module exactly that image, without a question.
    const QString source = dir.filePath(u"source.bin"_s);
    // Fills exactly one full module. Writing it must leave the module identical, and only the
    // open-file dialog is shown.
    const QByteArray image = randomBytes(kModuleSize, 8);
    ASSERT_TRUE(writeFile(source, image));
    script->files = {TFileDialogResult{true, {source}, 1}};
    run(*w, w->DeviceBurnImageAction);
    ASSERT_EQ(script->shown.size(), 1u);
    EXPECT_EQ(script->shown[0].kind, TShownDialog::OpenFile);
    EXPECT_EQ(w->ProgressForm->windowTitle(), u"Запись образа на МП..."_s);
    EXPECT_EQ(moduleImage(smp()), image);
}

// Both file dialogs are cancelled. No image file stays open, and the device is released so a
// second client can open the module.
TEST_F(MaintenanceWindowTest, CancelledFileDialogLeavesTheWindowIdle) {
    ASSERT_TRUE(startController());
    auto w = onModule(1);
    script->files = {TFileDialogResult{}};
    run(*w, w->DeviceBurnImageAction);
    script->files = {TFileDialogResult{}};
    run(*w, w->DeviceReadImageAction);
    EXPECT_FALSE(w->ImageStream);
    // The device is closed again: another party can take the module.
    TDevicePtr<TLANDeviceClass> other =
        MakeDevice<TLANDeviceClass>(controllerIp().toStdString(), kLanPort);
    other->SetDevSubtype(dstSMP);
    ASSERT_TRUE(other->DeviceOpen());
    EXPECT_EQ(other->LastError(), deOK);
    other->DeviceClose();
}

// A second client opens the module first. The window's command must then stop with the "Модуль
// памяти занят" message instead of running.
TEST_F(MaintenanceWindowTest, ModuleHeldElsewhereStopsEveryCommand) {
    ASSERT_TRUE(startController());
    auto w = onModule(1);
    TDevicePtr<TLANDeviceClass> other =
        MakeDevice<TLANDeviceClass>(controllerIp().toStdString(), kLanPort);
    other->SetDevSubtype(dstSMP);
    ASSERT_TRUE(other->DeviceOpen());
    run(*w, w->DeviceClearSMPCatAction);
    EXPECT_EQ(takeShown(), QStringList{u"Быстрая очистка МП: Модуль памяти занят"_s});
    other->DeviceClose();
}

// Cancel is pressed after the first progress step, while the read is still running. The partial
// file must be closed on both sides and be shorter than a full module, and the window must be
// enabled with its timer running.
TEST_F(MaintenanceWindowTest, CancelledImageReadClosesTheFile) {
    ASSERT_TRUE(startController({u"--lan-delay"_s, u"100"_s, u"--lan-delay-ms"_s, u"20"_s,
                                 u"--lan-fault-cmd"_s, u"0,61"_s}));
    auto w = onModule(1);
    const QString copy = dir.filePath(u"part.bin"_s);
    script->files = {TFileDialogResult{true, {copy}, 1}};
    // The action is enabled and triggered directly, so the test keeps control while the operation
    // runs and can click Cancel.
    w->DeviceReadImageAction->setEnabled(true);
    w->DeviceReadImageAction->trigger();
    ASSERT_TRUE(w->OperationRunning());
    ASSERT_TRUE(pumpUntil([&] { return w->ProgressForm->ProgressBar1->value() > 0; }));
    w->ProgressForm->Button1->click();
    ASSERT_TRUE(pumpUntil([&] { return !w->OperationRunning(); }));
    EXPECT_EQ(script->shown.back().caption, u"Отмена"_s);
    EXPECT_EQ(script->shown.back().text, u"Текущее действие отменено"_s);
    EXPECT_FALSE(w->ImageStream);
    EXPECT_EQ(w->MemDevice->ImageStream(), nullptr);
    EXPECT_LT(QFileInfo(copy).size(), kModuleSize);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->Timer1->isActive());
}

} // namespace
