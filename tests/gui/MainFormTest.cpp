// The main window's life: creation from the settings file, closing with its question and the
// settings written back, the caption, the About box and the status timer.

#include "GuiTestSupport.h"

#include "app/AboutForm.h"
#include "app/ProgressForm.h"
#include "app/core/ProjectFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

using namespace zlv;
using namespace zlv::test;
using namespace Qt::StringLiterals;

namespace {

// "Section/Key" for every key line of an INI text, in file order.
QStringList keysInOrder(const QString& ini) {
    // Splits on '\n' and trims each line, so a "\r" left by CRLF endings does no harm. A line
    // starting with '[' sets the section by dropping its first and last characters. Any other line
    // holding '=' adds section + '/' + the text before its first '=', so "[Device]\nTimeout=3"
    // gives "Device/Timeout". Blank lines and lines without '=' are skipped, and a key that comes
    // before any section gets a leading "/".
    QStringList keys;
    QString section;
    for (const QString& raw : ini.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            section = line.mid(1, line.size() - 2);
        else if (line.contains(QLatin1Char('=')))
            keys << section + QLatin1Char('/') + line.section(QLatin1Char('='), 0, 0);
    }
    return keys;
}

// Section names are ignored and the first "key=" line anywhere in the text wins, so the tests only
// ask for key names that occur once in the file. The key is escaped so spaces and dots match
// literally, and MultilineOption lets ^ and $ match at each line. "<missing>" is returned when no
// line matches, which lets a test tell an absent key from an empty value.
QString valueOf(const QString& ini, const QString& key) {
    const QRegularExpression re(QStringLiteral(u"^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                QRegularExpression::MultilineOption);
    const auto m = re.match(ini);
    return m.hasMatch() ? m.captured(1) : QStringLiteral(u"<missing>");
}

QStringList comboTexts(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Items added without data read back as 0, because an invalid QVariant converts to 0.
QList<int> comboTags(const QComboBox* c) {
    QList<int> out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemData(i).toInt();
    return out;
}

using MainFormTest = MainWindowTest;

// With no settings file, the window must start on its built-in defaults. The first close must
// write all fifteen keys in a fixed order without asking anything, because the project is
// unchanged.
TEST_F(MainFormTest, StartsWithDefaultsAndWritesEveryKeyOnClose) {
    auto w = openWindow();
    EXPECT_EQ(w->size(), QSize(800, 600));
    EXPECT_TRUE(w->need_proc);
    EXPECT_EQ(w->processor_type, 0);
    EXPECT_EQ(w->TimeoutFactor, 3);
    EXPECT_FALSE(w->merge_wrd_cmd);
    EXPECT_TRUE(w->fix_prog_num);
    EXPECT_TRUE(w->del_space);
    EXPECT_TRUE(w->del_empty_string);
    EXPECT_FALSE(w->vz_200);
    EXPECT_TRUE(w->NetDevices.empty());
    EXPECT_FALSE(w->project_changed);
    EXPECT_FALSE(w->text_changed);
    EXPECT_TRUE(w->first_time);
    EXPECT_FALSE(w->StringGridSkip);
    EXPECT_EQ(w->BoolToStr(true), u"Да"_s);
    EXPECT_EQ(w->BoolToStr(false), u"Нет"_s);
    EXPECT_EQ(w->project_name, QStringLiteral(u"Проект.zvp"));
    // The caption is "Зелвейн v1.1.7 - " followed by the project name. After a save the name is
    // the full path, as YesSavesTheProjectThenCloses checks.
    EXPECT_EQ(w->windowTitle(), QStringLiteral(u"Зелвейн v1.1.7 - Проект.zvp"));
    // The caption carries the program's name; the window system must not append it again (it
    // appends the display name to any title that does not already end with it).
    EXPECT_TRUE(w->windowTitle().endsWith(QApplication::applicationDisplayName()));
    EXPECT_FALSE(w->MemDevice);
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->Timer1->interval(), 250);
    // The selector holds the programmer only, with nothing chosen yet.
    EXPECT_EQ(comboTexts(w->ComboBox1), QStringList{QStringLiteral(u"СМП на программаторе USB")});
    // A current index of -1 together with CurDeviceNum -1 is the "no device chosen" state.
    // MemDevice is empty in that state.
    EXPECT_EQ(w->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(w->CurDeviceNum, -1);

    // Opening the window writes nothing, so the file that exists after close can only come from
    // the closing steps.
    ASSERT_FALSE(QFile::exists(iniPath()));
    // close() returns true only when the close is accepted. The status timer is stopped as part of
    // closing.
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_TRUE(script->shown.empty()); // nothing to save, nothing asked

    // readIni gives an empty string when the file can't be opened. The key list is then empty, and
    // the comparison below fails instead of crashing.
    const QString ini = readIni();
    EXPECT_EQ(
        keysInOrder(ini),
        (QStringList{u"Window/Left"_s, u"Window/Top"_s, u"Window/Width"_s, u"Window/Height"_s,
                     u"Device/Current device"_s, u"Device/Processing"_s, u"Device/Processor"_s,
                     u"Device/Timeout"_s, u"Device/NC-31 Merge"_s, u"Device/2C42 Fix Prog Num"_s,
                     u"Device/2C42 del spaces"_s, u"Device/2C42 del empty strings"_s,
                     u"Device/2C42 VZ_20x"_s, u"Editor/Action"_s, u"NetDevice/Num"_s}));
    EXPECT_EQ(valueOf(ini, u"Width"_s), u"800"_s);
    EXPECT_EQ(valueOf(ini, u"Height"_s), u"600"_s);
    EXPECT_EQ(valueOf(ini, u"Processing"_s), u"1"_s);
    EXPECT_EQ(valueOf(ini, u"Timeout"_s), u"3"_s);
    EXPECT_EQ(valueOf(ini, u"2C42 del spaces"_s), u"1"_s);
    EXPECT_EQ(valueOf(ini, u"Action"_s), u"0"_s);
    EXPECT_EQ(valueOf(ini, u"Num"_s), u"0"_s);
    // The debug log is silent.
    EXPECT_FALSE(QFile::exists(logPath()));
}

// Keys absent from the file ("Current device" and the whole NetDevice section) fall back to
// defaults. Every value that is given must reach its field.
TEST_F(MainFormTest, SettingsReachTheWindowAndComeBack) {
    writeIni("[Window]\nLeft=10\nTop=20\nWidth=900\nHeight=650\n"
             "[Device]\nProcessing=0\nProcessor=1\nTimeout=5\nNC-31 Merge=1\n"
             "2C42 Fix Prog Num=0\n2C42 del spaces=0\n2C42 del empty strings=0\n"
             "2C42 VZ_20x=1\n[Editor]\nAction=1\n");
    auto w = openWindow();
    EXPECT_EQ(w->size(), QSize(900, 650));
    EXPECT_FALSE(w->need_proc);
    EXPECT_EQ(w->processor_type, 1);
    EXPECT_EQ(w->TimeoutFactor, 5);
    EXPECT_TRUE(w->merge_wrd_cmd);
    EXPECT_FALSE(w->fix_prog_num);
    EXPECT_FALSE(w->del_space);
    EXPECT_FALSE(w->del_empty_string);
    EXPECT_TRUE(w->vz_200);

    // Fields are changed after loading, so the file written on close must hold the window's
    // current state and not the values first read.
    w->TimeoutFactor = 2;
    w->resize(820, 610);
    ASSERT_TRUE(w->close());
    const QString ini = readIni();
    EXPECT_EQ(valueOf(ini, u"Timeout"_s), u"2"_s);
    EXPECT_EQ(valueOf(ini, u"Width"_s), u"820"_s);
    EXPECT_EQ(valueOf(ini, u"Height"_s), u"610"_s);
    EXPECT_EQ(valueOf(ini, u"Processor"_s), u"1"_s);
    EXPECT_EQ(valueOf(ini, u"2C42 VZ_20x"_s), u"1"_s);
    // The frame-operation selector is empty until the project type fills it; the stored
    // choice stands meanwhile.
    EXPECT_EQ(valueOf(ini, u"Action"_s), u"1"_s);
}

TEST_F(MainFormTest, NetworkDevicesWithMissingKeysTakeDefaults) {
    writeIni("[NetDevice]\nNum=2\nIP1=10.0.0.5\nname1=Станок\n");
    auto w = openWindow();
    ASSERT_EQ(w->NetDevices.size(), 2u);
    EXPECT_EQ(w->NetDevices[0], (TNetDevice{u"10.0.0.5"_s, u"Станок"_s}));
    EXPECT_EQ(w->NetDevices[1], (TNetDevice{u"192.168.0.10"_s, u"device_2"_s}));
    EXPECT_EQ(comboTexts(w->ComboBox1),
              (QStringList{u"СМП на программаторе USB"_s, u"СМП на Тальвек - Станок"_s,
                           u"ВМП на Тальвек - Станок"_s, u"СМП на Тальвек - device_2"_s,
                           u"ВМП на Тальвек - device_2"_s}));
    EXPECT_EQ(comboTags(w->ComboBox1), (QList<int>{0, 1, 1001, 2, 1002}));
    EXPECT_EQ(w->CurDeviceNum, -1);

    ASSERT_TRUE(w->close());
    const QString ini = readIni();
    // The defaults taken for device 2 are written out on close, so the next start finds them as
    // explicit keys.
    EXPECT_EQ(valueOf(ini, u"IP2"_s), u"192.168.0.10"_s);
    EXPECT_EQ(valueOf(ini, u"name2"_s), u"device_2"_s);
    EXPECT_TRUE(w->NetDevices.empty()); // the list is freed on close
}

// Shrinking the list rewrites Num but does not remove IP2..name3, and the keys keep their file
// order. On reopening only Num devices are read, so the stale keys are ignored: one device gives
// three selector entries (the programmer plus its СМП and ВМП).
TEST_F(MainFormTest, ShrinkingTheNetworkListLeavesStaleKeys) {
    writeIni("[NetDevice]\nNum=3\nIP1=10.0.0.1\nname1=A\nIP2=10.0.0.2\nname2=B\n"
             "IP3=10.0.0.3\nname3=C\n");
    {
        auto w = openWindow();
        ASSERT_EQ(w->NetDevices.size(), 3u);
        // The list is cut directly, without the network dialog, to isolate what close writes.
        w->NetDevices.resize(1);
        ASSERT_TRUE(w->close());
    }
    // The first window was destroyed at the end of the block, so the text read here is exactly
    // what its close wrote.
    const QString ini = readIni();
    EXPECT_EQ(valueOf(ini, u"Num"_s), u"1"_s);
    for (const char16_t* key : {u"IP2", u"name2", u"IP3", u"name3"})
        EXPECT_NE(valueOf(ini, QString::fromUtf16(key)), u"<missing>"_s)
            << QString::fromUtf16(key).toStdString();
    const QStringList keys = keysInOrder(ini).filter(QRegularExpression(u"^NetDevice/"_s));
    EXPECT_EQ(keys, (QStringList{u"NetDevice/Num"_s, u"NetDevice/IP1"_s, u"NetDevice/name1"_s,
                                 u"NetDevice/IP2"_s, u"NetDevice/name2"_s, u"NetDevice/IP3"_s,
                                 u"NetDevice/name3"_s}));

    auto again = openWindow();
    ASSERT_EQ(again->NetDevices.size(), 1u);
    EXPECT_EQ(again->NetDevices[0], (TNetDevice{u"10.0.0.1"_s, u"A"_s}));
    EXPECT_EQ(again->ComboBox1->count(), 3);
}

TEST_F(MainFormTest, CancelOnTheSaveQuestionKeepsTheWindowOpen) {
    auto w = openWindow();
    w->project_changed = true;
    // Answers are used in order, one for each question the window asks.
    script->answers = {QMessageBox::Cancel};
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_TRUE(w->project_changed);
    // Opening writes no settings, so an absent file shows that the closing steps never started.
    EXPECT_FALSE(QFile::exists(iniPath())); // nothing of the closing steps ran
    ASSERT_EQ(script->shown.size(), 1u);
    const TShownDialog& q = script->shown[0];
    EXPECT_EQ(q.kind, TShownDialog::Ask);
    EXPECT_EQ(q.caption, u"Проект не сохранен"_s);
    EXPECT_EQ(q.text, u"Сохранить проект?"_s);
    EXPECT_EQ(q.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);

    // Answering No closes without saving.
    script->answers = {QMessageBox::No};
    // Answering No closes at once. The question was asked again, which makes two shown dialogs,
    // and the settings file is now written.
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(QFile::exists(iniPath()));
    EXPECT_EQ(script->shown.size(), 2u);
}

TEST_F(MainFormTest, YesSavesTheProjectThenCloses) {
    auto w = openWindow();
    w->project_changed = true;
    const QString project = dir.filePath(u"Цех.zvp"_s);
    script->answers = {QMessageBox::Yes};
    script->files = {TFileDialogResult{true, {project}, 1}};
    EXPECT_TRUE(w->close());
    ASSERT_EQ(script->shown.size(), 2u);
    const TShownDialog& save = script->shown[1];
    EXPECT_EQ(save.kind, TShownDialog::SaveFile);
    EXPECT_EQ(save.request.filter, u"Файл проекта (*.zvp)|*.zvp"_s);
    EXPECT_EQ(save.request.default_ext, u"ZVP"_s);
    EXPECT_EQ(save.request.file_name, u"Проект.zvp"_s);
    EXPECT_EQ(w->project_name, project);
    EXPECT_EQ(w->windowTitle(), u"Зелвейн v1.1.7 - "_s + project);

    // Without a device the project has no entries; the header carries the window's options.
    struct : TDeviceCatalog {
    } catalog;
    // need_proc is set to false before opening, so reading back true proves the value came from
    // the file, where the window's default of true was stored.
    TProjectHeader header;
    header.need_proc = false;
    ASSERT_TRUE(OpenProject(project, catalog, header).ok);
    EXPECT_EQ(catalog.CatalogCount(), 0);
    EXPECT_TRUE(header.need_proc);
}

// Choosing Yes and then not saving (dialog cancelled, overwrite declined) must not lose the
// project: the window stays open with the project still marked as changed.
TEST_F(MainFormTest, YesWithoutASaveKeepsTheWindowOpen) {
    // A default-constructed file result stands for a cancelled save dialog. The close is refused
    // and the unsaved state is kept.
    auto w = openWindow();
    w->project_changed = true;
    script->answers = {QMessageBox::Yes};
    script->files = {TFileDialogResult{}};
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->project_changed);
    EXPECT_TRUE(w->Timer1->isActive());

    const QString existing = dir.filePath(u"old.zvp"_s);
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    // Yes answers the save question and Cancel answers the overwrite warning that follows for an
    // existing file.
    script->answers = {QMessageBox::Yes, QMessageBox::Cancel};
    script->files = {TFileDialogResult{true, {existing}, 1}};
    EXPECT_FALSE(w->close());
    const TShownDialog& overwrite = script->shown.back();
    EXPECT_EQ(overwrite.caption, u"Предупреждение"_s);
    EXPECT_EQ(overwrite.text, u"Такой файл существует. Перезаписать?"_s);
    EXPECT_EQ(overwrite.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    // The existing file still holds "keep", so declining the overwrite wrote nothing.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep"));
    EXPECT_TRUE(w->isVisible());
}

// The Exit command follows the close path: the window hides and the settings file is written.
TEST_F(MainFormTest, ExitClosesLikeTheCloseButton) {
    auto w = openWindow();
    w->N7->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(QFile::exists(iniPath()));
}

TEST_F(MainFormTest, AboutBoxShowsTheVersion) {
    auto w = openWindow();
    QString shown_text;
    // An entry in script->dialogs runs in place of the dialog's exec. It receives the live dialog
    // and returns the result code that exec gives back.
    script->dialogs = {[&](QDialog& d) {
        shown_text = d.findChild<QLabel*>(u"Label1"_s)->text();
        return int(QDialog::Accepted);
    }};
    w->N32->trigger();
    ASSERT_EQ(script->shown.size(), 1u);
    EXPECT_EQ(script->shown[0].kind, TShownDialog::Exec);
    EXPECT_EQ(script->shown[0].caption, u"О программе"_s);
    EXPECT_EQ(shown_text, u"Зелвейн v1.1.7"_s);
    // The About form stays a member of the window after it has been shown.
    EXPECT_NE(w->AboutForm->findChild<QPushButton*>(u"OKButton"_s), nullptr);
}

// The first tick of the status timer hands the progress window's Cancel button to the cancel
// command.
TEST_F(MainFormTest, FirstTickBindsTheCancelButton) {
    // Before the first tick, the progress window's Cancel button is not connected. Clicking it
    // must leave the counter at 0 even though the cancel action is enabled.
    auto w = openWindow();
    int cancels = 0;
    QObject::connect(w->DeviceCancelAction, &QAction::triggered, [&] { ++cancels; });
    // A disabled QAction emits nothing when triggered, so the action is enabled so that a click
    // would show.
    w->DeviceCancelAction->setEnabled(true);
    w->ProgressForm->Button1->click();
    EXPECT_EQ(cancels, 0);
    // The timer slot is called directly rather than waiting for the 250 ms interval.
    w->Timer1Timer();
    EXPECT_FALSE(w->first_time);
    w->Timer1Timer(); // later ticks bind nothing more
    w->ProgressForm->Button1->click();
    // A count of exactly 1 shows that the second tick added no second connection.
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(w->ProgressForm->Button1->text(), u"Отмена"_s);
}

TEST_F(MainFormTest, FrameLayout) {
    auto w = openWindow();
    QTableWidget* grid = w->StringGrid1;
    QStringList headers;
    for (int c = 0; c < grid->columnCount(); ++c)
        headers << grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{u"№"_s, u"№ п."_s, u"Название"_s, u"Разм.текст"_s,
                                    u"Разм.обр."_s, u"Обр."_s, u"Дата"_s}));
    const int widths[] = {24, 30, 116, 60, 54, 33, 90};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(grid->columnWidth(c), widths[c]) << c;
    EXPECT_EQ(grid->rowCount(), 1); // one empty row under the header
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 20);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);

