#include "app/MainForm.h"

#include "app/AboutForm.h"
#include "app/ProgressForm.h"
#include "app/core/AppVersion.h"
#include "app/core/ProjectFile.h"
#include "app/core/SettingsFile.h"
#include "platform/DebugLog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>

namespace zlv {
namespace {

constexpr int kStatusTickMs = 250;
constexpr int kNetTagBase = 1000; // selector tag of a built-in module: device number + 1000

QString defaultProjectName() {
    return QStringLiteral(u"Проект.zvp");
}

// The hourglass for the length of a scope.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TZLV_main_form::TZLV_main_form(TEnvironment env, QWidget* parent)
    : QMainWindow(parent), settings_path_(std::move(env.settings_path)),
      log_path_(std::move(env.log_path)), dialogs_(std::move(env.dialogs)),
      recovery_folder_(std::move(env.recovery_folder)) {
    setObjectName(QStringLiteral(u"ZLV_main_form"));
    if (!dialogs_) dialogs_ = std::make_unique<TQtDialogs>();
    dialogs_->attach(this);

    CreateFrame();
    CreateActions();
    CreateMenus();
    FillToolBars();
    SetupCatalogUnit();
    SetupEditorUnit();
    SetupDeviceUnit();

    // The windows the program creates after the main window, in their order.
    ProgressForm = new TProgressForm(this);
    AboutForm = new TAboutForm(this);

    connect(Timer1, &QTimer::timeout, this, &TZLV_main_form::Timer1Timer);
    FormCreate();
}

TZLV_main_form::~TZLV_main_form() {
    Timer1->stop();
    ReleaseDeviceUnit();
    MemDevice.reset();
}

void TZLV_main_form::FormCreate() {
    NetDevices.clear();
    OpenSettings(settings_path_);
    FillCombo();

    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral(u"№"), QStringLiteral(u"№ п."), QStringLiteral(u"Название"),
         QStringLiteral(u"Разм.текст"), QStringLiteral(u"Разм.обр."), QStringLiteral(u"Обр."),
         QStringLiteral(u"Дата")});
    StringGridSkip = false;
    TrueBoolStr = QStringLiteral(u"Да");
    FalseBoolStr = QStringLiteral(u"Нет");

    first_time = true;
    Timer1->start(kStatusTickMs);

    // Dropped files are taken by the catalog view's drop handlers.
    setAcceptDrops(true);

    text_changed = false;
    editor_active = false;
    project_changed = false;
    project_name = defaultProjectName();

    // The caption names the program already: an application display name would be appended to
    // it a second time by the window system integration.
    QGuiApplication::setApplicationDisplayName(QString());
    SetCaption();

    open_log(log_path_);
}

