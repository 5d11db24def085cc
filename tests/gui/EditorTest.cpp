// The program editor in the real window, offscreen: its commands on a catalog entry, find and
// replace through its dialogs, zoom, the frame operations, and the hex view's limits. The
// catalog grid's part (showing an entry, refilling the grid) is played here by the test: it
// puts the row and the entry's text in place as the selection does.

#include "GuiTestSupport.h"
#include "app/FindDialogs.h"
#include "app/NcHighlighter.h"
#include "app/ProgramEditor.h"
#include "app/ProgressForm.h"
#include "platform/Cp1251.h"
#include "support/FakeLink.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

using namespace zlv;
using namespace zlv::test;
using namespace Qt::StringLiterals;

namespace {

// Fixture for the editor tests: opens the main window, stops its timer, installs a TFakeLink
// device allowing 100 programs, and answers the editor's reselect and refresh signals by reloading
// the current entry into Memo1 and counting each. Tests first call addEntry, which plays the
// grid's part of selecting and showing an entry, then drive the editor's actions and read back the
// catalog, the editor text and the dialogs recorded in script.
class EditorTest : public MainWindowTest {
protected:
    void SetUp() override {
        w = openWindow();
        // Stopped so that no timer tick rebuilds the device or the panels while a test works on
        // the catalog directly.
        w->Timer1->stop(); // the test plays the device and the catalog view
        auto device = MakeDevice<TFakeLink>();
        device->SetMaxProgNum(100);
        w->MemDevice.reset(std::move(device));
        // Each reselect request reloads the entry at cur_catalog_entry_num into the editor, which
        // is what cancelling relies on to drop typed text; the counter lets tests see whether a
        // reload was asked for.
        QObject::connect(w.get(), &TZLV_main_form::EditorReselectRequested, [this] {
            ++reselects;
            showEntry(w->cur_catalog_entry_num);
        });
        // Same reload for a refresh request, counted apart so tests can tell a confirm or a file
        // load from a cancel.
        QObject::connect(w.get(), &TZLV_main_form::EditorCatalogRefreshRequested, [this] {
            ++refreshes;
            showEntry(w->cur_catalog_entry_num);
        });
        // All editor actions start enabled, so the tests can trigger them without the selection
        // flow that would set their state.
        for (QAction* a : {w->EditorOkAction, w->EditorCancelAction, w->EditorOpenFileAction,
                           w->EditorSaveFileAction, w->EditorRunAction, w->EditorSearchAction,
                           w->EditorReplaceAction, w->EditorZoomInAction, w->EditorZoomOutAction})
            a->setEnabled(true);
    }

    // Valid only while MemDevice still holds the device installed in SetUp.
    TDeviceCatalog& catalog() { return *w->MemDevice.catalog(); }

    // A new entry in the catalog, selected in the grid and shown in the editor.
    int addEntry(const QStringList& text, const QByteArray& binary = {}) {
        // Builds an entry named "Вал"; that name is what the save dialog later offers as the file
        // name.
        TDevCatalogEntry ce;
        ce.cat_num = -1;
        // One past the current count: the first entry added gets program number 1.
        ce.prog_num = static_cast<uint16_t>(catalog().CatalogCount() + 1);
        StringToCatalogEntry(u"Вал"_s, ce);
        ce.text = std::make_shared<QStringList>(text);
        // An empty text list leaves the text marked invalid.
        ce.file_txt_valid = !text.isEmpty();
        ce.need_p_proc = true;
        // Binary form only when bytes are given: buffer, size and its valid flag are set together.
        if (!binary.isEmpty()) {
            ce.p_buffer = std::make_shared<QByteArray>(binary);
            ce.prog_size = static_cast<uint32_t>(binary.size());
            ce.file_bin_valid = true;
        }
        EXPECT_TRUE(catalog().AddCatalogEntry(ce));
        // The new entry is taken to be the last one; its index is both the grid row and the
        // UserRole data the selection reads.
        const int num = catalog().CatalogCount() - 1;
        w->StringGrid1->setRowCount(num + 1);
        auto* cell = new QTableWidgetItem(u" %1"_s.arg(num + 1));
        cell->setData(Qt::UserRole, num);
        w->StringGrid1->setItem(num, 0, cell);
        // Grid selection and cur_catalog_entry_num are set before showing, matching the state the
        // editor's commands look up.
        w->StringGrid1->setCurrentCell(num, 0);
        w->cur_catalog_entry_num = num;
        showEntry(num);
        return num;
    }

