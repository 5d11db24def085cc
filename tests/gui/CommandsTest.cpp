// Every command of the window: its action with caption, hint and shortcut, and where it stands
// (menus in order, tool bars, pop-up menus).

#include "GuiTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

using namespace zlv;
using namespace zlv::test;
using namespace Qt::StringLiterals;

namespace {

// One expected command: action object name, caption, tooltip, portable shortcut and the menu-bar
// menu holding it.
struct CommandRow {
    const char* name;
    const char16_t* caption;
    const char16_t* hint; // null: same as the caption
    const char* shortcut; // portable text; "" for none
    const char16_t* menu; // menu-bar menu holding it; null for none
};

// Ctrl+X appears twice, for RemFileFromCatalog and EditCut1; focus decides which one runs.
// DeviceBurnAction is in no menu-bar menu, because the module menu holds a separate item for it.
const CommandRow kCommands[] = {
    {"ProjectNewAction", u"Новый проект", u"Создать новый проект", "Ctrl+N", u"Файл"},
    {"ProjectOpenAction", u"Открыть проект", nullptr, "Ctrl+O", u"Файл"},
    {"ProjectSaveAction", u"Сохранить проект", nullptr, "Ctrl+S", u"Файл"},
    {"N7", u"Выход", nullptr, "", u"Файл"},
    {"AddNewFileToCatalog", u"Создать файл в проекте", nullptr, "Ctrl+W", u"Проект"},
    {"AddFileToCatalog", u"Добавить файл в проект", u"Добавить файл(ы)", "Ctrl+I", u"Проект"},
    {"RemFileFromCatalog", u"Удалить файл из проекта", u"Удалить файл(ы)", "Ctrl+X", u"Проект"},
    {"FilePropCatalog", u"Свойства файла", u"Свойства файла(ов)", "Alt+Return", u"Проект"},
    {"SaveCatAsTxtAction", u"Сохранить список файлов", nullptr, "", u"Проект"},
    {"CheckAllFilesAction", u"Проверить проект", nullptr, "", u"Проект"},
    {"OptionsAction", u"Настройки", nullptr, "Ctrl+T", u"Проект"},
    {"FileUpCatalog", u"Вверх по каталогу", nullptr, "Ctrl+U", nullptr},
    {"FileDownCatalog", u"Вниз по каталогу", nullptr, "Ctrl+D", nullptr},
    {"DeviceBurnAction", u"Записать в МП", nullptr, "Ctrl+B", nullptr}, // menu: its own item
    {"DeviceRereadAction", u"Прочитать проект из МП", nullptr, "Ctrl+R", u"Модуль памяти"},
    {"DeviceClearSMPCatAction", u"Быстрая очистка МП", nullptr, "", u"Модуль памяти"},
    {"DeviceClearSMPFullAction", u"Полная очистка МП", nullptr, "", u"Модуль памяти"},
    {"DeviceTestSMPQuickAction", u"Быстрая проверка МП", nullptr, "Ctrl+Alt+Q", u"Модуль памяти"},
    {"DeviceTestSMPFullAction", u"Полная проверка МП", nullptr, "Ctrl+Alt+F", u"Модуль памяти"},
    {"DeviceReadImageAction", u"Прочитать образ из МП", nullptr, "", u"Модуль памяти"},
    {"DeviceBurnImageAction", u"Записать образ на МП", nullptr, "", u"Модуль памяти"},
    {"DeviceCancelAction", u"Отменить текущее действие", nullptr, "", nullptr},
    {"DeviceNetworkAction", u"Поиск сетевого устройства", nullptr, "", nullptr},
    {"EditorOpenFileAction", u"Открыть файл", u"Открыть файл в редакторе", "", u"Редактор"},
    {"EditorSaveFileAction", u"Сохранить файл", nullptr, "", u"Редактор"},
    {"EditorOkAction", u"Подтвердить изменения", nullptr, "", u"Редактор"},
    {"EditorCancelAction", u"Отменить изменения", nullptr, "", u"Редактор"},
    {"CheckFileAction", u"Проверить файл", nullptr, "", u"Редактор"},
    {"EditCopy1", u"Копировать", nullptr, "Ctrl+C", u"Редактор"},
    {"EditCut1", u"Вырезать", nullptr, "Ctrl+X", u"Редактор"},
    {"EditPaste1", u"Вставить", nullptr, "Ctrl+V", u"Редактор"},
    {"EditorSearchAction", u"Поиск", nullptr, "Ctrl+F", u"Редактор"},
    {"EditorReplaceAction", u"Замена", nullptr, "Ctrl+H", u"Редактор"},
    {"EditorRunAction", u"Выполнить действие", nullptr, "Ctrl+G", nullptr},
    {"EditorZoomInAction", u"Увеличить", nullptr, "", nullptr},
    {"EditorZoomOutAction", u"Уменьшить", nullptr, "", nullptr},
    {"EditSelectAll1", u"Выделить все", nullptr, "Ctrl+A", nullptr},
    {"EditUndo1", u"Отменить", nullptr, "Ctrl+Z", nullptr},
    {"N32", u"О программе", nullptr, "", u"Помощь"},
};

// Looks only one level deep: the top-level menus that directly hold the action. An action in two
// menus gives two titles, so comparing with a one-title list also checks it appears only once.
QStringList menuBarMenusHolding(const TZLV_main_form& w, QAction* a) {
    QStringList titles;
    for (QAction* top : w.menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(a)) titles << top->menu()->title();
    return titles;
}

// Object names of a widget's actions, "-" for a separator.
QStringList names(const QWidget* holder) {
    QStringList out;
    // Named actions are listed and unnamed ones are skipped, so widget actions in tool bars do not
    // upset the lists.
    for (QAction* a : holder->actions()) {
        if (a->isSeparator())
            out << u"-"_s;
        else if (!a->objectName().isEmpty())
            out << a->objectName();
    }
    return out;
}

using CommandsTest = MainWindowTest;

TEST_F(CommandsTest, EveryCommandHasItsCaptionHintShortcutAndMenu) {
    auto w = openWindow();
    for (const CommandRow& row : kCommands) {
        SCOPED_TRACE(row.name);
        auto* a = w->findChild<QAction*>(QLatin1String(row.name));
        ASSERT_NE(a, nullptr);
        const QString caption = QString::fromUtf16(row.caption);
        EXPECT_EQ(a->text(), caption);
        // A null hint means the tooltip must equal the caption.
        EXPECT_EQ(a->toolTip(), row.hint ? QString::fromUtf16(row.hint) : caption);
        // The portable text form makes the comparison independent of the platform's key names. An
        // empty string means no shortcut.
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), QLatin1String(row.shortcut));
        const QStringList expected_menu =
            row.menu ? QStringList{QString::fromUtf16(row.menu)} : QStringList{};
        // For a null menu the expected list is empty, which asserts the action is in no menu-bar
        // menu at all.
        EXPECT_EQ(menuBarMenusHolding(*w, a), expected_menu);
    }
}

