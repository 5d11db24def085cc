// New, Open, Save and the catalog list export, with their questions and the caption.

#include "CatalogTestSupport.h"

#include "app/core/CatalogRows.h"
#include "app/core/ProjectFile.h"
#include "platform/Cp1251.h"

#include <QAction>
#include <QGuiApplication>

using namespace zlv;
using namespace zlv::test;
using namespace Qt::StringLiterals;

namespace {

class ProjectCommandsTest : public CatalogWindowTest {
protected:
    // Opens the window on a catalog and adds one text program from a file. That add leaves
    // project_changed set, which the New and failed-Open tests depend on.
    std::unique_ptr<TZLV_main_form> openWithOne() {
        auto w = openWithCatalog();
        addFiles(*w, {writeFile(u"Вал.txt"_s, "N1 G90\r\n")});
        return w;
    }
    // Returns an empty array when the file cannot be opened, so a missing file compares equal to
    // an empty one.
    QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ProjectCommandsTest, TheCaptionIsNotFollowedByTheProgramNameAgain) {
    auto w = openWindow();
    EXPECT_EQ(w->windowTitle(), u"Зелвейн v1.1.7 - Проект.zvp"_s);
    // Window systems append the display name unless the title already ends with it.
    EXPECT_TRUE(w->windowTitle().endsWith(QGuiApplication::applicationDisplayName()));
}

// New is tried three times: Cancel on the unsaved-work question, then OK with the settings dialog
// cancelled, then OK with it accepted. Only the third try replaces the catalog.
TEST_F(ProjectCommandsTest, NewAsksAboutUnsavedChangesThenStartsAnEmptyProject) {
    auto w = openWithOne();
    w->project_name = dir.filePath(u"old.zvp"_s);
    // The caption is set from old.zvp first, so the Cancel path can be checked to leave exactly
    // that caption.
    w->SetCaption();
    const QString caption = w->windowTitle();
    ASSERT_TRUE(w->project_changed);
    script->answers = {QMessageBox::Cancel};
    w->ProjectNewAction->trigger();
    const TShownDialog* q = lastShown(TShownDialog::Ask);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->caption, u"Предупреждение"_s);
    EXPECT_EQ(q->text, u"Текущий проект не сохранен. Продолжить?"_s);
    EXPECT_EQ(q->buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(w->windowTitle(), caption);
    EXPECT_EQ(w->catalog()->CatalogCount(), 1);

    // OK, then the settings dialog cancelled: still nothing.
    script->answers = {QMessageBox::Ok};
    script->dialogs = {settings({}, true)};
    w->ProjectNewAction->trigger();
    EXPECT_EQ(w->catalog()->CatalogCount(), 1);

    script->answers = {QMessageBox::Ok};
    // ComboBox1's index 1 becomes processor_type 1, checked below, while TimeoutFactor stays at 3.
    script->dialogs = {settings([](TSettingsForm& f) {
        f.ComboBox1->setCurrentIndex(1);
        f.TrackBar1->setValue(1); // the time-out is not taken by this command
    })};
    w->ProjectNewAction->trigger();
    EXPECT_EQ(w->catalog()->CatalogCount(), 0);
    EXPECT_EQ(w->processor_type, 1);
    EXPECT_EQ(w->TimeoutFactor, 3);
    // The name returns to the bare default with no folder, and the grid keeps a single row even
    // with an empty catalog.
    EXPECT_EQ(w->project_name, u"Проект.zvp"_s);
    EXPECT_EQ(w->windowTitle(), u"Зелвейн v1.1.7 - Проект.zvp"_s);
    EXPECT_FALSE(w->project_changed);
    EXPECT_EQ(w->StringGrid1->rowCount(), 1);
    EXPECT_TRUE(w->Memo1->isReadOnly());
}

// The project is written by SaveProject directly, not through the window, so Open is checked
// against the file layer's own format.
TEST_F(ProjectCommandsTest, OpenReadsTheProjectAndItsHeader) {
    auto w = openWithCatalog();
    // A project written by the file layer: a text program and a binary one, HEX on.
    struct : TDeviceCatalog {
    } source;
    source.SetMaxProgNum(100);
    TDevCatalogEntry text;
    text.cat_num = -1;
    // Program numbers 12 then 3 come back in that order, so opening keeps the stored order rather
    // than sorting.
    text.prog_num = 12;
    StringToCatalogEntry(u"Фланец"_s, text);
    text.need_p_proc = true;
    text.file_txt_valid = true;
    text.text = std::make_shared<QStringList>(QStringList{u"N1"_s});
    ASSERT_TRUE(source.AddCatalogEntry(text));
    TDevCatalogEntry binary;
    binary.cat_num = -1;
    binary.prog_num = 3;
    StringToCatalogEntry(u"BIN"_s, binary);
    binary.file_bin_valid = true;
    binary.prog_size = 4;
    binary.p_buffer = std::make_shared<QByteArray>("\x01\x02\x03\x04", 4);
    binary.text = std::make_shared<QStringList>();
    ASSERT_TRUE(source.AddCatalogEntry(binary));
    // The date is set after adding, through Catalog and SetCatalog on index 1, so the binary row
    // must show this date and not the time it was added.
    TDevCatalogEntry stored = source.Catalog(1);
    stored.date = toDelphiDate(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    source.SetCatalog(1, stored);
    const QString path = dir.filePath(u"Цех.zvp"_s);
    // The header carries processor type 1 and a flag the window shows as CheckBox2 checked.
    ASSERT_TRUE(SaveProject(path, &source, TProjectHeader{dtProg, true, 1, true}).ok);

    script->files = {TFileDialogResult{true, {path}, 1}};
    w->ProjectOpenAction->trigger();
    // The open-file dialog is the first thing shown: the project is unchanged, and any question
    // would find no scripted answer and fail the test.
    const TShownDialog& open = script->shown.front();
    EXPECT_EQ(open.kind, TShownDialog::OpenFile);
    EXPECT_EQ(open.request.filter, u"Файл проекта (*.zvp)|*.zvp"_s);
    EXPECT_EQ(open.request.default_ext, u"ZVP"_s);

    EXPECT_EQ(names(*w), (QStringList{u"Фланец"_s, u"BIN"_s}));
    EXPECT_EQ(progNums(*w), (QList<int>{12, 3}));
    EXPECT_EQ(w->processor_type, 1);
    EXPECT_TRUE(w->CheckBox2->isChecked());
    EXPECT_EQ(w->project_name, path);
    EXPECT_EQ(w->windowTitle(), u"Зелвейн v1.1.7 - "_s + path);
    EXPECT_FALSE(w->project_changed);
    QString date;
    // The expected text is formatted with the same system locale the grid uses, so the check holds
    // in any locale.
    ASSERT_TRUE(CatalogDateText(stored.date, QLocale::system(), date));
    EXPECT_EQ(row(*w, 1).value(6), date); // the stored date, not the time of opening
    EXPECT_EQ(selection(*w).first, 0);
    EXPECT_EQ(w->cur_catalog_entry_num, 0);
}

// A file that cannot be opened leaves the open project exactly as it was.
TEST_F(ProjectCommandsTest, AFailedOpenKeepsTheProjectThatWasOpen) {
    // The project has unsaved changes, so the scripted Ok answers the unsaved-work question before
    // the file dialog.
    auto w = openWithOne();
    const QString broken = writeFile(u"broken.zvp"_s, "not a project");
    const QString caption = w->windowTitle();
    const QStringList cells = row(*w, 0);
    script->answers = {QMessageBox::Ok};
    script->files = {TFileDialogResult{true, {broken}, 1}};
    w->ProjectOpenAction->trigger();
    const TShownDialog* error = lastShown(TShownDialog::Inform);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->caption, u"Предупреждение"_s);
    EXPECT_EQ(error->text, u"Ошибка открытия файла."_s);
    EXPECT_EQ(w->project_name, u"Проект.zvp"_s);
    EXPECT_EQ(w->windowTitle(), caption);
    // The flag is still set, so the failed read reset nothing, not even the changed state.
    EXPECT_TRUE(w->project_changed);
    EXPECT_EQ(row(*w, 0), cells);
    EXPECT_EQ(w->catalog()->CatalogCount(), 1);
}

// A save the operator declined, or one that failed, leaves the project changed under its name.
TEST_F(ProjectCommandsTest, ADeclinedOrFailedSaveKeepsTheProjectChanged) {
    auto w = openWithOne();
    const QString caption = w->windowTitle();
    const QString existing = writeFile(u"there.zvp"_s, "keep");
    script->files = {TFileDialogResult{true, {existing}, 1}};
    // The target exists, so the save asks first; Cancel there must leave the file holding "keep".
    script->answers = {QMessageBox::Cancel};
    w->ProjectSaveAction->trigger();
    EXPECT_EQ(readFile(existing), QByteArray("keep"));
    EXPECT_TRUE(w->project_changed);
    EXPECT_EQ(w->project_name, u"Проект.zvp"_s);
    EXPECT_EQ(w->windowTitle(), caption);

    // This path does not exist, so no question is asked (no answers remain and one would fail the
    // test); writing into the missing folder fails.
    script->files = {TFileDialogResult{true, {dir.filePath(u"no/such/dir/p.zvp"_s)}, 1}};
    w->ProjectSaveAction->trigger();
    const TShownDialog* error = lastShown(TShownDialog::Inform);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text, u"Ошибка сохранения файла!"_s);
    EXPECT_TRUE(w->project_changed);
    EXPECT_EQ(w->windowTitle(), caption);

