// The main window's transfer commands: reading the project from a module and writing it to one,
// over the same transfer sequence zelvane-cli runs; the window adds its questions, the progress
// window and its messages. Also what every module command shares: opening steps, progress
// window, completion hand-over and cancel.

#include "app/MainFormDeviceUnit.h"
#include "app/ProgressForm.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>

namespace zlv {
namespace {

constexpr int kStatusTickMs = 250;
const QString kErrorCaption = QStringLiteral(u"Ошибка");

bool fixedSlotCase(const TZLV_main_form& w) {
    return w.DeviceType == dtProg && w.processor_type == 1 && w.need_proc;
}

// What both transfers hand the sequence from the window: completions through the device unit's
// own queue, and each step's text on the progress window.
TProjectTransfer::Hooks windowHooks(TZLV_main_form& w) {
    TProjectTransfer::Hooks hooks;
    hooks.post = w.device_unit_->posted->poster();
    hooks.progressText = [&w](const QString& text) {
        w.ProgressForm->Label1->setText(text);
        w.ProgressForm->ProgressBar1->setValue(0);
    };
    return hooks;
}

} // namespace

namespace devunit {

void Restart(TZLV_main_form& w) {
    w.Timer1->start(kStatusTickMs);
}

void ShowProgress(TZLV_main_form& w, const QString& caption, const QString& text) {
    TProgressForm* p = w.ProgressForm;
    if (p->parentWidget()) {
        // A child window would be disabled with the main window, its Cancel button too; as a
        // window of its own it stays usable while the main window waits for the operation.
        p->setParent(nullptr, p->windowFlags());
        w.device_unit_->progress_form.reset(p);
    }
    p->setWindowTitle(caption);
    p->Label1->setText(text);
    p->ProgressBar1->setAccessibleName(caption);
    p->ProgressBar1->setValue(0);
    const QRect main = w.frameGeometry();
    p->move(main.left() + main.width() / 2 - p->width() / 2,
            main.top() + main.height() / 2 - p->height() / 2);
    p->show();
}

void HideProgress(TZLV_main_form& w) {
    w.ProgressForm->hide();
}

void ShowError(TZLV_main_form& w, const QString& caption, const QString& text) {
    w.dialogs().inform(caption, text, QMessageBox::Warning);
}

void OperationStarted(TZLV_main_form& w) {
    TZLV_main_form::TDeviceUnit& u = *w.device_unit_;
    u.operation_running = true;
    ++u.generation;
    w.Timer1->stop();
    w.setEnabled(false);
}

void OperationEnded(TZLV_main_form& w) {
    w.device_unit_->operation_running = false;
    w.setEnabled(true);
}

} // namespace devunit

void TZLV_main_form::DeviceRereadActionExecute() {
    TDeviceUnit& u = *device_unit_;
    if (u.operation_running || !MemDevice) return;
    Timer1->stop();
    AwaitStatusProbe();
    TProjectTransfer::Hooks hooks = windowHooks(*this);
    hooks.continueAfterCSError = [this](int) {
        return dialogs().ask(QStringLiteral(u"Чтение файла"),
                             QStringLiteral(u"Ошибка чтения файла! Продолжить?"),
                             QMessageBox::Ok | QMessageBox::Cancel,
                             QMessageBox::Warning) == QMessageBox::Ok;
    };
    hooks.finished = [this](const TTransferOutcome& out) {
        project_changed = out.project_changed;
        if (out.cancelled) return CancelActionComplete(out.error);
        devunit::HideProgress(*this);
        devunit::OperationEnded(*this);
        if (!out.message.isEmpty()) {
            devunit::ShowError(*this, out.caption, out.message);
        }
        cur_catalog_entry_num = 0;
        TDeviceCatalog* catalog = MemDevice.catalog();
        cur_catalog_entry =
            catalog && catalog->CatalogCount() > 0 ? catalog->Catalog(0) : TDevCatalogEntry{};
        FillCatalogGrid();
        CurCatalogEntryChanged();
        StringGrid1->setFocus();
        devunit::Restart(*this);
    };
    u.transfer = std::make_unique<TProjectTransfer>(*MemDevice.get(), std::move(hooks));
    devunit::ShowProgress(*this, QStringLiteral(u"Чтение..."), QString());
    TTransferOutcome refused;
    if (!u.transfer->StartRead(fixedSlotCase(*this), refused)) {
        devunit::HideProgress(*this);
        if (!refused.message.isEmpty()) devunit::ShowError(*this, refused.caption, refused.message);
        devunit::Restart(*this);
        return;
    }
    Memo1->clear();
    text_changed = false;
    devunit::OperationStarted(*this);
}

void TZLV_main_form::DeviceBurnActionExecute() {
    TDeviceUnit& u = *device_unit_;
    if (u.operation_running || !MemDevice) return;
    if (dialogs().ask(
            QStringLiteral(u"Предупреждение"), QStringLiteral(u"Записать проект на модуль?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) != QMessageBox::Yes)
        return;
    Timer1->stop();
    AwaitStatusProbe();
    TProjectTransfer::Hooks hooks = windowHooks(*this);
    hooks.finished = [this](const TTransferOutcome& out) {
        if (out.project_changed) project_changed = true;
        if (out.cancelled) return CancelActionComplete(out.error);
        devunit::HideProgress(*this);
        devunit::OperationEnded(*this);
        if (!out.message.isEmpty()) {
            devunit::ShowError(*this, out.caption, out.message);
        } else {
            cur_catalog_entry_num = 0;
            FillCatalogGrid();
        }
        devunit::Restart(*this);
    };
    u.transfer = std::make_unique<TProjectTransfer>(*MemDevice.get(), std::move(hooks));

    TConversionSettings settings;
    settings.need_proc = need_proc;
    settings.processor_type = processor_type;
    settings.vz_200 = vz_200;
    settings.del_space = del_space;
    settings.del_empty_string = del_empty_string;
    // The window's own conversion shows its error and selects the failing line itself.
    const TWriteConverter convert = [this](TDeviceCatalog&, int item, TConversionFailure&) {
        return RunWritePostprocess(item);
    };
    devunit::ShowProgress(*this, QStringLiteral(u"Запись..."), QString());
    TTransferOutcome refused;
    if (!u.transfer->StartWrite(fixedSlotCase(*this), settings, convert, refused)) {
        devunit::HideProgress(*this);
        if (refused.project_changed) project_changed = true;
        if (refused.entry >= 0 && refused.conversion.message.isEmpty()) {
            // The conversion has shown its error; the failing entry becomes the current one.
            FillCatalogGrid();
            StringGridSkip = true;
            cur_catalog_entry_num = refused.entry;
            cur_catalog_entry = MemDevice->Catalog(refused.entry);
            StringGrid1->selectRow(refused.entry);
        } else if (!refused.message.isEmpty()) {
            devunit::ShowError(*this, refused.caption, refused.message);
        }
        devunit::Restart(*this);
        return;
    }
    devunit::OperationStarted(*this);
}

void TZLV_main_form::DeviceCancelActionExecute() {
    if (MemDevice) MemDevice->CancelAction();
}

void TZLV_main_form::CancelActionComplete(TDeviceError) {
    // The sequence that ran has closed the device and any image file before it reports.
    dialogs().inform(QStringLiteral(u"Отмена"), QStringLiteral(u"Текущее действие отменено"));
    if (TDeviceCatalog* catalog = MemDevice.catalog()) catalog->CalculateMPStat();
    cur_catalog_entry_num = 0;
    devunit::HideProgress(*this);
    FillCatalogGrid();
    CurCatalogEntryChanged();
    devunit::OperationEnded(*this);
    devunit::Restart(*this);
}

} // namespace zlv
