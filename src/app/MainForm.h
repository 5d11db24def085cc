#pragma once
// TZLV_main_form: the main window. The frame (tool bars, catalog panel, editor panel, status
// bar), every command as a named action in its menus, tool bars and pop-up menus, the window's
// state fields, its creation and closing, the settings it keeps between runs, and the About box.
// The behaviour of the catalog, device, editor and project commands lives in their own units.

#include "app/DeviceHolder.h"
#include "app/Dialogs.h"
#include "app/core/define.h"
#include "device/DeviceUnit.h"

#include <QMainWindow>

#include <array>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFile;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTableWidget;
class QTimer;
class QToolBar;

namespace zlv {

class TAboutForm;
class TProgressForm;
struct TStatusProbe;

class TZLV_main_form : public QMainWindow {
    Q_OBJECT
public:
    // Where the window keeps its files and how it talks to the operator. main() passes the
    // program's own paths and the real dialogs; tests pass temporary paths and a script.
    struct TEnvironment {
        QString settings_path; // the settings file (program path + ".ini")
        QString log_path;      // the debug log (program path + ".log")
        std::unique_ptr<TDialogs> dialogs;
        QString recovery_folder = {}; // where unsaved work goes on a signal; empty: the default
    };

    explicit TZLV_main_form(TEnvironment env, QWidget* parent = nullptr);
    ~TZLV_main_form() override;

    TDialogs& dialogs() { return *dialogs_; }
    const QString& settingsPath() const { return settings_path_; }

    // --- State of the window, shared by the window's units ---------------------------------
    TDeviceHolder MemDevice;            // the device object, or none
    int cur_catalog_entry_num = 0;      // entry shown in the editor
    TDevCatalogEntry cur_catalog_entry; // a copy of it (sharing its text and buffer)
    bool first_time = true;             // the status timer has not ticked yet
    bool text_changed = false;          // the editor text differs from its entry
    bool editor_active = false;
    bool project_changed = false;       // the project has unsaved changes
    bool merge_wrd_cmd = false;         // НЦ-31 / МС-2109: merge words into one command
    bool fix_prog_num = true;           // 2С42: keep program numbers when moving entries
    bool del_space = true;              // 2С42: delete spaces
    bool del_empty_string = true;       // 2С42: delete empty lines
    bool vz_200 = false;                // 2С42: the ВЗ-20х variant
    QString project_name;               // path of the project file, or "Проект.zvp"
    TDeviceType DeviceType = dtNone;    // kind of the current device
    bool need_proc = true;              // convert program texts to the binary form
    int32_t processor_type = 0;         // 0 = 2С42 / 2Р22, 1 = НЦ-31 / МС-2109
    int32_t TimeoutFactor = 3;          // 1 (fast PCs) .. 5 (slow PCs)
    bool StringGridSkip = false;        // ignore the next grid selection event once
    std::vector<TNetDevice> NetDevices; // known network controllers
    int CurDeviceNum = -1;              // selected entry of the device selector
    int CurNetDeviceNum = -1;           // index into NetDevices, -1 = none
    std::unique_ptr<QFile> ImageStream; // image file of a running image operation
    QString TrueBoolStr;                // how the grid shows a Boolean: "Да" / "Нет"
    QString FalseBoolStr;
    QString BoolToStr(bool value) const { return value ? TrueBoolStr : FalseBoolStr; }

    // --- The frame ----------------------------------------------------------------------------
    QToolBar* ToolBar1;   // top: project, module, check, settings, network search
    QSplitter* Splitter1; // 2-pixel splitter between the two panels
    QWidget* LeftPanel;
    QComboBox* ComboBox1;      // device selector
    QToolBar* ToolBar2;        // catalog tool bar
    QTableWidget* StringGrid1; // catalog grid
    QWidget* RightPanel;
    QToolBar* ToolBar3;                    // editor: file, confirm/cancel, check, clipboard, HEX
    QToolBar* ToolBar4;                    // editor: frame operation, search, zoom
    QCheckBox* CheckBox2;                  // "HEX"
    QComboBox* ComboBox3;                  // frame-operation selector
    QPlainTextEdit* Memo1;                 // program text
    std::array<QLabel*, 4> StatusPanels{}; // 220, 150, 200 and 50 pixels
    QTimer* Timer1;                        // 250 ms status timer
    QMenu* PopupMenu1;                     // catalog grid's pop-up
    QMenu* PopupMenu2;                     // editor text's pop-up
    TProgressForm* ProgressForm;
    TAboutForm* AboutForm;

