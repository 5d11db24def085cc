// The main window's maintenance commands: quick and full erase, quick and full test, and raw
// module images read into a file or written from one.

#include "app/MainFormDeviceUnit.h"
#include "app/ProgressForm.h"

#include <QFile>
#include <QFileInfo>

namespace zlv {
namespace {

const QString kImageFilter = QStringLiteral(u"Двоичный файл (*.bin)|*.bin");

// "СМП-" or, for a networked controller's built-in module, "ВМП-", then the size name.
QString moduleLabel(TDeviceType type, int32_t mp_size) {
    return (type == dtWMP2C42 ? QStringLiteral(u"ВМП-") : QStringLiteral(u"СМП-")) +
           ModuleSizeName(mp_size) + u' ';
}

// The device goes back to the operator: closed once its worker is idle, the image file with it.
void closeDevice(TZLV_main_form& w) {
    TDeviceClass* d = w.MemDevice.get();
    TProjectTransfer::AwaitWorkerIdle(*d);
    d->DeviceClose();
    d->SetImageStream(nullptr);
    if (w.ImageStream) {
        w.ImageStream->close();
        w.ImageStream.reset();
    }
}

// A command that started nothing: device and image file closed, status timer running.
void giveUp(TZLV_main_form& w) {
    devunit::HideProgress(w);
    closeDevice(w);
    devunit::Restart(w);
}

// Before a maintenance command: nothing else holds the device's callbacks, and the opening
// steps pass. False: the command ends here.
bool open(TZLV_main_form& w, const QString& caption) {
    if (w.OperationRunning() || !w.MemDevice) return false;
    w.ReleaseDeviceUnit(); // the transfer sequence lets go of the callbacks it bound
    devunit::BindHandlers(w);
    return devunit::OpenForCommand(w, caption);
}

// Erase and test: the question, the progress window with the module label, the start.
void eraseOrTest(TZLV_main_form& w, const QString& caption, const QString& question,
                 const QString& progress_caption, bool (TDeviceClass::*start)()) {
    if (!open(w, caption)) return;
    if (w.dialogs().ask(caption, question, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok) {
        giveUp(w);
        return;
    }
    TDeviceClass& d = *w.MemDevice.get();
    devunit::ShowProgress(w, progress_caption,
                          moduleLabel(w.DeviceType, d.CurrentDevState().MP_size));
    // A refused start hides the progress window, for the erase commands as for every other.
    if (!(d.*start)()) {
        giveUp(w);
        return;
    }
    devunit::OperationStarted(w);
}

// The end of an erase, test or image operation: the window is the operator's again, then the
// outcome is shown.
void finish(TZLV_main_form& w, const QString& caption, const QString& text, bool failed) {
    devunit::HideProgress(w);
    devunit::OperationEnded(w);
    closeDevice(w);
    if (!text.isEmpty()) {
        if (failed)
            devunit::ShowError(w, caption, text);
        else
            w.dialogs().inform(caption, text);
    }
    devunit::Restart(w);
}

} // namespace

void TZLV_main_form::DeviceClearSMPCatActionExecute() {
    eraseOrTest(*this, QStringLiteral(u"Быстрая очистка МП"), QStringLiteral(u"Очистить МП?"),
                QStringLiteral(u"Быстрая очистка МП..."), &TDeviceClass::StartEraseCatalog);
}

void TZLV_main_form::DeviceClearSMPFullActionExecute() {
    eraseOrTest(*this, QStringLiteral(u"Полная очистка МП"), QStringLiteral(u"Очистить МП?"),
                QStringLiteral(u"Полная очистка МП..."), &TDeviceClass::StartEraseAll);
}

void TZLV_main_form::DeviceTestSMPQuickActionExecute() {
    eraseOrTest(*this, QStringLiteral(u"Быстрая проверка МП"), QStringLiteral(u"Тестировать МП?"),
                QStringLiteral(u"Быстрый тест МП..."), &TDeviceClass::StartQuickTest);
}

void TZLV_main_form::DeviceTestSMPFullActionExecute() {
    eraseOrTest(*this, QStringLiteral(u"Полная проверка МП"), QStringLiteral(u"Тестировать МП?"),
                QStringLiteral(u"Полный тест МП..."), &TDeviceClass::StartFullTest);
}

void TZLV_main_form::DeviceReadImageActionExecute() {
    const QString caption = QStringLiteral(u"Прочитать образ из МП");
    if (!open(*this, caption)) return;
    TFileDialogRequest request;
    request.filter = kImageFilter;
    request.default_ext = QStringLiteral(u"BIN");
    const TFileDialogResult chosen = dialogs().saveFile(request);
    if (!chosen.accepted || chosen.files.isEmpty()) return giveUp(*this);
    const QString path = chosen.files.first();
    if (QFileInfo::exists(path) &&
        dialogs().ask(QStringLiteral(u"Чтение образа"),
                      QStringLiteral(u"Такой файл существует. Перезаписать?"),
                      QMessageBox::Ok | QMessageBox::Cancel,
                      QMessageBox::Warning) != QMessageBox::Ok)
        return giveUp(*this);
    ImageStream = std::make_unique<QFile>(path);
    if (!ImageStream->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // Nothing can be read into a file that cannot be written.
        giveUp(*this);
        devunit::ShowError(*this, QStringLiteral(u"Ошибка"),
                           QStringLiteral(u"Ошибка чтения образа с МП"));
        return;
    }
    devunit::ShowProgress(*this, QStringLiteral(u"Чтение образа с МП..."),
                          QFileInfo(path).fileName());
    MemDevice->SetImageStream(ImageStream.get());
    if (!MemDevice->StartReadImage()) return giveUp(*this);
    devunit::OperationStarted(*this);
}

void TZLV_main_form::DeviceBurnImageActionExecute() {
    const QString caption = QStringLiteral(u"Записать образ на МП");
    if (!open(*this, caption)) return;
    TFileDialogRequest request;
    request.filter = kImageFilter;
    request.default_ext = QStringLiteral(u"BIN");
    const TFileDialogResult chosen = dialogs().openFile(request);
    if (!chosen.accepted || chosen.files.isEmpty()) return giveUp(*this);
    const QString path = chosen.files.first();
    ImageStream = std::make_unique<QFile>(path);
    if (!ImageStream->open(QIODevice::ReadOnly)) {
        giveUp(*this);
        devunit::ShowError(*this, QStringLiteral(u"Ошибка"),
                           QStringLiteral(u"Ошибка записи образа на МП"));
        return;
    }
    devunit::ShowProgress(*this, QStringLiteral(u"Запись образа на МП..."),
                          QFileInfo(path).fileName());
    MemDevice->SetImageStream(ImageStream.get());
    if (!MemDevice->StartBurnImage()) return giveUp(*this);
    devunit::OperationStarted(*this);
}

void TZLV_main_form::ErraseComplete(TDeviceError res) {
    finish(*this, QStringLiteral(u"Очистка МП"),
           res == deOK ? QStringLiteral(u"Очистка МП завершена")
                       : QStringLiteral(u"Операция завершена с ошибкой"),
           res != deOK);
}

void TZLV_main_form::TestComplete(TDeviceError res) {
    finish(*this, QStringLiteral(u"Тест МП"),
           res == deOK ? QStringLiteral(u"Тест МП завершен. Ошибок нет.")
                       : QStringLiteral(u"МП не прошел тест!"),
           res != deOK);
}

void TZLV_main_form::ReadImageComplete(TDeviceError res) {
    finish(*this, QStringLiteral(u"Ошибка"),
           res == deOK ? QString() : QStringLiteral(u"Ошибка чтения образа с МП"), true);
}

void TZLV_main_form::BurnImageComplete(TDeviceError res) {
    finish(*this, QStringLiteral(u"Ошибка"),
           res == deOK ? QString() : QStringLiteral(u"Ошибка записи образа на МП"), true);
}

} // namespace zlv