    EXPECT_EQ(w->Splitter1->handleWidth(), 2);
    // 441 is the pixel width the left part of the splitter starts with.
    EXPECT_EQ(w->Splitter1->sizes().value(0), 441);
    EXPECT_EQ(w->LeftPanel->minimumWidth(), 200);
    EXPECT_EQ(w->RightPanel->minimumWidth(), 200);
    EXPECT_EQ(w->minimumHeight(), 300);

    const int panel_widths[] = {220, 150, 200};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w->StatusPanels[i]->width(), panel_widths[i]) << i;
    // The last panel is at least 50 pixels and takes the rest of the bar, so the project type
    // is not cut off in a window wide enough for it.
    QLabel* type = w->StatusPanels[3];
    EXPECT_EQ(type->minimumWidth(), 50);
    type->setText(u"Тип проекта: НЦ-31/МС-2109"_s);
    // Activating the status bar's layout applies the new geometry now, without waiting for the
    // event loop. The label's contents width can then be compared with the advance of its text.
    w->resize(1000, 600);
    w->show();
    w->statusBar()->layout()->activate();
    EXPECT_GE(type->contentsRect().width(), type->fontMetrics().horizontalAdvance(type->text()));
    EXPECT_EQ(type->maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_EQ(w->CheckBox2->text(), u"HEX"_s);
    EXPECT_TRUE(w->Memo1->isReadOnly());
}

} // namespace
