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
#include <QStringConverter>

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
class TDeviceCatalog;
class TFilePropForm;
class TFindDialog;
class TProgramEditor;
class TProgressForm;
class TReplaceDialog;
class TSettingsForm;
struct TPipelineOptions;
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
    TFilePropForm* FilePropForm = nullptr;
    TSettingsForm* SettingsForm = nullptr;
    // The project's catalog: the device object's; none before the first status tick.
    TDeviceCatalog* catalog() const;
    void FillCatalogGrid();
    void CurCatalogEntryChanged();
    void StringGrid1Click();
    bool AddFile(const QString& FileName, int Num, const QString& Name, bool IsText);
    void AddFileToCatalogExecute();
    void AddNewFileToCatalogExecute();
    void RemFileFromCatalogExecute();
    void FileUpCatalogExecute();
    void FileDownCatalogExecute();
    void FilePropCatalogExecute();
    // Files dropped on the window from a file manager.
    void WMDropFiles(const QStringList& paths);
    bool RunReadPostprocess(int item_num);
    bool RunWritePostprocess(int item_num);
    void UpdateHexMemo(const uint8_t* data, int count);
    void CheckBox2Click();
    void CheckFileActionExecute();
    void CheckAllFilesActionExecute();
    void OptionsActionExecute();
    void PutProjectOptions(TSettingsForm& form) const;
    void TakeTextOptions(const TSettingsForm& form);
    void ProjectNewActionExecute();
    void ProjectOpenActionExecute();
    // Opens the project file at path in place of the open one; false (and the open project kept)
    // when it cannot be read.
    bool OpenProjectFile(const QString& path);
    // A project kept in the recovery file when the program was told to end: offered once.
    void OfferRecoveredProject();
    // Before another project replaces the open one: unconfirmed editor text and unsaved changes
    // are asked about; false when the operator keeps what is open.
    bool ConfirmReplacingProject();

    // --- Project files handed over from outside (MainFormOpenRequests.cpp) ------------------
    // A project file named when the program started, or by a later start while this copy runs.
    // It is opened as the open command opens one, with its questions, once the window is free
    // (not while a module operation, a dialog or an earlier request is under way). False when
    // the window takes no more requests (it has closed).
    bool RequestOpenProject(const QString& path);
    // Opens the waiting requests, in order, if the window is free; otherwise looks again later.
    void OpenRequestedProjects();
    bool FreeForOpenRequest() const;
    const QStringList& openRequests() const { return open_requests_; }
    void SaveCatAsTxtActionExecute();
    // Grid rows count from 0 under Qt's header bar. The entry a row shows, or -1.
    int GridEntry(int row) const;
    // The selected rows, top and bottom; false when none is selected.
    bool GridSelection(int& top, int& bottom) const;
    // Selects rows top … bottom (all columns) without running the selection handler.
    void SelectGridRows(int top, int bottom);
    // The fixed-slot case: the program number decides the catalog slot.
    bool FixedSlotCase() const;
    TPipelineOptions PipelineOptions() const;

    // --- Program editor (MainFormEditor.cpp) ----------------------------------------------------
    TFindDialog* FindDialog1 = nullptr;
    TReplaceDialog* ReplaceDialog1 = nullptr;
    TProgramEditor* ProgramEditor() const; // Memo1 as the program editor it is
    // The entry the editor's commands work on: the grid's current row. Sets
    // cur_catalog_entry_num and cur_catalog_entry; false when the row holds no entry.
    bool EditorTakeSelectedEntry();
    // The hex view is shown: its text is no program text.
    bool EditorShowsHex() const;
    void Memo1Change();
    void Memo1Exit();
    void EditorOkActionExecute();
    void EditorCancelActionExecute();
    void EditorOpenFileActionExecute();
    void EditorSaveFileActionExecute();
    void EditorRunActionExecute();
    void EditorSearchActionExecute();
    void EditorReplaceActionExecute();
    void FindDialog1Find();
    void ReplaceDialog1Find();
    void ReplaceDialog1Replace();
    void EditorZoomInActionExecute();
    void EditorZoomOutActionExecute();
    // Texts opened from a file with a byte-order mark keep that encoding when saved.
    std::vector<std::pair<std::weak_ptr<QStringList>, QStringConverter::Encoding>> marked_texts;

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

signals:
    // The editor asks the catalog view to run the selection of the current row again (which
    // reloads the editor from its entry), and to refill the grid and announce the current entry.
    void EditorReselectRequested();
    void EditorCatalogRefreshRequested();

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
    // Adds files with the properties dialog; dropped files skip a cancelled one, the add
    // command ends at it.
    void AddFiles(const QStringList& paths, bool dropped);
    // Edits not yet given to the current entry: asks "Текст изменен. Сохранить?"; Yes stores
    // them in that entry. False when the operator kept them (the caller then stops), so that no
    // command moves the editor to another entry with them.
    bool SettleEditorText();
    // Shows program text in the editor; the editor's text then matches its entry.
    void ShowEditorText(const QStringList& lines, bool read_only);
    bool grid_selecting_ = false; // the program is changing the grid's rows or selection
    QStringList add_unreadable_;  // files an add could not read
    QStringList add_refused_;     // programs a full catalog refused

    QString settings_path_;
    QString log_path_;
    std::unique_ptr<TDialogs> dialogs_;
    QString recovery_folder_;
    int32_t editor_action_ = 0; // stored selector item, kept while the selector is empty
    bool closed_ = false;
    bool shown_before_ = false;
    QStringList open_requests_;      // project files waiting for the window to be free
    QTimer* open_retry_ = nullptr;   // looks again while they wait
    bool opening_requests_ = false;  // their questions are on screen
    bool start_offers_done_ = false; // the first tick made the catalog and offered recovery
};

} // namespace zlv