    // What the selection shows of an entry: its text, editable.
    void showEntry(int num) {
        // The window keeps its own copy of the entry; later changes to the catalog do not reach it
        // until showEntry runs again.
        const TDevCatalogEntry ce = catalog().Catalog(num);
        w->cur_catalog_entry = ce;
        w->Memo1->setReadOnly(false);
        // An entry without a text list shows an empty editor.
        w->Memo1->setPlainText(ce.text ? ce.text->join(u'\n') : QString());
        // Cleared last so the entry starts as unedited whatever loading the text did.
        w->text_changed = false;
    }

    // Sends real key presses, since only typed input marks the text as changed; newlines become
    // Return presses, so "\nM30" gives Return then M, 3, 0 at the end.
    void typeAtEnd(const QString& keys) {
        w->Memo1->moveCursor(QTextCursor::End);
        const QStringList lines = keys.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(w->Memo1, Qt::Key_Return);
            QTest::keyClicks(w->Memo1, lines[i]);
        }
    }

    QString selection() const { return w->Memo1->textCursor().selectedText(); }

    // Only the information boxes, leaving out questions and file dialogs that share the same
    // record.
    std::vector<QString> informs() const {
        std::vector<QString> texts;
        for (const TShownDialog& d : script->shown)
            if (d.kind == TShownDialog::Inform) texts.push_back(d.text);
        return texts;
    }

    // On a failed open the expectation fails and the empty result also fails the caller's
    // comparison.
    QByteArray readFile(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }

    std::unique_ptr<TZLV_main_form> w;
    int reselects = 0;
    int refreshes = 0;
};

// Zoom is clamped to 8..48 points in steps of one: from 8, forty zoom-ins reach 48, and both ends
// ignore a further step outward.
TEST_F(EditorTest, ZoomStaysWithin8And48Points) {
    auto* editor = static_cast<TProgramEditor*>(w->Memo1);
    EXPECT_EQ(editor->FontSize(), 8);
    EXPECT_TRUE(editor->font().fixedPitch());
    w->EditorZoomOutAction->trigger();
    EXPECT_EQ(editor->FontSize(), 8) << "zooming out from 8 points changes nothing";
    for (int size = 9; size <= 48; ++size) {
        w->EditorZoomInAction->trigger();
        ASSERT_EQ(editor->FontSize(), size);
    }
    w->EditorZoomInAction->trigger();
    EXPECT_EQ(editor->FontSize(), 48) << "zooming in from 48 points changes nothing";
    w->EditorZoomOutAction->trigger();
    EXPECT_EQ(editor->FontSize(), 47);
}

// Without match case a lowercase needle finds uppercase text, Cyrillic included (ё finds Ё); with
// match case the same needles find nothing, since the text has only capitals.
TEST_F(EditorTest, FindHonoursMatchCaseAndCyrillicCapitals) {
    addEntry({u"N1 G0 X5"_s, u"N2 G1 (ЁЛКА)"_s});
    struct Case {
        const char16_t* needle;
        bool match_case;
        const char16_t* found; // null: "Строка не найдена"
    } cases[] = {
        {u"g1", false, u"G1"},     {u"g1", true, nullptr}, {u"ё", false, u"Ё"},
        {u"ёлка", false, u"ЁЛКА"}, {u"ё", true, nullptr},
    };
    w->EditorSearchAction->trigger();
    ASSERT_TRUE(w->FindDialog1->isVisible());
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.needle).toStdString());
        script->shown.clear();
        // Every case searches from the top, so an earlier match does not move the start point.
        w->Memo1->moveCursor(QTextCursor::Start);
        w->FindDialog1->FindEdit->setText(QString::fromUtf16(c.needle));
        w->FindDialog1->MatchCaseBox->setChecked(c.match_case);
        w->FindDialog1->FindButton->click();
        if (c.found) {
            EXPECT_EQ(selection(), QString::fromUtf16(c.found));
            EXPECT_TRUE(script->shown.empty());
        } else {
            ASSERT_EQ(script->shown.size(), 1u);
            EXPECT_EQ(script->shown[0].caption, u"Поиск"_s);
            EXPECT_EQ(script->shown[0].text, u"Строка не найдена"_s);
        }
    }
}

