// The main window's unit for device selection and status: the device selector, replacing the
// device object, the status tick with its panels and enabled commands, and the network list.

#include "app/MainFormDeviceUnit.h"
#include "app/NetSettingsForm.h"
#include "app/ProgressForm.h"
#include "app/UpdateForm.h"
#include "app/core/CommandEnabling.h"
#include "app/core/NetDeviceList.h"
#include "links/lan/LANDeviceUnit.h"
#include "links/usb/WUSBDeviceUnit.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace zlv {
namespace {

constexpr int kStatusTickMs = 250;

QAction* actionFor(TZLV_main_form& w, TCommand c) {
    switch (c) {
    case TCommand::ProjectNew:
        return w.ProjectNewAction;
    case TCommand::ProjectOpen:
        return w.ProjectOpenAction;
    case TCommand::ProjectSave:
        return w.ProjectSaveAction;
    case TCommand::AddNewFile:
        return w.AddNewFileToCatalog;
    case TCommand::AddFile:
        return w.AddFileToCatalog;
    case TCommand::RemFile:
        return w.RemFileFromCatalog;
    case TCommand::FileProp:
        return w.FilePropCatalog;
    case TCommand::SaveCatAsTxt:
        return w.SaveCatAsTxtAction;
    case TCommand::CheckAllFiles:
        return w.CheckAllFilesAction;
    case TCommand::Options:
        return w.OptionsAction;
    case TCommand::FileUp:
        return w.FileUpCatalog;
    case TCommand::FileDown:
        return w.FileDownCatalog;
    case TCommand::DeviceBurn:
        return w.DeviceBurnAction;
    case TCommand::DeviceReread:
        return w.DeviceRereadAction;
    case TCommand::DeviceClearCat:
        return w.DeviceClearSMPCatAction;
    case TCommand::DeviceClearFull:
        return w.DeviceClearSMPFullAction;
    case TCommand::DeviceTestQuick:
        return w.DeviceTestSMPQuickAction;
    case TCommand::DeviceTestFull:
        return w.DeviceTestSMPFullAction;
    case TCommand::DeviceReadImage:
        return w.DeviceReadImageAction;
    case TCommand::DeviceBurnImage:
        return w.DeviceBurnImageAction;
    case TCommand::DeviceNetwork:
        return w.DeviceNetworkAction;
    case TCommand::EditorOpenFile:
        return w.EditorOpenFileAction;
    case TCommand::EditorSaveFile:
        return w.EditorSaveFileAction;
    case TCommand::EditorOk:
        return w.EditorOkAction;
    case TCommand::EditorCancel:
        return w.EditorCancelAction;
    case TCommand::CheckFile:
        return w.CheckFileAction;
    case TCommand::EditorSearch:
        return w.EditorSearchAction;
    case TCommand::EditorReplace:
        return w.EditorReplaceAction;
    case TCommand::EditorRun:
        return w.EditorRunAction;
    case TCommand::EditorZoomIn:
        return w.EditorZoomInAction;
    case TCommand::EditorZoomOut:
        return w.EditorZoomOutAction;
    }
    return nullptr;
}

void setPanel(QLabel* panel, const QString& text) {
    if (panel->text() == text) return;
    panel->setText(text);
    // Screen readers announce the panel by its text; an empty panel still has a name.
    panel->setAccessibleName(text.isEmpty() ? panel->objectName() : text);
}

} // namespace