    // A new file in an existing folder succeeds, clearing the changed flag and putting the full
    // path in the caption.
    const QString good = dir.filePath(u"good.zvp"_s);
    script->files = {TFileDialogResult{true, {good}, 1}};
    w->ProjectSaveAction->trigger();
    EXPECT_FALSE(w->project_changed);
    EXPECT_EQ(w->windowTitle(), u"Зелвейн v1.1.7 - "_s + good);
}

TEST_F(ProjectCommandsTest, TheCatalogListIsWrittenRowByRowInWindows1251) {
    auto w = openWithOne();
    // The export's suggested name comes from the project's: Цех.zvp in the same folder becomes
    // Цех.txt.
    w->project_name = dir.filePath(u"Цех.zvp"_s);
    const QString out = dir.filePath(u"list.txt"_s);
    script->files = {TFileDialogResult{true, {out}, 1}};
    w->SaveCatAsTxtAction->trigger();
    const TShownDialog& save = script->shown.back();
    EXPECT_EQ(save.kind, TShownDialog::SaveFile);
    EXPECT_EQ(save.request.filter, u"Каталог (*.txt)|*.txt"_s);
    EXPECT_EQ(save.request.default_ext, u"TXT"_s);
    EXPECT_EQ(save.request.file_name, dir.filePath(u"Цех.txt"_s));
    const QStringList cells = row(*w, 0);
    // Every line, header included, ends with a tab before CRLF, and the whole text is encoded as
    // Windows-1251.
    EXPECT_EQ(readFile(out),
              toCp1251(u"№\t№ п.\tНазвание\tРазм.текст\tРазм.обр.\tОбр.\tДата\t\r\n"_s +
                       cells.join(u'\t') + u"\t\r\n"_s));

    // An existing file: asked first; Cancel leaves it.
    const QByteArray first = readFile(out);
    script->files = {TFileDialogResult{true, {out}, 1}};
    script->answers = {QMessageBox::Cancel};
    // Renaming the entry and refilling the grid means any overwrite would change the file. Its
    // bytes matching first therefore proves nothing was written.
    TDevCatalogEntry e = w->catalog()->Catalog(0);
    StringToCatalogEntry(u"Ось"_s, e);
    w->catalog()->SetCatalog(0, e);
    w->FillCatalogGrid();
    w->SaveCatAsTxtAction->trigger();
    EXPECT_EQ(lastShown(TShownDialog::Ask)->text, u"Такой файл существует. Перезаписать?"_s);
    EXPECT_EQ(readFile(out), first);
}