// Replacing X by XX must not rescan inserted text, or it would never end: each original capital X
// is doubled once, the lowercase x stays under match case, and one undo restores everything.
TEST_F(EditorTest, ReplaceAllOfXByXXEndsAfterOnePassAsOneUndoStep) {
    addEntry({u"X1 X2"_s, u"G0"_s, u"xX"_s});
    w->Memo1->moveCursor(QTextCursor::End); // replace-all starts at the top anyway
    w->EditorReplaceAction->trigger();
    w->ReplaceDialog1->FindEdit->setText(u"X"_s);
    w->ReplaceDialog1->ReplaceEdit->setText(u"XX"_s);
    w->ReplaceDialog1->MatchCaseBox->setChecked(true);
    w->ReplaceDialog1->ReplaceAllButton->click();
    EXPECT_EQ(w->Memo1->toPlainText(), u"XX1 XX2\nG0\nxXX"_s);
    EXPECT_TRUE(informs().empty()) << "replace-all says nothing";
    EXPECT_TRUE(w->text_changed);
    w->Memo1->undo();
    EXPECT_EQ(w->Memo1->toPlainText(), u"X1 X2\nG0\nxX"_s);
    // Nothing to replace: still no message.
    w->ReplaceDialog1->FindEdit->setText(u"Q"_s);
    w->ReplaceDialog1->ReplaceAllButton->click();
    EXPECT_TRUE(informs().empty());
}

// Find selects the first match case-insensitively; each Replace swaps the selected match and
// selects the next, so three clicks change the three G1 in order and a fourth only reports that
// none is left.
TEST_F(EditorTest, ReplaceTakesTheSelectedMatchThenTheNextAndSaysWhenNoneIsLeft) {
    addEntry({u"G1 G1"_s, u"G1"_s});
    w->EditorReplaceAction->trigger();
    w->ReplaceDialog1->FindEdit->setText(u"g1"_s);
    w->ReplaceDialog1->ReplaceEdit->setText(u"G2"_s);
    w->ReplaceDialog1->FindButton->click(); // selects the first G1
    EXPECT_EQ(selection(), u"G1"_s);
    const QString expected[] = {u"G2 G1\nG1"_s, u"G2 G2\nG1"_s, u"G2 G2\nG2"_s};
    for (const QString& text : expected) {
        w->ReplaceDialog1->ReplaceButton->click();
        EXPECT_EQ(w->Memo1->toPlainText(), text);
    }
    EXPECT_TRUE(informs().empty());
    w->ReplaceDialog1->ReplaceButton->click();
    EXPECT_EQ(informs(), std::vector<QString>{u"Строка не найдена"_s});
}

