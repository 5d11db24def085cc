// The main window's maintenance commands: quick and full erase, quick and full test, and raw
// module images read into a file or written from one.

#include "app/MainFormDeviceUnit.h"
#include "app/ProgressForm.h"
#include "app/core/ModuleCommands.h"

#include <QTimer>

namespace zlv {
namespace {

const QString kImageFilter = QStringLiteral(u"Двоичный файл (*.bin)|*.bin");

// Runs one maintenance command through the module-command unit zelvane-cli runs too; the
// window adds its questions, file dialogs, progress window and messages.
void runModuleCommand(TZLV_main_form& w, TModuleCommandKind kind) {
    TZLV_main_form::TDeviceUnit& u = *w.device_unit_;
    if (u.operation_running || !w.MemDevice) return;
    w.Timer1->stop();
    w.ReleaseDeviceUnit(); // what ran before lets go of the device's callbacks

    TModuleCommand::Hooks h;
    h.post = u.posted->poster();
    h.ask = [&w](const TModuleQuestion& q) {
        return w.dialogs().ask(q.caption, q.text, QMessageBox::Ok | QMessageBox::Cancel,
                               q.warning ? QMessageBox::Warning : QMessageBox::NoIcon) ==
               QMessageBox::Ok;
    };
    h.chooseImageFile = [&w](TModuleCommandKind k) {
        TFileDialogRequest request;
        request.filter = kImageFilter;
        request.default_ext = QStringLiteral(u"BIN");
        const TFileDialogResult chosen = k == TModuleCommandKind::ReadImage
                                             ? w.dialogs().saveFile(request)
                                             : w.dialogs().openFile(request);
        return chosen.accepted && !chosen.files.isEmpty() ? chosen.files.first() : QString();
    };
    h.progressShow = [&w](const QString& caption, const QString& text) {
        devunit::ShowProgress(w, caption, text);
    };
    h.finished = [&w, kind](const TModuleOutcome& out) {
        if (out.cancelled) return w.CancelActionComplete(out.error);
        switch (kind) {
        case TModuleCommandKind::EraseCatalog:
        case TModuleCommandKind::EraseAll:
            return w.ErraseComplete(out.error);
        case TModuleCommandKind::QuickTest:
        case TModuleCommandKind::FullTest:
            return w.TestComplete(out.error);
        case TModuleCommandKind::ReadImage:
            return w.ReadImageComplete(out.error);
        case TModuleCommandKind::BurnImage:
            return w.BurnImageComplete(out.error);
        }
    };
    u.module_command = std::make_unique<TModuleCommand>(*w.MemDevice.get(), w.DeviceType, h);
    TModuleOutcome refused;
    if (!u.module_command->Start(kind, refused)) {
        // A refused start hides the progress window, for the erase commands as for every other.
        devunit::HideProgress(w);
        if (!refused.message.isEmpty()) {
            if (refused.warning)
                devunit::ShowError(w, refused.caption, refused.message);
            else
                w.dialogs().inform(refused.caption, refused.message);
        }
        devunit::Restart(w);
        return;
    }
    devunit::OperationStarted(w);
}

// The end of an erase, test or image operation (device and image file already closed): the
// window is the operator's again, then the outcome is shown.
void finish(TZLV_main_form& w, const QString& caption, const QString& text, bool failed) {
    devunit::HideProgress(w);
    devunit::OperationEnded(w);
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
    runModuleCommand(*this, TModuleCommandKind::EraseCatalog);
}

void TZLV_main_form::DeviceClearSMPFullActionExecute() {
    runModuleCommand(*this, TModuleCommandKind::EraseAll);
}

void TZLV_main_form::DeviceTestSMPQuickActionExecute() {
    runModuleCommand(*this, TModuleCommandKind::QuickTest);
}

void TZLV_main_form::DeviceTestSMPFullActionExecute() {
    runModuleCommand(*this, TModuleCommandKind::FullTest);
}

void TZLV_main_form::DeviceReadImageActionExecute() {
    runModuleCommand(*this, TModuleCommandKind::ReadImage);
}

void TZLV_main_form::DeviceBurnImageActionExecute() {
    runModuleCommand(*this, TModuleCommandKind::BurnImage);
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