void TZLV_main_form::SetupDeviceUnit() {
    device_unit_ = std::make_shared<TDeviceUnit>();
    ComboBox1->setAccessibleName(QStringLiteral(u"Устройство"));
    ComboBox3->setAccessibleName(QStringLiteral(u"Действие"));
    connect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Change(); });
    connect(DeviceNetworkAction, &QAction::triggered, this, &TZLV_main_form::SpeedButton22Click);
    connect(DeviceRereadAction, &QAction::triggered, this,
            &TZLV_main_form::DeviceRereadActionExecute);
    connect(DeviceBurnAction, &QAction::triggered, this, &TZLV_main_form::DeviceBurnActionExecute);
    connect(DeviceClearSMPCatAction, &QAction::triggered, this,
            &TZLV_main_form::DeviceClearSMPCatActionExecute);
    connect(DeviceClearSMPFullAction, &QAction::triggered, this,
            &TZLV_main_form::DeviceClearSMPFullActionExecute);
    connect(DeviceTestSMPQuickAction, &QAction::triggered, this,
            &TZLV_main_form::DeviceTestSMPQuickActionExecute);
    connect(DeviceTestSMPFullAction, &QAction::triggered, this,
            &TZLV_main_form::DeviceTestSMPFullActionExecute);
    connect(DeviceReadImageAction, &QAction::triggered, this,
            &TZLV_main_form::DeviceReadImageActionExecute);
    connect(DeviceBurnImageAction, &QAction::triggered, this,
            &TZLV_main_form::DeviceBurnImageActionExecute);
    // The cancel command is the progress window's button; it stays available.
    DeviceCancelAction->setEnabled(true);
    connect(DeviceCancelAction, &QAction::triggered, this,
            &TZLV_main_form::DeviceCancelActionExecute);
}

void TZLV_main_form::ComboBox1Change() {
    const int index = ComboBox1->currentIndex();
    if (index == CurDeviceNum) return;
    TDeviceUnit& u = *device_unit_;
    u.prev_device_num = CurDeviceNum;
    u.prev_net_device_num = CurNetDeviceNum;
    u.prev_device_type = DeviceType;
    CurDeviceNum = index;
    CurNetDeviceNum = -1;
    const TDeviceChoice choice = ChoiceForTag(ComboBox1->itemData(index).toInt());
    // A tag beyond the list (never made by FillCombo) chooses nothing.
    if (choice.net_index >= static_cast<int>(NetDevices.size())) return;
    DeviceType = choice.type;
    CurNetDeviceNum = choice.net_index;
    ChangeDeviceType();
}

