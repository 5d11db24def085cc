// The catalog grid and its file commands: adding (dialog, drop), creating, removing, moving and
// the properties dialog.

#include "CatalogTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMimeData>
#include <QSlider>
#include <QUrl>

using namespace zlv;
using namespace zlv::test;
using namespace Qt::StringLiterals;

namespace {

using CatalogViewTest = CatalogWindowTest;

// Program text with CRLF line ends, 32 bytes in all: 3 for "%\r\n", 12 for the first N line and 17
// for the second. The grid shows 32 as its text size. The editor shows it with LF ends and no
// empty last line.
const QByteArray kShaft = "%\r\nN1 G90 G17\r\nN2 T1 S1200 M03\r\n";

// Turns each path into a local-file URL and returns a copy drop at (10, 10) with the left button.
// The event points at the caller's mime, so mime must outlive it, and the caller owns and deletes
// the returned event.
QDropEvent* makeDrop(const QStringList& paths, QMimeData& mime) {
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    return new QDropEvent(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
}

// An empty catalog still has one grid row of seven empty cells. Clicking that row must clear
// leftover editor text without counting it as an edit.
TEST_F(CatalogViewTest, EmptyCatalogShowsOneEmptyRowThatClearsTheEditor) {
    auto w = openWithCatalog();
    ASSERT_EQ(w->StringGrid1->rowCount(), 1);
    EXPECT_EQ(row(*w, 0), QStringList(7, QString()));
    // The editor is made editable and given text first, so the click has something to clear and to
    // lock again.
    w->Memo1->setReadOnly(false);
    w->Memo1->setPlainText(u"left over"_s);
    select(*w, 0, 0);
    w->StringGrid1Click();
    EXPECT_TRUE(w->Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(w->Memo1->isReadOnly());
    EXPECT_FALSE(w->text_changed);
}

// Both files are picked in one open dialog, and each gets its own properties dialog in turn. The
// second is switched to binary, and the last file added becomes current.
TEST_F(CatalogViewTest, AddedTextAndBinaryFilesShowTheirCellsAndBecomeCurrent) {
    auto w = openWithCatalog();
    const QString text = writeFile(u"вал.txt"_s, kShaft);
    const QString binary = writeFile(u"plate.bin"_s, QByteArray("AB\0CD", 5));

    QStringList shown_names;
    QList<bool> for_all_shown;
    script->files = {TFileDialogResult{true, {text, binary}, 1}};
    // Each properties dialog records "name|proposed number" and whether CheckBox2 is visible, so
    // the order and the proposals can be checked afterwards.
    auto record = [&](TFilePropForm& f) {
        shown_names << f.Edit2->text() + u"|"_s + f.Edit1->text();
        for_all_shown << !f.CheckBox2->isHidden();
    };
    // The first dialog is accepted as proposed. The second sets the binary kind before it is
    // accepted.
    script->dialogs = {props(record), props([&](TFilePropForm& f) {
                           record(f);
                           f.RadioBinary->setChecked(true);
                       })};
    w->AddFileToCatalog->trigger();

    const TShownDialog& open = script->shown.front();
    EXPECT_EQ(open.kind, TShownDialog::OpenFile);
    EXPECT_EQ(open.caption, u"Добавление файла в проект"_s);
    EXPECT_EQ(open.request.filter, u"Все файлы (*.*)|*.*"_s);
    EXPECT_TRUE(open.request.multi_select);
    EXPECT_EQ(script->shown[1].caption, u"Добавление файла"_s);
    // With an empty catalog the proposals count up: 1 for the first file, then 2 for the second.
    EXPECT_EQ(shown_names, (QStringList{u"вал.txt|1"_s, u"plate.bin|2"_s}));
    EXPECT_EQ(for_all_shown, (QList<bool>{true, true}));

    // Cells in order: slot (one-based, with a leading space), program number, name, text size,
    // binary size, text flag, date. For the text file the text size is 32; for the binary file the
    // binary size is 5, the length of "AB\0CD".
    ASSERT_EQ(w->StringGrid1->rowCount(), 2);
    QStringList first = row(*w, 0);
    // The date cell is dropped, because its value depends on when the file was written.
    first.removeLast();
    EXPECT_EQ(first, (QStringList{u" 1"_s, u"1"_s, u"вал.txt"_s, u"32"_s, u"---"_s, u"Да"_s}));
    QStringList second = row(*w, 1);
    EXPECT_FALSE(second.takeLast().isEmpty()); // a date
    EXPECT_EQ(second, (QStringList{u" 2"_s, u"2"_s, u"plate.bin"_s, u"---"_s, u"5"_s, u"Нет"_s}));
    EXPECT_TRUE(w->project_changed);

    // The binary program is current: its bytes up to the first zero, read-only, text now valid.
    EXPECT_EQ(w->cur_catalog_entry_num, 1);
    EXPECT_EQ(selection(*w), std::make_pair(1, 1));
    // A binary program is shown only up to its first zero byte, so "AB\0CD" shows as "AB".
    EXPECT_EQ(w->Memo1->toPlainText(), u"AB"_s);
    EXPECT_TRUE(w->Memo1->isReadOnly());
    EXPECT_TRUE(w->catalog()->Catalog(1).file_txt_valid);
    EXPECT_EQ(row(*w, 1).value(3), u"---"_s); // still no text size for a binary program

    // Selecting the text program shows its text, editable.
    select(*w, 0, 0);
    // CRLF ends show as LF, and the trailing line break leaves no empty last line.
    EXPECT_EQ(w->Memo1->toPlainText(), u"%\nN1 G90 G17\nN2 T1 S1200 M03"_s);
    EXPECT_FALSE(w->Memo1->isReadOnly());
    EXPECT_FALSE(w->text_changed);
}

// CheckBox2 is checked in the first dialog and no further dialogs are scripted. All three files
// are still added as binary, with numbers 1, 2 and 3 in file order.
TEST_F(CatalogViewTest, ForAllAddsTheRemainingFilesWithTheSameKind) {
    auto w = openWithCatalog();
    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths << writeFile(u"p%1.bin"_s.arg(i), QByteArray(10 + i, 'x'));
    script->files = {TFileDialogResult{true, paths, 1}};
    script->dialogs = {props([](TFilePropForm& f) {
        f.RadioBinary->setChecked(true);
        f.CheckBox2->setChecked(true);
    })};
    w->AddFileToCatalog->trigger();
    EXPECT_EQ(names(*w), (QStringList{u"p0.bin"_s, u"p1.bin"_s, u"p2.bin"_s}));
    EXPECT_EQ(progNums(*w), (QList<int>{1, 2, 3}));
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(row(*w, r).value(5), u"Нет"_s);
}

// Cancel in the first of two properties dialogs adds neither file. The one scripted dialog is used
// up and the catalog stays empty.
TEST_F(CatalogViewTest, CancelInTheAddDialogEndsTheCommand) {
    auto w = openWithCatalog();
    const QStringList paths = {writeFile(u"a.txt"_s, kShaft), writeFile(u"b.txt"_s, kShaft)};
    script->files = {TFileDialogResult{true, paths, 1}};
    script->dialogs = {cancelProps()};
    w->AddFileToCatalog->trigger();
    EXPECT_EQ(w->catalog()->CatalogCount(), 0);
    EXPECT_TRUE(script->dialogs.empty());
}

// Both files ask for program number 7. The second quietly gets 8, the next free number, and takes
// grid slot " 2". No Ask dialog appears.
TEST_F(CatalogViewTest, ANumberInUseTakesTheNextFreeNumbersWithoutAQuestion) {
    auto w = openWithCatalog();
    addFiles(*w, {writeFile(u"a.txt"_s, kShaft)}, true, 7);
    addFiles(*w, {writeFile(u"b.txt"_s, kShaft)}, true, 7);
    EXPECT_EQ(progNums(*w), (QList<int>{7, 8}));
    EXPECT_EQ(row(*w, 1).value(0), u" 2"_s);
    for (const TShownDialog& d : script->shown)
        EXPECT_NE(d.kind, TShownDialog::Ask);
}

// USB programmer, НЦ-31 project, processing on: the program number picks the slot.
TEST_F(CatalogViewTest, FixedSlotNumbersPlaceProgramsAndAskBeforeReplacing) {
    // With processor_type set to 1, FixedSlotCase holds, and the program number decides the
    // catalog slot instead of the next free row.
    auto w = openWithCatalog();
    w->processor_type = 1;
    ASSERT_TRUE(w->FixedSlotCase());
    const QString file = writeFile(u"n.txt"_s, "N0 G1 X1\r\n");
    // Program 5 lands in slot 4 and program 30 in slot 17. The grid shows the slot one-based, so
    // slot 17 appears as " 18".
    addFiles(*w, {file}, true, 5);
    addFiles(*w, {file}, true, 30);
    ASSERT_EQ(w->catalog()->CatalogCount(), 2);
    EXPECT_EQ(w->catalog()->Catalog(0).cat_num, 4);
    EXPECT_EQ(w->catalog()->Catalog(0).prog_num, 5);
    EXPECT_EQ(w->catalog()->Catalog(1).cat_num, 17);
    EXPECT_EQ(row(*w, 1).value(0), u" 18"_s);

    // The proposal follows the rule too: highest 30 + 1.
    int proposed = 0;
    script->files = {TFileDialogResult{true, {file}, 1}};
    // The callback only reads the proposal. Nothing is added here: the catalog still holds two
    // programs afterwards.
    script->dialogs = {props([&](TFilePropForm& f) { proposed = f.Edit1->text().toInt(); }, true)};
    w->AddFileToCatalog->trigger();
    EXPECT_EQ(proposed, 31);

    // Slot 17 again: asked; Cancel keeps the old program, OK replaces it.
    const QString other = writeFile(u"other.txt"_s, "N0 G1 X2\r\n");
    // Cancel to the replace question keeps the program already in slot 17, so both names stay
    // n.txt.
    script->answers = {QMessageBox::Cancel};
    addFiles(*w, {other}, true, 30);
    const TShownDialog* q = lastShown(TShownDialog::Ask);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->caption, u"Предупреждение"_s);
    EXPECT_EQ(q->text, u"Программа с таким номером существует.\n\rЗаменить?"_s);
    EXPECT_EQ(q->buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(names(*w), (QStringList{u"n.txt"_s, u"n.txt"_s}));
    script->answers = {QMessageBox::Ok};
    // Ok replaces the program in place: the count stays 2 and only the name changes.
    addFiles(*w, {other}, true, 30);
    EXPECT_EQ(names(*w), (QStringList{u"n.txt"_s, u"other.txt"_s}));
    EXPECT_EQ(w->catalog()->CatalogCount(), 2);

    // Removing does not close the gap in the fixed-slot case.
    select(*w, 0, 0);
    script->answers = {QMessageBox::Ok};
    w->RemFileFromCatalog->trigger();
    ASSERT_EQ(w->catalog()->CatalogCount(), 1);
    EXPECT_EQ(w->catalog()->Catalog(0).cat_num, 17);
}

TEST_F(CatalogViewTest, UnreadableFilesAndAFullCatalogAreReportedOnce) {
    auto w = openWithCatalog();
    // A limit of 2 programs means the fourth path, c.txt, no longer fits after a.txt and b.txt.
    w->catalog()->SetMaxProgNum(2);
    const QString missing = dir.filePath(u"gone.txt"_s);
    addFiles(*w, {writeFile(u"a.txt"_s, kShaft), missing, writeFile(u"b.txt"_s, kShaft),
                  writeFile(u"c.txt"_s, kShaft)});
    EXPECT_EQ(names(*w), (QStringList{u"a.txt"_s, u"b.txt"_s}));
    std::vector<TShownDialog> informs;
    for (const TShownDialog& d : script->shown)
        if (d.kind == TShownDialog::Inform) informs.push_back(d);
    // Exactly two Inform dialogs appear. One names the missing file by its native path, and one
    // reports the limit and ends with the file that did not fit. A failed file does not stop the
    // files after it.
    ASSERT_EQ(informs.size(), 2u);
    EXPECT_TRUE(informs[0].text.contains(QDir::toNativeSeparators(missing)));
    EXPECT_TRUE(informs[1].text.contains(u"не больше 2 программ"_s));
    EXPECT_TRUE(informs[1].text.endsWith(u"c.txt"_s));
}

// Each dropped file gets its own properties dialog. Cancelling the second skips only d2.txt,
// unlike Cancel in the add dialog, which ends the whole command.
TEST_F(CatalogViewTest, DroppingFourFilesAndCancellingTheSecondAddsTheOtherThree) {
    auto w = openWithCatalog();
    QStringList paths;
    for (const char16_t* n : {u"d1.txt", u"d2.txt", u"d3.txt", u"d4.txt"})
        paths << writeFile(QString::fromUtf16(n), kShaft);
    script->dialogs = {props(), cancelProps(), props(), props()};
    QMimeData mime;
    // mime is declared before the event, so the event is destroyed first and never points at a
    // freed QMimeData.
    std::unique_ptr<QDropEvent> drop(makeDrop(paths, mime));
    // Dropped on the editor, which would otherwise paste the names as text. (Qt delivers drops
    // only while a platform drag runs, so the window's drop target gets the event directly.)
    QObject* target = w->findChild<QObject*>(u"FileDropTarget"_s);
    ASSERT_NE(target, nullptr);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // eventFilter returns true for both the drag enter and the drop. The filter consumes them, so
    // the editor viewport never handles the drop itself.
    EXPECT_TRUE(target->eventFilter(w->Memo1->viewport(), &enter));
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(target->eventFilter(w->Memo1->viewport(), drop.get()));
    EXPECT_TRUE(drop->isAccepted());
    EXPECT_EQ(names(*w), (QStringList{u"d1.txt"_s, u"d3.txt"_s, u"d4.txt"_s}));
    EXPECT_TRUE(w->project_changed);
    // The editor shows the last file added, d4.txt, which has the shared program text.
    EXPECT_EQ(w->Memo1->toPlainText(), u"%\nN1 G90 G17\nN2 T1 S1200 M03"_s);
}

// Files dropped while the editor holds changes: the changes go to their own program first (or
// nothing is added), never to the program that is added and becomes current.
TEST_F(CatalogViewTest, EditsAreSettledBeforeADropChangesTheCurrentProgram) {
    auto w = openWithCatalog();
    addFiles(*w, {writeFile(u"a.txt"_s, kShaft)});
    // The editor text and text_changed together stand for an unsaved edit of a.txt.
    w->Memo1->setPlainText(u"N9"_s);
    w->text_changed = true;
    QObject* target = w->findChild<QObject*>(u"FileDropTarget"_s);
    ASSERT_NE(target, nullptr);
    QMimeData mime;
    const QString dropped = writeFile(u"b.txt"_s, "N1\r\n");
    std::unique_ptr<QDropEvent> drop(makeDrop({dropped}, mime));

    // Answering No leaves the catalog unchanged and keeps the edit pending. The same drop event is
    // then filtered a second time.
    script->answers = {QMessageBox::No};
    target->eventFilter(w.get(), drop.get());
    EXPECT_EQ(w->catalog()->CatalogCount(), 1);
    EXPECT_EQ(w->Memo1->toPlainText(), u"N9"_s);
    EXPECT_TRUE(w->text_changed);

    // Answering Yes first stores N9 into a.txt. Only then is b.txt added and made current, so the
    // edit never lands in the new program.
    script->answers = {QMessageBox::Yes};
    script->dialogs = {props()};
    target->eventFilter(w.get(), drop.get());
    ASSERT_EQ(w->catalog()->CatalogCount(), 2);
    EXPECT_EQ(*w->catalog()->Catalog(0).text, QStringList{u"N9"_s});
    EXPECT_EQ(*w->catalog()->Catalog(1).text, QStringList{u"N1"_s});
    EXPECT_EQ(w->Memo1->toPlainText(), u"N1"_s);
}

TEST_F(CatalogViewTest, CreatingAProgramAddsAnEmptyTextProgramAndCancelChangesNothing) {
    auto w = openWithCatalog();
    // The third argument is false here, unlike the text additions above. The entry is copied so
    // the cancelled create can be compared field by field afterwards.
    addFiles(*w, {writeFile(u"bin.bin"_s, "\x01\x02\x03")}, false);
    const TDevCatalogEntry before = w->catalog()->Catalog(0);
    w->project_changed = false;

    bool kind_enabled = true;
    QString name;
    // While a binary program is current, the create dialog locks the kind group and proposes the
    // name "Программа". No program is added: the catalog count stays 1.
    script->dialogs = {props(
        [&](TFilePropForm& f) {
            kind_enabled = f.RadioGroup1->isEnabled();
            name = f.Edit2->text();
        },
        true)};
    w->AddNewFileToCatalog->trigger();
    EXPECT_FALSE(kind_enabled);
    EXPECT_EQ(name, u"Программа"_s);
    ASSERT_EQ(w->catalog()->CatalogCount(), 1);
    const TDevCatalogEntry after = w->catalog()->Catalog(0);
    EXPECT_EQ(*after.p_buffer, *before.p_buffer);
    EXPECT_EQ(after.prog_num, before.prog_num);
    EXPECT_EQ(after.file_bin_valid, before.file_bin_valid);
    // After the cancel, the kind group is enabled again, so the next properties dialog is not left
    // locked.
    EXPECT_TRUE(w->FilePropForm->RadioGroup1->isEnabled());

    script->dialogs = {props()};
    w->AddNewFileToCatalog->trigger();
    ASSERT_EQ(w->catalog()->CatalogCount(), 2);
    QStringList cells = row(*w, 1);
    cells.removeLast();
    // A new program has no text or binary size yet ("---") and is marked as text.
    EXPECT_EQ(cells, (QStringList{u" 2"_s, u"2"_s, u"Программа"_s, u"---"_s, u"---"_s, u"Да"_s}));
    EXPECT_TRUE(w->catalog()->Catalog(1).need_p_proc);
    EXPECT_FALSE(w->Memo1->isReadOnly());
}

class CatalogMovesTest : public CatalogWindowTest {
protected:
    // Programs A … E in rows 0 … 4, numbered 1 … 5.
    std::unique_ptr<TZLV_main_form> openWithFive() {
        auto w = openWithCatalog();
        QStringList paths;
        for (const char16_t* n : {u"A", u"B", u"C", u"D", u"E"})
            paths << writeFile(QString::fromUtf16(n), kShaft);
        // The five files are added without explicit numbers, so they get 1 to 5 in row order.
        addFiles(*w, paths);
        return w;
    }
};

TEST_F(CatalogMovesTest, ABlockOfThreeMovesUpAndStaysSelected) {
    auto w = openWithFive();
    select(*w, 1, 3);
    w->project_changed = false;
    // Rows 1 to 3 (B, C, D) move up as one block. A, which stood above them, ends up below them.
    w->FileUpCatalog->trigger();
    EXPECT_EQ(names(*w), (QStringList{u"B"_s, u"C"_s, u"D"_s, u"A"_s, u"E"_s}));
    EXPECT_EQ(selection(*w), std::make_pair(0, 2));
    EXPECT_EQ(w->cur_catalog_entry_num, 1); // B, the first moved
    EXPECT_TRUE(w->project_changed);
    // Program numbers stay with their programs (2С42, numbers kept on moves).
    EXPECT_EQ(progNums(*w), (QList<int>{2, 3, 4, 1, 5}));

    // The first row cannot move up; the last row cannot move down.
    w->project_changed = false;
    // The selection still starts at row 0, so Up does nothing. Down from the last row does nothing
    // either, and project_changed stays false.
    w->FileUpCatalog->trigger();
    select(*w, 4, 4);
    w->FileDownCatalog->trigger();
    EXPECT_EQ(names(*w), (QStringList{u"B"_s, u"C"_s, u"D"_s, u"A"_s, u"E"_s}));
    EXPECT_FALSE(w->project_changed);

    select(*w, 0, 1);
    w->FileDownCatalog->trigger();
    // Rows 0 and 1 (B, C) move down past D, and the selection follows them to rows 1 and 2.
    EXPECT_EQ(names(*w), (QStringList{u"D"_s, u"B"_s, u"C"_s, u"A"_s, u"E"_s}));
    EXPECT_EQ(selection(*w), std::make_pair(1, 2));
}

TEST_F(CatalogMovesTest, ProgramNumbersTravelWithTheSlotWhenNotKept) {
    auto w = openWithFive();
    // With fix_prog_num off, numbers belong to rows. After C moves up, the numbers still read 1 to
    // 5 from the top.
    w->fix_prog_num = false;
    select(*w, 2, 2);
    w->FileUpCatalog->trigger();
    EXPECT_EQ(names(*w), (QStringList{u"A"_s, u"C"_s, u"B"_s, u"D"_s, u"E"_s}));
    EXPECT_EQ(progNums(*w), (QList<int>{1, 2, 3, 4, 5}));
}

TEST_F(CatalogMovesTest, RemovingSelectedRowsAfterMovesRemovesExactlyThose) {
    auto w = openWithFive();
    // Two moves scramble the order, so the removal below must go by the programs actually
    // selected, not by their first positions.
    select(*w, 3, 4);
    w->FileUpCatalog->trigger(); // A B D E C
    select(*w, 0, 0);
    w->FileDownCatalog->trigger(); // B A D E C
    ASSERT_EQ(names(*w), (QStringList{u"B"_s, u"A"_s, u"D"_s, u"E"_s, u"C"_s}));

    select(*w, 1, 3); // A, D, E
    script->answers = {QMessageBox::Cancel};
    // Cancel to "Удалить файл(ы)?" keeps all five programs.
    w->RemFileFromCatalog->trigger();
    EXPECT_EQ(w->catalog()->CatalogCount(), 5);
    const TShownDialog* q = lastShown(TShownDialog::Ask);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->caption, u"Предупреждение"_s);
    EXPECT_EQ(q->text, u"Удалить файл(ы)?"_s);

    script->answers = {QMessageBox::Ok};
    w->RemFileFromCatalog->trigger();
    // Removing A, D and E from B A D E C leaves B and C. C moves up to slot " 2" because the gap
    // closes here, outside the fixed-slot case.
    EXPECT_EQ(names(*w), (QStringList{u"B"_s, u"C"_s}));
    EXPECT_EQ(row(*w, 1).value(0), u" 2"_s); // the gap closed
    EXPECT_EQ(selection(*w).first, 1);       // the last row, the catalog being shorter
    EXPECT_EQ(w->cur_catalog_entry_num, w->GridEntry(1));

    select(*w, 0, 1);
    script->answers = {QMessageBox::Ok};
    w->RemFileFromCatalog->trigger();
    // Removing every program leaves the single empty row and a read-only editor, as in an empty
    // catalog.
    EXPECT_EQ(w->StringGrid1->rowCount(), 1);
    EXPECT_TRUE(w->Memo1->isReadOnly());
}

TEST_F(CatalogMovesTest, PropertiesOfOneProgram) {
    auto w = openWithFive();
    select(*w, 1, 1);
    QString title;
    QStringList colours;
    script->dialogs = {props([&](TFilePropForm& f) {
        title = f.windowTitle();
        EXPECT_EQ(f.Edit1->text(), u"2"_s);
        EXPECT_EQ(f.Edit2->text(), u"B"_s);
        EXPECT_TRUE(f.RadioText->isChecked());
        EXPECT_TRUE(f.CheckBox2->isHidden());
        // The normal text colour is read before any bad input, so the later check shows the red
        // really goes away.
        const QColor normal = f.Edit1->palette().color(QPalette::Text);
        // Not a number, and beyond the 16 bits a program number has: red, not taken.
        for (const char16_t* bad : {u"12x", u"70000", u"-1"}) {
            f.Edit1->setText(QString::fromUtf16(bad));
            EXPECT_EQ(f.Edit1->palette().color(QPalette::Text), QColor(Qt::red));
        }
        EXPECT_EQ(f.des_num, 2);
        // 65535, the largest 16-bit value, is accepted and shown in the normal colour.
        f.Edit1->setText(u"65535"_s);
        EXPECT_EQ(f.Edit1->palette().color(QPalette::Text), normal);
        f.Edit1->setText(u"40"_s);
        f.Edit2->setText(u"Втулка"_s);
    })};
    w->FilePropCatalog->trigger();
    EXPECT_EQ(title, u"Свойства"_s);
    EXPECT_EQ(row(*w, 1).mid(1, 2), (QStringList{u"40"_s, u"Втулка"_s}));
    EXPECT_EQ(row(*w, 1).value(0), u" 2"_s); // same place
    EXPECT_TRUE(w->project_changed);

    // A number taken by another program moves on to the next free one.
    script->dialogs = {props([](TFilePropForm& f) { f.Edit1->setText(u"3"_s); })};
    w->FilePropCatalog->trigger();
    EXPECT_EQ(row(*w, 1).value(1), u"6"_s);
}

// With two programs selected, the number and name edits are disabled, so the 99 typed in is
// ignored. Only the switch to text applies, and it applies to both programs.
TEST_F(CatalogMovesTest, PropertiesOfSeveralProgramsChangeOnlyTheirKind) {
    auto w = openWithCatalog();
    QStringList paths;
    for (const char16_t* n : {u"X", u"Y"})
        paths << writeFile(QString::fromUtf16(n), kShaft);
    addFiles(*w, paths, false);
    ASSERT_TRUE(w->catalog()->Catalog(0).file_txt_valid); // shown once as bytes
    select(*w, 0, 1);
    bool edits_enabled = true;
    script->dialogs = {props([&](TFilePropForm& f) {
        edits_enabled = f.Edit1->isEnabled() || f.Edit2->isEnabled();
        EXPECT_TRUE(f.RadioBinary->isChecked());
        f.Edit1->setText(u"99"_s);
        f.RadioText->setChecked(true);
    })};
    w->FilePropCatalog->trigger();
    EXPECT_FALSE(edits_enabled);
    // Closing the multi-selection dialog re-enables the number edit for the next dialog.
    EXPECT_TRUE(w->FilePropForm->Edit1->isEnabled());
    EXPECT_EQ(names(*w), (QStringList{u"X"_s, u"Y"_s}));
    EXPECT_EQ(progNums(*w), (QList<int>{1, 2}));
    for (int e = 0; e < 2; ++e) {
        EXPECT_TRUE(w->catalog()->Catalog(e).need_p_proc);
        EXPECT_TRUE(w->catalog()->Catalog(e).file_bin_valid);
    }
    // Y's bytes shown as text are no program text: invalid until converted when next shown.
    EXPECT_FALSE(w->catalog()->Catalog(1).file_txt_valid);
}

TEST_F(CatalogMovesTest, AnErrorMarksTheRowAndADateThatCannotBeShownIsStamped) {
    auto w = openWithFive();
    TDevCatalogEntry e = w->catalog()->Catalog(0);
    // An error code on the entry adds a '!' before the slot number. An infinite date cannot be
    // shown, so filling the grid replaces it with a finite stamp and writes that back to the
    // catalog.
    e.file_error_code = feProcessError;
    e.date = std::numeric_limits<double>::infinity();
    w->catalog()->SetCatalog(0, e);
    w->FillCatalogGrid();
    EXPECT_EQ(row(*w, 0).value(0), u"!1"_s);
    EXPECT_FALSE(row(*w, 0).value(6).isEmpty());
    EXPECT_TRUE(std::isfinite(w->catalog()->Catalog(0).date));
}

} // namespace

namespace {

// Every control of the two dialogs can be named by assistive technology: buttons by their
// caption, edits, lists and the track bar by an accessible name.
TEST_F(CatalogViewTest, DialogControlsCarryACaptionOrAnAccessibleName) {
    auto w = openWithCatalog();
    for (QDialog* dialog :
         {static_cast<QDialog*>(w->FilePropForm), static_cast<QDialog*>(w->SettingsForm)}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        int checked = 0;
        for (QWidget* child : dialog->findChildren<QWidget*>()) {
            // Buttons are checked by their caption. Line edits, combo boxes and sliders are
            // checked by their accessible name. Other widgets are not counted.
            if (auto* button = qobject_cast<QAbstractButton*>(child)) {
                EXPECT_FALSE(button->text().isEmpty()) << button->objectName().toStdString();
                ++checked;
            } else if (qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child) ||
                       qobject_cast<QAbstractSlider*>(child)) {
                EXPECT_FALSE(child->accessibleName().isEmpty())
                    << child->objectName().toStdString();
                ++checked;
            }
        }
        // More than four checked controls per dialog, so a dialog whose controls were not found at
        // all fails the test.
        EXPECT_GT(checked, 4);
    }
}

} // namespace