bool TZLV_main_form::FormClose() {
    if (project_changed) {
        const auto answer = dialogs().ask(
            QStringLiteral(u"Проект не сохранен"), QStringLiteral(u"Сохранить проект?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question);
        if (answer == QMessageBox::Cancel) return false;
        if (answer == QMessageBox::Yes) {
            ProjectSaveActionExecute();
            // A save that did not happen (dialog cancelled, overwrite declined, write failed)
            // must not lose the project: the window stays open.
            if (project_changed) return false;
        }
    }
    Timer1->stop();
    ReleaseDeviceUnit();
    MemDevice.reset();
    SaveSettings(settings_path_);
    NetDevices.clear();
    close_log();
    return true;
}

void TZLV_main_form::closeEvent(QCloseEvent* event) {
    if (closed_ || FormClose()) {
        closed_ = true;
        ProgressForm->hide();
        event->accept();
    } else {
        event->ignore();
    }
}

void TZLV_main_form::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_before_) return;
    shown_before_ = true;
    // Centred on the screen when first shown, whatever position the settings held.
    if (const QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TZLV_main_form::OpenSettings(const QString& path) {
    TSettingsValues v;
    ReadSettingsFile(path, v);
    move(v.Left, v.Top);
    resize(v.Width, v.Height);
    CurDeviceNum = v.CurDeviceNum;
    need_proc = v.need_proc;
    processor_type = v.processor_type;
    editor_action_ = v.Action;
    ComboBox3->setCurrentIndex(v.Action);
    TimeoutFactor = v.TimeoutFactor;
    merge_wrd_cmd = v.merge_wrd_cmd;
    fix_prog_num = v.fix_prog_num;
    del_space = v.del_space;
    del_empty_string = v.del_empty_string;
    vz_200 = v.vz_200;
    for (TNetDevice& d : v.NetDevices)
        NetDevices.push_back(std::move(d));
}

void TZLV_main_form::SaveSettings(const QString& path) {
    TSettingsValues v;
    // A maximised or minimised window keeps the place it returns to.
    const bool away = isMaximized() || isMinimized() || isFullScreen();
    const QRect place = away ? normalGeometry() : QRect(pos(), size());
    v.Left = place.x();
    v.Top = place.y();
    v.Width = place.width();
    v.Height = place.height();
    v.CurDeviceNum = CurDeviceNum;
    v.need_proc = need_proc;
    v.processor_type = processor_type;
    // The selector is empty until the project type is known; the stored item then stands.
    v.Action = ComboBox3->currentIndex() >= 0 ? ComboBox3->currentIndex() : editor_action_;
    v.TimeoutFactor = TimeoutFactor;
    v.merge_wrd_cmd = merge_wrd_cmd;
    v.fix_prog_num = fix_prog_num;
    v.del_space = del_space;
    v.del_empty_string = del_empty_string;
    v.vz_200 = vz_200;
    v.NetDevices = NetDevices;
    if (!WriteSettingsFile(path, v))
        qWarning("Zelvane: the settings could not be written to %s",
                 qUtf8Printable(QFileInfo(path).absoluteFilePath()));
}

void TZLV_main_form::FillCombo() {
    ComboBox1->clear();
    ComboBox1->addItem(QStringLiteral(u"СМП на программаторе USB"), 0);
    for (int i = 1; i <= static_cast<int>(NetDevices.size()); ++i) {
        const QString& name = NetDevices[static_cast<size_t>(i - 1)].name;
        ComboBox1->addItem(QStringLiteral(u"СМП на Тальвек - ") + name, i);
        ComboBox1->addItem(QStringLiteral(u"ВМП на Тальвек - ") + name, i + kNetTagBase);
    }
    CurDeviceNum = -1;
    ComboBox1->setCurrentIndex(-1);
}

void TZLV_main_form::SetCaption() {
    setWindowTitle(MainCaption(project_name));
}

void TZLV_main_form::N32Click() {
    AboutForm->Label1->setText(AppTitle());
    dialogs().exec(*AboutForm);
}

void TZLV_main_form::N7Click() {
    close();
}

bool TZLV_main_form::ProjectSave() {
    TFileDialogRequest request;
    request.filter = QStringLiteral(u"Файл проекта (*.zvp)|*.zvp");
    request.default_ext = QStringLiteral(u"ZVP");
    request.file_name = project_name;
    const TFileDialogResult chosen = dialogs().saveFile(request);
    if (!chosen.accepted || chosen.files.isEmpty()) return false;
    // The name changes only with a completed save: a declined or failed one leaves the caption
    // and the project's name as they were.
    const QString path = chosen.files.first();

    if (QFileInfo::exists(path) &&
        dialogs().ask(QStringLiteral(u"Предупреждение"),
                      QStringLiteral(u"Такой файл существует. Перезаписать?"),
                      QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return true; // nothing written; the project stays marked as changed

    TProjectHeader header;
    header.DeviceType = DeviceType;
    header.need_proc = need_proc;
    header.processor_type = processor_type;
    header.hex = CheckBox2->isChecked();
    ProjectFileOutcome outcome;
    {
        WaitCursor wait;
        outcome = SaveProject(path, MemDevice.catalog(), header);
    }
    if (!outcome.ok) {
        dialogs().inform(outcome.caption, outcome.message);
        return true; // the project stays marked as changed
    }
    project_name = path;
    project_changed = false;
    return true;
}

void TZLV_main_form::ProjectSaveActionExecute() {
    if (ProjectSave()) SetCaption();
}

void TZLV_main_form::BringToFront() {
    // Out of the task bar as it was before: a maximised window stays maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

} // namespace zlv
