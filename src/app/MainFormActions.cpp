// The command list of the main window: every command as a named action with its caption, hint
// and shortcut, and the menus and pop-up menus that hold them.

#include "app/AppIcons.h"
#include "app/MainForm.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableWidget>

namespace zlv {
namespace {

// One row of the command table. A null hint makes the tool tip the caption, and a null shortcut
// leaves the action without a key. The two icon names default to null, so rows that list only four
// values get no icon at all.
struct ActionRow {
    const char* name;
    const char16_t* caption;
    const char16_t* hint; // null: the caption
    const char* shortcut; // null: none
    const char* theme_icon = nullptr;
    const char* fallback_icon = nullptr;
};

// Builds one action with the window as its Qt parent, so it is deleted with the window. It takes
// its object name, caption, tool tip and key from the row. It gets an icon only when the row names
// a theme icon, and then both icon names go to AppIcon.
QAction* makeAction(QObject* owner, const ActionRow& s) {
    auto* a = new QAction(owner);
    a->setObjectName(QLatin1String(s.name));
    a->setText(QString::fromUtf16(s.caption));
    a->setToolTip(QString::fromUtf16(s.hint ? s.hint : s.caption));
    if (s.shortcut) a->setShortcut(QKeySequence(QLatin1String(s.shortcut)));
    if (s.theme_icon) a->setIcon(AppIcon(s.theme_icon, s.fallback_icon));
    return a;
}

// A menu with an object name, owned by the given parent (the menu bar for the main menus, the
// window for the pop-ups).
QMenu* makeMenu(QWidget* parent, const char* name, const QString& title) {
    auto* m = new QMenu(title, parent);
    m->setObjectName(QLatin1String(name));
    return m;
}

} // namespace

// Must run after the frame exists: further down, actions are added to StringGrid1 and Memo1 and
// connected to Memo1's slots, so calling this before CreateFrame would use unset pointers.
// CreateMenus depends on this in turn, including on DeviceBurnMenuItem.
void TZLV_main_form::CreateActions() {
    // Every action made here is owned by the window.
    const auto A = [this](const ActionRow& s) { return makeAction(this, s); };

    ProjectNewAction = A({"ProjectNewAction", u"Новый проект", u"Создать новый проект", "Ctrl+N",
                          "document-new", "new"});
    ProjectOpenAction =
        A({"ProjectOpenAction", u"Открыть проект", nullptr, "Ctrl+O", "document-open", "open"});
    ProjectSaveAction =
        A({"ProjectSaveAction", u"Сохранить проект", nullptr, "Ctrl+S", "document-save", "save"});
    // Exit has no key and no icon; only the menu reaches it.
    N7 = A({"N7", u"Выход", nullptr, nullptr});

    AddNewFileToCatalog = A({"AddNewFileToCatalog", u"Создать файл в проекте", nullptr, "Ctrl+W",
                             "document-new", "newfile"});
    AddFileToCatalog = A({"AddFileToCatalog", u"Добавить файл в проект", u"Добавить файл(ы)",
                          "Ctrl+I", "list-add", "add"});
    RemFileFromCatalog = A({"RemFileFromCatalog", u"Удалить файл из проекта", u"Удалить файл(ы)",
                            "Ctrl+X", "list-remove", "remove"});
    // This single Alt+Return key is replaced further down by a list of two keys.
    FilePropCatalog = A({"FilePropCatalog", u"Свойства файла", u"Свойства файла(ов)", "Alt+Return",
                         "document-properties", "props"});
    SaveCatAsTxtAction = A({"SaveCatAsTxtAction", u"Сохранить список файлов", nullptr, nullptr});
    CheckAllFilesAction = A({"CheckAllFilesAction", u"Проверить проект", nullptr, nullptr,
                             "tools-check-spelling", "check"});
    OptionsAction =
        A({"OptionsAction", u"Настройки", nullptr, "Ctrl+T", "preferences-system", "settings"});
    FileUpCatalog = A({"FileUpCatalog", u"Вверх по каталогу", nullptr, "Ctrl+U", "go-up", "up"});
    FileDownCatalog =
        A({"FileDownCatalog", u"Вниз по каталогу", nullptr, "Ctrl+D", "go-down", "down"});

    // The short caption serves the tool bar and the catalog pop-up; the module menu shows the
    // separate mirror item built below.
    DeviceBurnAction =
        A({"DeviceBurnAction", u"Записать в МП", nullptr, "Ctrl+B", "document-send", "write"});
    DeviceRereadAction = A({"DeviceRereadAction", u"Прочитать проект из МП", nullptr, "Ctrl+R",
                            "document-import", "read"});
    DeviceClearSMPCatAction =
        A({"DeviceClearSMPCatAction", u"Быстрая очистка МП", nullptr, nullptr});
    DeviceClearSMPFullAction =
        A({"DeviceClearSMPFullAction", u"Полная очистка МП", nullptr, nullptr});
    DeviceTestSMPQuickAction =
        A({"DeviceTestSMPQuickAction", u"Быстрая проверка МП", nullptr, "Ctrl+Alt+Q"});
    DeviceTestSMPFullAction =
        A({"DeviceTestSMPFullAction", u"Полная проверка МП", nullptr, "Ctrl+Alt+F"});
    DeviceReadImageAction =
        A({"DeviceReadImageAction", u"Прочитать образ из МП", nullptr, nullptr});
    DeviceBurnImageAction = A({"DeviceBurnImageAction", u"Записать образ на МП", nullptr, nullptr});
    DeviceCancelAction = A({"DeviceCancelAction", u"Отменить текущее действие", nullptr, nullptr});
    DeviceNetworkAction = A({"DeviceNetworkAction", u"Поиск сетевого устройства", nullptr, nullptr,
                             "network-workgroup", "network"});

    EditorOpenFileAction = A({"EditorOpenFileAction", u"Открыть файл", u"Открыть файл в редакторе",
                              nullptr, "document-open", "open"});
    EditorSaveFileAction =
        A({"EditorSaveFileAction", u"Сохранить файл", nullptr, nullptr, "document-save", "save"});
    EditorOkAction =
        A({"EditorOkAction", u"Подтвердить изменения", nullptr, nullptr, "dialog-ok-apply", "ok"});
    EditorCancelAction = A(
        {"EditorCancelAction", u"Отменить изменения", nullptr, nullptr, "dialog-cancel", "cancel"});
    CheckFileAction = A(
        {"CheckFileAction", u"Проверить файл", nullptr, nullptr, "tools-check-spelling", "check"});
    EditCopy1 = A({"EditCopy1", u"Копировать", nullptr, "Ctrl+C", "edit-copy", "copy"});
    // Same key as RemFileFromCatalog; the shortcut contexts set below decide which of the two a
    // press reaches.
    EditCut1 = A({"EditCut1", u"Вырезать", nullptr, "Ctrl+X", "edit-cut", "cut"});
    EditPaste1 = A({"EditPaste1", u"Вставить", nullptr, "Ctrl+V", "edit-paste", "paste"});
    EditorSearchAction =
        A({"EditorSearchAction", u"Поиск", nullptr, "Ctrl+F", "edit-find", "find"});
    EditorReplaceAction =
        A({"EditorReplaceAction", u"Замена", nullptr, "Ctrl+H", "edit-find-replace", "replace"});
    EditorRunAction =
        A({"EditorRunAction", u"Выполнить действие", nullptr, "Ctrl+G", "system-run", "run"});
    EditorZoomInAction =
        A({"EditorZoomInAction", u"Увеличить", nullptr, nullptr, "zoom-in", "zoomin"});
    EditorZoomOutAction =
        A({"EditorZoomOutAction", u"Уменьшить", nullptr, nullptr, "zoom-out", "zoomout"});
    EditSelectAll1 = A({"EditSelectAll1", u"Выделить все", nullptr, "Ctrl+A"});
    EditUndo1 = A({"EditUndo1", u"Отменить", nullptr, "Ctrl+Z"});
    N32 = A({"N32", u"О программе", nullptr, nullptr});

    // The return key of the numeric pad is Enter; both reach the properties command.
    FilePropCatalog->setShortcuts(
        {QKeySequence(QStringLiteral(u"Alt+Return")), QKeySequence(QStringLiteral(u"Alt+Enter"))});

    // The module menu names the write command in full; its item runs the same command and
    // follows its state.
    DeviceBurnMenuItem = new QAction(this);
    // Tool tip and icon are copied once, at creation; later changes to them on DeviceBurnAction do
    // not reach the item, because only enabled and visible are mirrored.
    DeviceBurnMenuItem->setObjectName(QStringLiteral(u"DeviceBurnMenuItem"));
    DeviceBurnMenuItem->setText(QStringLiteral(u"Записать проект в МП"));
    DeviceBurnMenuItem->setToolTip(DeviceBurnAction->toolTip());
    DeviceBurnMenuItem->setIcon(DeviceBurnAction->icon());
    // Shown in the menu; the key itself belongs to the command (active only in the open menu).
    DeviceBurnMenuItem->setShortcut(DeviceBurnAction->shortcut());
    DeviceBurnMenuItem->setShortcutContext(Qt::WidgetShortcut);
    // Choosing the item triggers the command itself, so the write handler only needs to be
    // connected to DeviceBurnAction.
    connect(DeviceBurnMenuItem, &QAction::triggered, DeviceBurnAction, &QAction::trigger);
    // QAction::changed fires on any property change, but only enabled and visible are copied. The
    // caption and tool tip of the item therefore stay its own while its state always follows the
    // command.
    connect(DeviceBurnAction, &QAction::changed, DeviceBurnMenuItem, [this] {
        DeviceBurnMenuItem->setEnabled(DeviceBurnAction->isEnabled());
        DeviceBurnMenuItem->setVisible(DeviceBurnAction->isVisible());
    });

    // Ctrl+X is both "remove files" and "cut": the catalog grid removes, the editor cuts.
    RemFileFromCatalog->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // With WidgetWithChildrenShortcut, the key works only while the focus is in a widget the
    // action was added to, here the grid. In the editor, Ctrl+X therefore reaches EditCut1
    // instead.
    StringGrid1->addAction(RemFileFromCatalog);
    // The standard edit commands act on the editor text and only while it has the focus.
    for (QAction* a : {EditCopy1, EditCut1, EditPaste1, EditSelectAll1, EditUndo1}) {
        // Added to Memo1 with the same context, so Ctrl+C, Ctrl+V, Ctrl+A and Ctrl+Z act on the
        // editor only while it holds the focus, and never on the grid.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        Memo1->addAction(a);
    }
    // The edit commands go straight to the editor's own slots, with no handler of the window in
    // between.
    connect(EditCopy1, &QAction::triggered, Memo1, &QPlainTextEdit::copy);
    connect(EditCut1, &QAction::triggered, Memo1, &QPlainTextEdit::cut);
    connect(EditPaste1, &QAction::triggered, Memo1, &QPlainTextEdit::paste);
    connect(EditSelectAll1, &QAction::triggered, Memo1, &QPlainTextEdit::selectAll);
    connect(EditUndo1, &QAction::triggered, Memo1, &QPlainTextEdit::undo);

    // Only save, exit and about are connected here. The catalog and project commands are connected
    // in SetupCatalogUnit, which also enables them again after the loop below disables them.
    connect(ProjectSaveAction, &QAction::triggered, this,
            &TZLV_main_form::ProjectSaveActionExecute);
    connect(N7, &QAction::triggered, this, &TZLV_main_form::N7Click);
    connect(N32, &QAction::triggered, this, &TZLV_main_form::N32Click);

    // Commands whose behaviour is not part of this window yet stay disabled, so none of them
    // seems to work; the status timer takes over their state once the device is handled.
    for (QAction* a : {ProjectNewAction,
                       ProjectOpenAction,
                       AddNewFileToCatalog,
                       AddFileToCatalog,
                       RemFileFromCatalog,
                       FilePropCatalog,
                       SaveCatAsTxtAction,
                       CheckAllFilesAction,
                       OptionsAction,
                       FileUpCatalog,
                       FileDownCatalog,
                       DeviceBurnAction,
                       DeviceRereadAction,
                       DeviceClearSMPCatAction,
                       DeviceClearSMPFullAction,
                       DeviceTestSMPQuickAction,
                       DeviceTestSMPFullAction,
                       DeviceReadImageAction,
                       DeviceBurnImageAction,
                       DeviceCancelAction,
                       DeviceNetworkAction,
                       EditorOpenFileAction,
                       EditorSaveFileAction,
                       EditorOkAction,
                       EditorCancelAction,
                       CheckFileAction,
                       EditorSearchAction,
                       EditorReplaceAction,
                       EditorRunAction,
                       EditorZoomInAction,
                       EditorZoomOutAction})
        a->setEnabled(false);
}

// Needs CreateActions to have run (every action and DeviceBurnMenuItem) and the frame to exist,
// for StringGrid1 and Memo1.
void TZLV_main_form::CreateMenus() {
    QMenuBar* bar = menuBar();

    // The menus are children of the bar; they appear on it only once added in the loop at the end.
    QMenu* file = makeMenu(bar, "MenuFile", QStringLiteral(u"Файл"));
    file->addActions({ProjectNewAction, ProjectOpenAction, ProjectSaveAction});
    file->addSeparator();
    file->addAction(N7);

    QMenu* project = makeMenu(bar, "MenuProject", QStringLiteral(u"Проект"));
    project->addActions({AddNewFileToCatalog, AddFileToCatalog, RemFileFromCatalog, FilePropCatalog,
                         SaveCatAsTxtAction, CheckAllFilesAction, OptionsAction});

    QMenu* module = makeMenu(bar, "MenuModule", QStringLiteral(u"Модуль памяти"));
    // The module menu holds the mirror item, not DeviceBurnAction, so it shows the longer caption
    // while running the same command.
    module->addActions({DeviceBurnMenuItem, DeviceRereadAction});
    module->addSeparator();
    module->addActions({DeviceClearSMPCatAction, DeviceClearSMPFullAction});
    module->addSeparator();
    module->addActions({DeviceTestSMPQuickAction, DeviceTestSMPFullAction});
    module->addSeparator();
    module->addActions({DeviceReadImageAction, DeviceBurnImageAction});

    QMenu* editor = makeMenu(bar, "MenuEditor", QStringLiteral(u"Редактор"));
    // Select all and undo are absent from this menu; they are reached through the editor's pop-up
    // and their keys.
    editor->addActions({EditorOpenFileAction, EditorSaveFileAction, EditorOkAction,
                        EditorCancelAction, CheckFileAction});
    editor->addSeparator();
    editor->addActions({EditCopy1, EditCut1, EditPaste1});
    editor->addSeparator();
    editor->addActions({EditorSearchAction, EditorReplaceAction});

    QMenu* help = makeMenu(bar, "MenuHelp", QStringLiteral(u"Помощь"));
    help->addAction(N32);

    // The bar shows the menus in the order of this list.
    for (QMenu* m : {file, project, module, editor, help})
        bar->addMenu(m);

    // The pop-ups have no title and belong to the window; they are shown only by the context-menu
    // handlers below.
    PopupMenu1 = makeMenu(this, "PopupMenu1", QString());
    PopupMenu1->addActions({AddNewFileToCatalog, AddFileToCatalog, RemFileFromCatalog,
                            FilePropCatalog, SaveCatAsTxtAction});
    PopupMenu1->addSeparator();
    // The catalog pop-up holds DeviceBurnAction itself, with its short caption, unlike the module
    // menu.
    PopupMenu1->addActions({CheckAllFilesAction, DeviceBurnAction, DeviceRereadAction});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({FileUpCatalog, FileDownCatalog});

    PopupMenu2 = makeMenu(this, "PopupMenu2", QString());
    PopupMenu2->addActions({EditCopy1, EditCut1, EditPaste1, EditUndo1, EditSelectAll1,
                            CheckFileAction, EditorOkAction, EditorCancelAction});

    // CustomContextMenu makes the widget emit customContextMenuRequested instead of showing a menu
    // of its own, so the window's pop-up takes the place of any default one.
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // For a scroll area the position arrives in viewport coordinates, so it is mapped through
        // the viewport and not through the grid widget.
        PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(pos));
    });
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The editor's standard context menu is replaced the same way; the copy, cut and paste entries
    // of PopupMenu2 are the actions wired to Memo1 above.
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu2->popup(Memo1->viewport()->mapToGlobal(pos)); });
}

} // namespace zlv