// With HEX ticked the editor holds a read-only dump: colouring and the frame-operation command
// turn off, running a frame operation or a replace leaves the dump and text_changed alone,
// replace-all is disabled, and confirming does not write the dump into the entry.
TEST_F(EditorTest, HexViewRefusesFrameOperationsAndReplacingAndIsNotColoured) {
    addEntry({u"N1 G1 X 5"_s}, QByteArray("\x4e\x31", 2));
    auto* editor = static_cast<TProgramEditor*>(w->Memo1);
    EXPECT_TRUE(editor->Highlighting());
    w->CheckBox2->setChecked(true);
    // What the selection shows with "HEX" ticked: the hex view, read-only.
    w->Memo1->setPlainText(u"000000: 4E 31 "_s);
    w->Memo1->setReadOnly(true);
    EXPECT_FALSE(editor->Highlighting());
    EXPECT_FALSE(w->EditorRunAction->isEnabled());
    w->ComboBox3->addItems(
        {u"Добавить NULL в конец кадра"_s, u"Убрать все NULL"_s, u"Убрать все пробелы"_s});
    w->ComboBox3->setCurrentIndex(2);
    w->EditorRunActionExecute();
    w->EditorReplaceAction->trigger();
    EXPECT_FALSE(w->ReplaceDialog1->ReplaceAllButton->isEnabled());
    w->ReplaceDialog1->FindEdit->setText(u"4E"_s);
    w->ReplaceDialog1->ReplaceEdit->setText(u"00"_s);
    w->ReplaceDialog1Replace();
    EXPECT_EQ(w->Memo1->toPlainText(), u"000000: 4E 31 "_s);
    EXPECT_FALSE(w->text_changed);
    // Confirming over the hex view leaves the entry's text as it was.
    w->EditorOkAction->trigger();
    EXPECT_EQ(*catalog().Catalog(0).text, QStringList{u"N1 G1 X 5"_s});
    // Back to the text: colours and commands return.
    w->CheckBox2->setChecked(false);
    EXPECT_TRUE(editor->Highlighting());
    EXPECT_TRUE(w->EditorRunAction->isEnabled());
    EXPECT_TRUE(w->ReplaceDialog1->ReplaceAllButton->isEnabled());
}