TEST_F(ProjectCommandsTest, AnExportThatCannotBeWrittenLeavesNoPartialFile) {
    auto w = openWithOne();
    const QString folder = dir.filePath(u"sub"_s);
    // mkpath turns list.txt itself into a folder, so opening it as a file for writing fails.
    ASSERT_TRUE(QDir().mkpath(folder + u"/list.txt"_s)); // a folder where the file would go
    script->files = {TFileDialogResult{true, {folder + u"/list.txt"_s}, 1}};
    // Ok answers the overwrite question the existing path raises, so the write is really
    // attempted.
    script->answers = {QMessageBox::Ok};
    w->SaveCatAsTxtAction->trigger();
    const TShownDialog* error = lastShown(TShownDialog::Inform);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->caption, u"Ошибка"_s);
    EXPECT_TRUE(error->text.startsWith(u"Ошибка сохранения файла!"_s));
    EXPECT_TRUE(QFileInfo(folder + u"/list.txt"_s).isDir());
    // The sub folder holds no files of any kind, hidden ones included, so no temporary or partial
    // file is left beside the target.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty()); // no leftover
}

TEST_F(ProjectCommandsTest, CharactersWithoutAWindows1251FormAreWrittenAsQuestionMarks) {
    auto w = openWithOne();
    TDevCatalogEntry e = w->catalog()->Catalog(0);
    e.code.fill(0); // a name the module could not hold, as a loaded project might carry
    w->catalog()->SetCatalog(0, e);
    w->FillCatalogGrid();
    // Column 2 is the name column. The export takes the grid cell text, so the character set here
    // is what gets encoded.
    w->StringGrid1->item(0, 2)->setText(u"Вал中"_s);
    const QString out = dir.filePath(u"list.txt"_s);
    script->files = {TFileDialogResult{true, {out}, 1}};
    w->SaveCatAsTxtAction->trigger();
    const TShownDialog* note = lastShown(TShownDialog::Inform);
    ASSERT_NE(note, nullptr);
    // The operator is told which character replaced the ones that have no form, quoted as "?".
    EXPECT_TRUE(note->text.contains(u"\"?\""_s));
    EXPECT_TRUE(readFile(out).contains(toCp1251(u"\tВал?\t"_s)));
}

} // namespace