void TZLV_main_form::ChangeDeviceType() {
    TDeviceUnit& u = *device_unit_;
    AwaitStatusProbe();
    ++u.generation;
    if (MemDevice && project_changed) {
        const auto answer = dialogs().ask(
            QStringLiteral(u"Проект не сохранен"), QStringLiteral(u"Сохранить проект?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
        if (answer == QMessageBox::Yes) {
            ProjectSave();
            // A save that did not happen must not lose the project with the device object:
            // the change is abandoned and the selector shows the device in use again.
            if (project_changed) {
                CurDeviceNum = u.prev_device_num;
                CurNetDeviceNum = u.prev_net_device_num;
                DeviceType = u.prev_device_type;
                ComboBox1->setCurrentIndex(CurDeviceNum);
                return;
            }
        }
        project_changed = false;
        project_name = QStringLiteral(u"Проект.zvp");
        SetCaption();
        StringGrid1->setRowCount(1);
        for (int c = 0; c < StringGrid1->columnCount(); ++c)
            StringGrid1->setItem(0, c, new QTableWidgetItem);
        Memo1->clear();
    }

    auto prepare = [this](TDeviceClass& d) {
        TDeviceUnit& unit = *device_unit_;
        if (!unit.progress)
            unit.progress = std::make_unique<TProgressBarIndicator>(ProgressForm->ProgressBar1);
        d.SetProgressBar(unit.progress.get());
        d.SetTimeoutFactor(TimeoutFactor);
        d.SetMaxProgNum(100);
    };
    bool replaced = false;
    if (DeviceType != dtNone &&
        !(DeviceType == dtProg && MemDevice && MemDevice->DeviceType() == dtProg))
        ReleaseDeviceUnit();
    switch (DeviceType) {
    case dtProg:
        if (MemDevice && MemDevice->DeviceType() != dtProg) {
            MemDevice.reset();
            replaced = true;
        }
        if (!MemDevice) {
            MemDevice.reset(MakeDevice<TWUSBDeviceClass>());
            prepare(*MemDevice.get());
            replaced = true;
        }
        break;
    case dtSMP2C42:
    case dtWMP2C42: {
        MemDevice.reset();
        const TNetDevice& net = NetDevices[static_cast<size_t>(CurNetDeviceNum)];
        // The status tick looks at the controller off this thread; a look here would hold the
        // window for a silent controller's whole reply time.
        auto lan = MakeDevice<TLANDeviceClass>(net.ip.toStdString(), kLanPort,
                                               TLANDeviceClass::TCreationProbe::Skip);
        lan->SetDevSubtype(DeviceType == dtSMP2C42 ? dstSMP : dstWMP);
        MemDevice.reset(std::move(lan));
        prepare(*MemDevice.get());
        processor_type = 0;
        replaced = true;
        break;
    }
    case dtNone:
        break;
    }
    if (replaced) {
        // The grid shows the catalog of the device object in use, never one destroyed with
        // the object it belonged to.
        cur_catalog_entry_num = 0;
        cur_catalog_entry = {};
        FillCatalogGrid();
    }
}

bool TZLV_main_form::StatusProbeRunning() const {
    return device_unit_ && device_unit_->probe_running;
}

void TZLV_main_form::AwaitStatusProbe() {
    if (device_unit_) device_unit_->joinProbe();
}

void TZLV_main_form::ReleaseDeviceUnit() {
    if (!device_unit_) return;
    device_unit_->joinProbe();
    device_unit_->transfer.reset();
    device_unit_->module_command.reset();
}

bool TZLV_main_form::OperationRunning() const {
    return device_unit_ && device_unit_->operation_running;
}

void TZLV_main_form::Timer1Timer() {
    TDeviceUnit& u = *device_unit_;
    if (first_time) {
        // From now on the progress window's Cancel button cancels the running operation.
        connect(ProgressForm->Button1, &QPushButton::clicked, DeviceCancelAction, &QAction::trigger,
                Qt::UniqueConnection);
        first_time = false;
        if (ComboBox1->count() > 0) {
            ComboBox1->setCurrentIndex(0);
            ComboBox1Change();
        }
        // The catalog exists now: work an earlier run had to leave unsaved can come back.
        OfferRecoveredProject();
        // Then a project file named at start (or handed over meanwhile): the offer comes first
        // because the recovery file is the only copy of that work, and a taken offer is then
        // protected by the opening's unsaved-changes question.
        start_offers_done_ = true;
        OpenRequestedProjects();
        return;
    }
    if (u.operation_running) return;
    if (!MemDevice) {
        ApplyStatus(nullptr);
        return;
    }
    if (u.probe_running) return; // the last look is still out; its result comes
    TDeviceClass* device = MemDevice.get();
    if (device->DeviceType() == dtProg) {
        // The programmer answers over a local socket at once, and its arrival notifier works on
        // this thread too: a probe here never races it.
        const TStatusProbe probe = ProbeDevice(*device);
        ApplyStatus(&probe);
        return;
    }
    // A network controller may be silent for its whole reply time: look off this thread and
    // apply the result here, unless the device or the window's business changed meanwhile.
    u.joinProbe();
    u.probe_running = true;
    const uint64_t generation = u.generation;
    // The window joins this thread before it destroys the device or itself; a result still
    // queued when the window goes is discarded with it.
    u.probe_thread = std::thread([this, device, generation, calls = u.posted.get()] {
        const TStatusProbe probe = ProbeDevice(*device);
        calls->post([self = this, device, generation, probe] {
            TDeviceUnit& unit = *self->device_unit_;
            unit.joinProbe();
            if (generation != unit.generation || unit.operation_running ||
                self->MemDevice.get() != device)
                return;
            self->ApplyStatus(&probe);
        });
    });
}

void TZLV_main_form::ApplyStatus(const TStatusProbe* probe) {
    TDeviceUnit& u = *device_unit_;
    std::array<QString, 4> texts;
    TEnablingInput in;
    if (probe) {
        const TStatusView view = StatusView(*probe, DeviceType);
        for (size_t i = 0; i < 3; ++i)
            texts[i] = view.panels[i];
        if (view.network) {
            need_proc = true;
            processor_type = 0;
        }
        if (view.start_update) {
            // The programmer goes to the firmware updater and this program ends.
            Timer1->stop();
            ShowUpdateDialog();
            close();
            return;
        }
        texts[3] = ProjectTypePanel(need_proc, processor_type);
        in.has_device = true;
        in.conn = view.conn;
        in.prog = view.prog;
        TDeviceCatalog* catalog = MemDevice.catalog();
        in.catalog_count = catalog ? catalog->CatalogCount() : 0;
        in.need_proc = need_proc;
        in.entry_need_p_proc = cur_catalog_entry.need_p_proc;
        in.entry_txt_valid = cur_catalog_entry.file_txt_valid;
        in.text_changed = text_changed;
        const QList<QTableWidgetSelectionRange> ranges = StringGrid1->selectedRanges();
        if (!ranges.isEmpty()) {
            in.selection_top = ranges.first().topRow() + 1;
            in.selection_bottom = ranges.first().bottomRow() + 1;
            for (const auto& r : ranges) {
                in.selection_top = std::min(in.selection_top, r.topRow() + 1);
                in.selection_bottom = std::max(in.selection_bottom, r.bottomRow() + 1);
            }
        }
    }

    const TEnabling enabling = CommandEnabling(in);
    for (const auto& [command, on] : enabling.commands)
        if (QAction* a = actionFor(*this, command)) a->setEnabled(on);
    if (enabling.selector_enabled) ComboBox3->setEnabled(*enabling.selector_enabled);
    if (enabling.editor_read_only) Memo1->setReadOnly(*enabling.editor_read_only);

    const bool type_changed = StatusPanels[3]->text() != texts[3];
    for (size_t i = 0; i < texts.size(); ++i)
        setPanel(StatusPanels[i], texts[i]);
    if (!type_changed || !need_proc) return;
    ComboBox3->clear();
    if (processor_type == 0) {
        ComboBox3->addItems({QStringLiteral(u"Добавить NULL в конец кадра"),
                             QStringLiteral(u"Убрать все NULL"),
                             QStringLiteral(u"Убрать все пробелы")});
    } else if (processor_type == 1) {
        ComboBox3->addItems(
            {QStringLiteral(u"Удалить номера кадров"), QStringLiteral(u"Перенумеровать кадры")});
    } else {
        ComboBox3->setEnabled(false);
        EditorRunAction->setEnabled(false);
        return;
    }
    ComboBox3->setCurrentIndex(0);
    // The item kept in the settings comes back once the selector has its items.
    if (!u.selector_filled && editor_action_ >= 0 && editor_action_ < ComboBox3->count())
        ComboBox3->setCurrentIndex(editor_action_);
    u.selector_filled = true;
}

void TZLV_main_form::SpeedButton22Click() {
    Timer1->stop();
    AwaitStatusProbe();
    const std::vector<TNetDevice> backup = NetDevices;
    TNetSettingsForm form(this, dialogs());
    form.NetDevices = &NetDevices;
    if (dialogs().exec(form) == QDialog::Accepted) {
        FillCombo();
        ComboBox1->setCurrentIndex(0);
    } else {
        NetDevices = backup;
    }
    Timer1->start(kStatusTickMs);
}

void TZLV_main_form::ShowUpdateDialog() {
    TUpdateForm form(this, dialogs());
    dialogs().exec(form);
}

} // namespace zlv