    // --- Commands -----------------------------------------------------------------------------
    QAction* ProjectNewAction;
    QAction* ProjectOpenAction;
    QAction* ProjectSaveAction;
    QAction* N7; // "Выход"
    QAction* AddNewFileToCatalog;
    QAction* AddFileToCatalog;
    QAction* RemFileFromCatalog;
    QAction* FilePropCatalog;
    QAction* SaveCatAsTxtAction;
    QAction* CheckAllFilesAction;
    QAction* OptionsAction;
    QAction* FileUpCatalog;
    QAction* FileDownCatalog;
    QAction* DeviceBurnAction;
    QAction* DeviceBurnMenuItem; // its item in the module menu, "Записать проект в МП"
    QAction* DeviceRereadAction;
    QAction* DeviceClearSMPCatAction;
    QAction* DeviceClearSMPFullAction;
    QAction* DeviceTestSMPQuickAction;
    QAction* DeviceTestSMPFullAction;
    QAction* DeviceReadImageAction;
    QAction* DeviceBurnImageAction;
    QAction* DeviceCancelAction;
    QAction* DeviceNetworkAction; // "Поиск сетевого устройства" (SpeedButton22)
    QAction* EditorOpenFileAction;
    QAction* EditorSaveFileAction;
    QAction* EditorOkAction;
    QAction* EditorCancelAction;
    QAction* CheckFileAction;
    QAction* EditCopy1;
    QAction* EditCut1;
    QAction* EditPaste1;
    QAction* EditorSearchAction;
    QAction* EditorReplaceAction;
    QAction* EditorRunAction;
    QAction* EditorZoomInAction;
    QAction* EditorZoomOutAction;
    QAction* EditSelectAll1;
    QAction* EditUndo1;
    QAction* N32; // "О программе"

    // --- Handlers -----------------------------------------------------------------------------
    void FormCreate();
    // The closing steps; false when the operator chose to keep the window open.
    bool FormClose();
    void OpenSettings(const QString& path);
    void SaveSettings(const QString& path);
    void FillCombo();
    void SetCaption();
    void N32Click();
    void N7Click();
    void Timer1Timer();
    // The save dialog and the save; true when the operator confirmed a file name.
    bool ProjectSave();
    void ProjectSaveActionExecute();

    // Brings the window forward when a second copy of the program starts.
    void BringToFront();
    // The program was told to end (SIGTERM, SIGINT, SIGHUP): close without asking anything; the
    // settings are written, a running operation ends with the device, and a project with unsaved
    // changes goes to the recovery file, which the next start offers.
    void CloseWithoutQuestions();
    const QString& recoveryFolder() const { return recovery_folder_; }

    // --- Catalog view, conversion pipeline, project commands (MainFormCatalog.cpp) -----------
    void FillCatalogGrid();
    void CurCatalogEntryChanged();
    bool RunWritePostprocess(int item_num);

    // --- Program editor (MainFormEditor.cpp) ----------------------------------------------------

    // --- Device selection and status, module commands (MainFormDevice.cpp) --------------------
    void ComboBox1Change();
    void ChangeDeviceType();
    void SpeedButton22Click();
    // The hand-over of a programmer whose firmware must be renewed to the firmware updater.
    void ShowUpdateDialog();
    // Transfer commands and their completion (MainFormTransfer.cpp).
    void DeviceRereadActionExecute();
    void DeviceBurnActionExecute();
    void DeviceCancelActionExecute();
    void CancelActionComplete(TDeviceError res);
    // Erase, test and image commands (MainFormMaintenance.cpp).
    void DeviceClearSMPCatActionExecute();
    void DeviceClearSMPFullActionExecute();
    void DeviceTestSMPQuickActionExecute();
    void DeviceTestSMPFullActionExecute();
    void DeviceReadImageActionExecute();
    void DeviceBurnImageActionExecute();
    void ErraseComplete(TDeviceError res);
    void TestComplete(TDeviceError res);
    void ReadImageComplete(TDeviceError res);
    void BurnImageComplete(TDeviceError res);
    // A status probe of a network device still running off the window's thread; the commands
    // wait for it before they touch the device.
    bool StatusProbeRunning() const;
    void AwaitStatusProbe();
    // Lets go of everything the unit holds on the device object, before it is destroyed.
    void ReleaseDeviceUnit();
    // True while a module operation runs (from its start to its completion handler).
    bool OperationRunning() const;
    // Status panels, project type and enabled commands for a probe's result (none: no device).
    void ApplyStatus(const TStatusProbe* probe);
    struct TDeviceUnit;
    std::shared_ptr<TDeviceUnit> device_unit_; // the unit's own state

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateFrame();
    void FillToolBars();
    // Each unit wires its commands and widgets once the frame and the actions exist.
    void SetupCatalogUnit();
    void SetupEditorUnit();
    void SetupDeviceUnit();

    QString settings_path_;
    QString log_path_;
    std::unique_ptr<TDialogs> dialogs_;
    QString recovery_folder_;
    int32_t editor_action_ = 0; // stored selector item, kept while the selector is empty
    bool closed_ = false;
    bool shown_before_ = false;
};

} // namespace zlv