TEST_F(CommandsTest, MenusAndTheirOrder) {
    auto w = openWindow();
    QStringList titles;
    for (QAction* top : w->menuBar()->actions())
        titles << top->text();
    EXPECT_EQ(titles, (QStringList{u"Файл"_s, u"Проект"_s, u"Модуль памяти"_s, u"Редактор"_s,
                                   u"Помощь"_s}));

    // Finds a menu by its object name.
    auto menu = [&](const char* name) { return w->findChild<QMenu*>(QLatin1String(name)); };
    EXPECT_EQ(names(menu("MenuFile")), (QStringList{u"ProjectNewAction"_s, u"ProjectOpenAction"_s,
                                                    u"ProjectSaveAction"_s, u"-"_s, u"N7"_s}));
    // The module menu starts with DeviceBurnMenuItem, not with DeviceBurnAction itself.
    EXPECT_EQ(names(menu("MenuModule")),
              (QStringList{u"DeviceBurnMenuItem"_s, u"DeviceRereadAction"_s, u"-"_s,
                           u"DeviceClearSMPCatAction"_s, u"DeviceClearSMPFullAction"_s, u"-"_s,
                           u"DeviceTestSMPQuickAction"_s, u"DeviceTestSMPFullAction"_s, u"-"_s,
                           u"DeviceReadImageAction"_s, u"DeviceBurnImageAction"_s}));
    EXPECT_EQ(names(w->PopupMenu1),
              (QStringList{u"AddNewFileToCatalog"_s, u"AddFileToCatalog"_s, u"RemFileFromCatalog"_s,
                           u"FilePropCatalog"_s, u"SaveCatAsTxtAction"_s, u"-"_s,
                           u"CheckAllFilesAction"_s, u"DeviceBurnAction"_s, u"DeviceRereadAction"_s,
                           u"-"_s, u"FileUpCatalog"_s, u"FileDownCatalog"_s}));
    EXPECT_EQ(names(w->PopupMenu2),
              (QStringList{u"EditCopy1"_s, u"EditCut1"_s, u"EditPaste1"_s, u"EditUndo1"_s,
                           u"EditSelectAll1"_s, u"CheckFileAction"_s, u"EditorOkAction"_s,
                           u"EditorCancelAction"_s}));
}