// The chosen filter picks the form: 1 writes the text lines each ended by \r\n, so the empty
// second line adds a second \r\n; 2 writes the entry's binary buffer as it is. The request always
// proposes filter 1, extension TXT and the entry's name.
TEST_F(EditorTest, SavingWritesTheTextOrTheBinaryFormByTheChosenFilter) {
    const QByteArray binary("\x25\x0a\xce\x31\x00\xff", 6);
    addEntry({u"N1 Ж"_s, QString()}, binary);
    struct Case {
        int filter;
        QByteArray bytes;
    } cases[] = {
        {1, QByteArray("N1 \xc6\r\n\r\n")},
        {2, binary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        script->shown.clear();
        const QString path = dir.filePath(u"out%1.bin"_s.arg(c.filter));
        script->files.push_back({true, {path}, c.filter});
        w->EditorSaveFileAction->trigger();
        // Exactly one dialog is expected: the save dialog; the new file raises no overwrite
        // question.
        ASSERT_EQ(script->shown.size(), 1u);
        const TFileDialogRequest& r = script->shown[0].request;
        EXPECT_EQ(r.filter, u"Текстовый файл (*.txt)|*.txt|Обработанный файл (*.bin)|*.bin"_s);
        EXPECT_EQ(r.default_ext, u"TXT"_s);
        EXPECT_EQ(r.filter_index, 1);
        EXPECT_EQ(r.file_name, u"Вал"_s);
        EXPECT_EQ(readFile(path), c.bytes);
    }
}

// An existing file brings a warning after the save dialog (shown[1]); Cancel keeps the old bytes,
// Ok overwrites with the text ended by \r\n.
TEST_F(EditorTest, SavingOverAnExistingFileAsksFirst) {
    addEntry({u"G1"_s});
    const QString path = dir.filePath(u"p.txt"_s);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    script->files.push_back({true, {path}, 1});
    script->answers.push_back(QMessageBox::Cancel);
    w->EditorSaveFileAction->trigger();
    EXPECT_EQ(readFile(path), QByteArray("old"));
    ASSERT_EQ(script->shown.size(), 2u);
    EXPECT_EQ(script->shown[1].caption, u"Предупреждение"_s);
    EXPECT_EQ(script->shown[1].text, u"Файл существует! Перезаписать?"_s);
    script->files.push_back({true, {path}, 1});
    script->answers.push_back(QMessageBox::Ok);
    w->EditorSaveFileAction->trigger();
    EXPECT_EQ(readFile(path), QByteArray("G1\r\n"));
}

// Unchanged text reloads at once with no question; changed text asks first, Cancel keeps the
// typing and sends no reselect, Ok reloads through the reselect handler.
TEST_F(EditorTest, CancellingUnchangedTextReloadsWithoutAsking) {
    addEntry({u"G1"_s});
    w->EditorCancelAction->trigger();
    EXPECT_TRUE(script->shown.empty());
    EXPECT_EQ(reselects, 1);
    // Changed text: the question decides.
    typeAtEnd(u"X"_s);
    ASSERT_TRUE(w->text_changed);
    script->answers.push_back(QMessageBox::Cancel);
    w->EditorCancelAction->trigger();
    EXPECT_EQ(reselects, 1);
    EXPECT_EQ(w->Memo1->toPlainText(), u"G1X"_s);
    EXPECT_TRUE(w->text_changed);
    script->answers.push_back(QMessageBox::Ok);
    w->EditorCancelAction->trigger();
    EXPECT_EQ(reselects, 2);
    EXPECT_EQ(w->Memo1->toPlainText(), u"G1"_s);
    EXPECT_FALSE(w->text_changed);
    EXPECT_EQ(script->shown.back().caption, u"Текст изменен"_s);
    EXPECT_EQ(script->shown.back().text, u"Отменить изменения?"_s);
}

// Confirming changed text asks first; Cancel keeps the entry as it was. Ok stores the lines, marks
// the text form valid and the binary one invalid, flags the project as changed and asks for one
// catalog refresh.
TEST_F(EditorTest, ConfirmGivesTheTextToTheEntryAndSetsItsFlags) {
    addEntry({u"G1"_s}, QByteArray("\x47\x31", 2));
    typeAtEnd(u"\nM30"_s);
    ASSERT_TRUE(w->text_changed);
    script->answers.push_back(QMessageBox::Cancel);
    w->EditorOkAction->trigger();
    EXPECT_EQ(*catalog().Catalog(0).text, QStringList{u"G1"_s});
    EXPECT_TRUE(catalog().Catalog(0).file_bin_valid);
    EXPECT_EQ(refreshes, 0);

    script->answers.push_back(QMessageBox::Ok);
    w->EditorOkAction->trigger();
    EXPECT_EQ(script->shown.back().text, u"Сохранить изменения?"_s);
    const TDevCatalogEntry ce = catalog().Catalog(0);
    EXPECT_EQ(*ce.text, QStringList({u"G1"_s, u"M30"_s}));
    EXPECT_TRUE(ce.file_txt_valid);
    EXPECT_FALSE(ce.file_bin_valid);
    EXPECT_TRUE(w->project_changed);
    EXPECT_FALSE(w->text_changed);
    EXPECT_EQ(refreshes, 1);
    // Without an entry row the editor is cleared.
    w->StringGrid1->setCurrentCell(-1, -1);
    w->EditorOkAction->trigger();
    EXPECT_TRUE(w->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(refreshes, 1);
}

// Replacing the whole text through clear or setPlainText never counts as an edit; a key press
// does.
TEST_F(EditorTest, LoadingTextIsNoEditButTypingIs) {
    addEntry({u"G1"_s});
    EXPECT_FALSE(w->text_changed);
    w->Memo1->clear();
    EXPECT_FALSE(w->text_changed);
    w->Memo1->setPlainText(u"G2"_s);
    EXPECT_FALSE(w->text_changed);
    typeAtEnd(u"5"_s);
    EXPECT_TRUE(w->text_changed);
}

// Opening asks whether to replace the text first (shown[0]), then shows the file dialog
// (shown[1]). The lines arrive split on \r\n without the leading mark bytes, the binary form is
// invalidated, and a later save writes the original bytes back, mark included.
TEST_F(EditorTest, OpeningAFileLoadsItIntoTheEntryAndSavingKeepsItsMark) {
    addEntry({u"G1"_s}, QByteArray("\x47\x31", 2));
    const QString in = dir.filePath(u"in.txt"_s);
    const QByteArray marked = "\xef\xbb\xbf" + u"N1 (ПУСК)\r\nM30\r\n"_s.toUtf8();
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(marked);
    }
    script->answers.push_back(QMessageBox::Ok); // "Заменить текстовый файл?"
    script->files.push_back({true, {in}, 1});
    w->EditorOpenFileAction->trigger();
    ASSERT_EQ(script->shown.size(), 2u);
    EXPECT_EQ(script->shown[0].caption, u"Текстовый файл"_s);
    EXPECT_EQ(script->shown[0].text, u"Заменить текстовый файл?"_s);
    EXPECT_EQ(script->shown[1].request.title, u"Открытие текстового файла"_s);
    EXPECT_EQ(script->shown[1].request.filter,
              u"Текстовые файлы (*.txt)|*.txt|Все файлы (*.*)|*.*"_s);
    const TDevCatalogEntry ce = catalog().Catalog(0);
    EXPECT_EQ(*ce.text, QStringList({u"N1 (ПУСК)"_s, u"M30"_s}));
    EXPECT_TRUE(ce.file_txt_valid);
    EXPECT_FALSE(ce.file_bin_valid);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(w->text_changed);
    EXPECT_EQ(w->Memo1->toPlainText(), u"N1 (ПУСК)\nM30"_s);

    const QString out = dir.filePath(u"out.txt"_s);
    script->files.push_back({true, {out}, 1});
    w->EditorSaveFileAction->trigger();
    EXPECT_EQ(readFile(out), marked);

    // A file that cannot be read leaves the entry alone and says so.
    script->shown.clear();
    script->answers.push_back(QMessageBox::Ok);
    script->files.push_back({true, {dir.filePath(u"missing.txt"_s)}, 1});
    w->EditorOpenFileAction->trigger();
    EXPECT_EQ(*catalog().Catalog(0).text, QStringList({u"N1 (ПУСК)"_s, u"M30"_s}));
    EXPECT_EQ(informs().size(), 1u);
}

// Frame operations depend on processor_type and the ComboBox3 item. Type 0 item 2 strips spaces;
// type 0 item 0 appends ^ to every line, the empty last one too ("N1\n" has two lines, so
// "N1^\n^"); type 1 item 1 renumbers frames from N0, leaving % alone and numbering Z5 as well.
TEST_F(EditorTest, FrameOperationsRunOnTheEditorsText) {
    struct Case {
        int32_t type;
        QStringList items;
        int item;
        QString before, after;
    } cases[] = {
        {0,
         {u"Добавить NULL в конец кадра"_s, u"Убрать все NULL"_s, u"Убрать все пробелы"_s},
         2,
         u"N1 G01 X 10\nM30"_s,
         u"N1G01X10\nM30"_s},
        {0,
         {u"Добавить NULL в конец кадра"_s, u"Убрать все NULL"_s, u"Убрать все пробелы"_s},
         0,
         u"N1\n"_s,
         u"N1^\n^"_s},
        {1,
         {u"Удалить номера кадров"_s, u"Перенумеровать кадры"_s},
         1,
         u"%\nN0005 G1\nN0009 X100\nZ5"_s,
         u"%\nN0 G1\nN1 X100\nN2 Z5"_s},
    };
    addEntry({u"G1"_s});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.toStdString());
        w->processor_type = c.type;
        w->ComboBox3->clear();
        w->ComboBox3->addItems(c.items);
        w->ComboBox3->setCurrentIndex(c.item);
        w->Memo1->setPlainText(c.before);
        // Reset before each run so the check below shows the run itself marks the text changed.
        w->text_changed = false;
        w->EditorRunAction->trigger();
        EXPECT_EQ(w->Memo1->toPlainText(), c.after);
        EXPECT_TRUE(w->text_changed);
        // After a run the progress form is hidden, its button usable again and editor updates
        // switched back on.
        EXPECT_FALSE(w->ProgressForm->isVisible());
        EXPECT_TRUE(w->ProgressForm->Button1->isEnabled());
        EXPECT_EQ(w->ProgressForm->windowTitle(), u"Обработка..."_s);
        EXPECT_TRUE(w->Memo1->updatesEnabled());
    }
}

// Classify returns one kind per character: "N10" is three FrameNumber, "X-5.5" is one Address then
// four Value, "(C)" three Comment, "%^" two ProgramMark. After ";" everything to the end is
// comment, an open parenthesis included, 12 characters in all.
TEST_F(EditorTest, HighlightingClassifiesWithoutTouchingTheText) {
    using K = TNcHighlighter::Kind;
    const QString line = u"N10 G1 X-5.5 (C) %^"_s;
    const std::vector<K> kinds = TNcHighlighter::Classify(line);
    const std::vector<K> expected = {K::FrameNumber, K::FrameNumber, K::FrameNumber, K::Plain,
                                     K::Address,     K::Value,       K::Plain,       K::Address,
                                     K::Value,       K::Value,       K::Value,       K::Value,
                                     K::Plain,       K::Comment,     K::Comment,     K::Comment,
                                     K::Plain,       K::ProgramMark, K::ProgramMark};
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(TNcHighlighter::Classify(u"; all (of it"_s), std::vector<K>(12, K::Comment));
    addEntry({line});
    EXPECT_EQ(w->Memo1->toPlainText(), line);
    // Highlighting lives in the layout's formats, so the document text and text_changed stay
    // untouched.
    EXPECT_FALSE(w->Memo1->document()->firstBlock().layout()->formats().isEmpty());
    EXPECT_FALSE(w->text_changed);
}