TEST_F(CommandsTest, ToolBarsHoldTheirCommandsWithIcons) {
    auto w = openWindow();
    QStringList top = names(w->ToolBar1);
    // Separators are removed from the top bar's list, so only the order of its commands is checked
    // there.
    top.removeAll(u"-"_s);
    EXPECT_EQ(top,
              (QStringList{u"ProjectNewAction"_s, u"ProjectOpenAction"_s, u"ProjectSaveAction"_s,
                           u"DeviceRereadAction"_s, u"DeviceBurnAction"_s, u"CheckAllFilesAction"_s,
                           u"OptionsAction"_s, u"DeviceNetworkAction"_s}));
    EXPECT_EQ(w->DeviceNetworkAction->toolTip(), u"Поиск сетевого устройства"_s);
    EXPECT_EQ(names(w->ToolBar2),
              (QStringList{u"AddNewFileToCatalog"_s, u"AddFileToCatalog"_s, u"RemFileFromCatalog"_s,
                           u"FilePropCatalog"_s, u"FileUpCatalog"_s, u"FileDownCatalog"_s}));
    // The editor commands may sit in either of the two editor bars. Only membership is checked,
    // not order.
    const QStringList editor = names(w->ToolBar3) + names(w->ToolBar4);
    for (const char16_t* name : {u"EditorRunAction", u"EditorZoomInAction", u"EditorZoomOutAction",
                                 u"EditorOkAction", u"EditorCancelAction", u"EditorSearchAction"})
        EXPECT_TRUE(editor.contains(QString::fromUtf16(name)))
            << QString::fromUtf16(name).toStdString();

    // Each tool-bar button shows an icon: the theme's or the bundled one.
    for (QToolBar* bar : {w->ToolBar1, w->ToolBar2, w->ToolBar3, w->ToolBar4}) {
        for (QAction* a : bar->actions()) {
            if (a->isSeparator() || a->objectName().isEmpty()) continue; // separators, widgets
            EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        }
    }
}

// The module menu names the write command in full; its item runs the command and follows it.
TEST_F(CommandsTest, WriteItemOfTheModuleMenuFollowsItsCommand) {
    auto w = openWindow();
    // The separate menu item has its own, fuller caption but the same Ctrl+B shortcut. It mirrors
    // the command's enabled state and triggers the command.
    QAction* item = w->DeviceBurnMenuItem;
    EXPECT_EQ(item->text(), u"Записать проект в МП"_s);
    EXPECT_EQ(item->shortcut().toString(QKeySequence::PortableText), u"Ctrl+B"_s);
    EXPECT_FALSE(item->isEnabled()); // the command is not available yet
    int runs = 0;
    QObject::connect(w->DeviceBurnAction, &QAction::triggered, [&] { ++runs; });
    w->DeviceBurnAction->setEnabled(true);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(runs, 1);
}

// Ctrl+X removes files in the catalog and cuts text in the editor.
TEST_F(CommandsTest, CtrlXDependsOnWhereTheFocusIs) {
    auto w = openWindow();
    // The window must be active for the key clicks to reach the focused widget and its shortcuts.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    int removes = 0;
    QObject::connect(w->RemFileFromCatalog, &QAction::triggered, [&] { ++removes; });
    // The command is enabled first, so a Ctrl+X that reached it would actually fire.
    w->RemFileFromCatalog->setEnabled(true);

    w->StringGrid1->setFocus();
    QTest::keyClick(w->StringGrid1, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(removes, 1);

    w->Memo1->setReadOnly(false);
    w->Memo1->setPlainText(u"G01 X10"_s);
    w->Memo1->selectAll();
    w->Memo1->setFocus();
    QTest::keyClick(w->Memo1, Qt::Key_X, Qt::ControlModifier);
    // With the editor focused and its text selected, Ctrl+X cuts the text. The remove count stays
    // at 1.
    EXPECT_EQ(removes, 1);
    EXPECT_TRUE(w->Memo1->toPlainText().isEmpty());
}

// Commands whose behaviour is not in the window yet never pretend to work.
TEST_F(CommandsTest, CommandsWithoutBehaviourAreDisabled) {
    auto w = openWindow();
    // The first list must be disabled and the second enabled in a freshly opened window.
    for (QAction* a : {w->ProjectNewAction, w->ProjectOpenAction, w->AddFileToCatalog,
                       w->DeviceBurnAction, w->DeviceRereadAction, w->DeviceReadImageAction,
                       w->OptionsAction, w->DeviceNetworkAction})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction* a : {w->ProjectSaveAction, w->N7, w->N32, w->EditCopy1, w->EditorRunAction})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

} // namespace