// The line-number gutter widens as the line count grows from 1 to 1000, and the viewport starts
// exactly the gutter's width from the left edge.
TEST_F(EditorTest, GutterWidensWithTheNumberOfLines) {
    auto* editor = static_cast<TProgramEditor*>(w->Memo1);
    w->Memo1->setPlainText(u"G1"_s);
    const int narrow = editor->GutterWidth();
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many << u"G1"_s;
    w->Memo1->setPlainText(many.join(u'\n'));
    EXPECT_GT(editor->GutterWidth(), narrow);
    EXPECT_EQ(editor->viewport()->geometry().left() - editor->contentsRect().left(),
              editor->GutterWidth());
}

TEST_F(EditorTest, LeavingTheTextForAnotherControlClosesTheDialogs) {
    w->activateWindow();
    // Skipped where the platform cannot activate a window, since focus changes then never arrive.
    if (!QTest::qWaitForWindowActive(w.get())) GTEST_SKIP() << "no active window here";
    w->Memo1->setFocus(Qt::OtherFocusReason);
    w->EditorSearchAction->trigger();
    w->EditorReplaceAction->trigger();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Focus returns to the text first so the move to the grid counts as leaving the editor.
    w->Memo1->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(w->FindDialog1->isVisible());
    w->StringGrid1->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(w->FindDialog1->isVisible());
    EXPECT_FALSE(w->ReplaceDialog1->isVisible());
}

// Every editor control needs an accessible name and every replace-dialog button visible text; the
// dialogs carry fixed titles.
TEST_F(EditorTest, EveryEditorControlHasAName) {
    w->EditorReplaceAction->trigger();
    for (QWidget* widget : {static_cast<QWidget*>(w->Memo1), static_cast<QWidget*>(w->ComboBox3),
                            static_cast<QWidget*>(w->ReplaceDialog1->FindEdit),
                            static_cast<QWidget*>(w->ReplaceDialog1->ReplaceEdit)})
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
    for (QPushButton* b : w->ReplaceDialog1->findChildren<QPushButton*>())
        EXPECT_FALSE(b->text().isEmpty());
    EXPECT_EQ(w->ReplaceDialog1->windowTitle(), u"Заменить"_s);
    EXPECT_EQ(w->FindDialog1->windowTitle(), u"Найти"_s);
}

} // namespace
