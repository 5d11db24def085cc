// The main window's unit for the program editor: confirming and dropping edits, opening a text
// file into the entry, saving the entry's text or binary form, the frame operations, find and
// replace, and zoom.

#include "app/FindDialogs.h"
#include "app/MainForm.h"
#include "app/ProgramEditor.h"
#include "app/ProgressForm.h"
#include "app/core/EditorFiles.h"
#include "converters/ProcessorsFrames.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>

namespace zlv {
namespace {

// The hourglass for the length of a scope.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each set here is undone by exactly one restore in
    // the destructor, even when the scope is left early through a return.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The progress window's bar as the frame operations' progress indicator.
struct BarProgress : TProgress {
    // The bar is held as a plain pointer with no null check, so it must outlive every SetPosition
    // call; EditorRunActionExecute keeps this object on its stack only while one operation runs.
    explicit BarProgress(QProgressBar* bar) : bar(bar) {}
    void SetPosition(int percent) override { bar->setValue(percent); }
    QProgressBar* bar;
};

// The editor's text as lines, as the operations and the entry keep them.
QStringList editorLines(const QPlainTextEdit& memo) {
    const QTextDocument* doc = memo.document();
    QStringList lines;
    // An empty document still has one block, so without this check an empty editor would give one
    // empty line; with it, text "a\nb" gives two lines and "a\n" gives "a" and a final empty line.
    if (doc->isEmpty()) return lines;
    lines.reserve(doc->blockCount());
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines.append(b.text());
    return lines;
}

// Replaces the editor's whole text as one step the operator can undo.
void replaceEditorText(QPlainTextEdit& memo, const QString& text) {
    QTextCursor c(memo.document());
    // Selecting the whole document and inserting over it inside one edit block makes the
    // replacement a single undo step instead of a delete followed by an insert.
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.insertText(text);
    c.endEditBlock();
}

// A name to show in the progress window, paired with a function that edits the lines in place and
// reports its progress.
struct FrameOperation {
    const char16_t* name; // shown in the progress window while it runs
    void (*run)(QStringList&, TProgress*);
};

// Old frame numbers are removed first, then new ones are set; both steps report to the same
// progress indicator.
void renumber(QStringList& lines, TProgress* progress) {
    RemoveNum(lines, progress);
    SetNewNum(lines, progress);
}

// The selector's items by project type: 2С42 / 2Р22, then НЦ-31 / МС-2109.
const FrameOperation* frameOperation(int32_t processor_type, int item) {
    // The index of each row matches the order in which ApplyStatus fills ComboBox3 for the same
    // processor_type, so a selector item maps straight to its operation.
    static const FrameOperation k2C42[] = {
        {u"Добавление NULL в конец кадра", AddNULL},
        {u"Удаление всех NULL", RemoveNULL},
        {u"Удаление всех пробелов", RemoveSpace},
    };
    static const FrameOperation kNC31[] = {
        {u"Удаление номеров кадров", RemoveNum},
        {u"Перенумерация кадров", renumber},
    };
    // An empty selector gives index -1, so it is rejected here. An out-of-range item or any other
    // processor_type also yields nullptr, which EditorRunActionExecute treats as nothing to run.
    // For example, processor_type 1 with item 2 returns nullptr.
    if (item < 0) return nullptr;
    if (processor_type == 0 && item < static_cast<int>(std::size(k2C42))) return &k2C42[item];
    if (processor_type == 1 && item < static_cast<int>(std::size(kNC31))) return &kNC31[item];
    return nullptr;
}

} // namespace

void TZLV_main_form::SetupEditorUnit() {
    FindDialog1 = new TFindDialog(this);
    ReplaceDialog1 = new TReplaceDialog(this);
    // SetupDeviceUnit also names ComboBox3, so whichever of the two setups runs later decides the
    // name.
    ComboBox3->setAccessibleName(QStringLiteral(u"Действие над кадрами"));

    connect(ProgramEditor(), &TProgramEditor::Edited, this, &TZLV_main_form::Memo1Change);
    connect(ProgramEditor(), &TProgramEditor::Exited, this, &TZLV_main_form::Memo1Exit);
    connect(EditorOkAction, &QAction::triggered, this, &TZLV_main_form::EditorOkActionExecute);
    connect(EditorCancelAction, &QAction::triggered, this,
            &TZLV_main_form::EditorCancelActionExecute);
    connect(EditorOpenFileAction, &QAction::triggered, this,
            &TZLV_main_form::EditorOpenFileActionExecute);
    connect(EditorSaveFileAction, &QAction::triggered, this,
            &TZLV_main_form::EditorSaveFileActionExecute);
    connect(EditorRunAction, &QAction::triggered, this, &TZLV_main_form::EditorRunActionExecute);
    connect(EditorSearchAction, &QAction::triggered, this,
            &TZLV_main_form::EditorSearchActionExecute);
    connect(EditorReplaceAction, &QAction::triggered, this,
            &TZLV_main_form::EditorReplaceActionExecute);
    connect(EditorZoomInAction, &QAction::triggered, this,
            &TZLV_main_form::EditorZoomInActionExecute);
    connect(EditorZoomOutAction, &QAction::triggered, this,
            &TZLV_main_form::EditorZoomOutActionExecute);
    connect(FindDialog1, &TFindDialog::Find, this, &TZLV_main_form::FindDialog1Find);
    // The replace dialog's Find is the find dialog's signal, and its handler always searches
    // downwards.
    connect(ReplaceDialog1, &TFindDialog::Find, this, &TZLV_main_form::ReplaceDialog1Find);
    connect(ReplaceDialog1, &TReplaceDialog::Replace, this, &TZLV_main_form::ReplaceDialog1Replace);

    // The hex view is no program: no colours, and nothing may turn its text into program text.
    // (Toggling comes before the click that redraws the editor, so the hex text is never
    // coloured.)
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool hex) {
        ProgramEditor()->SetHighlighting(!hex);
        ReplaceDialog1->SetReplaceEnabled(!hex);
        EditorRunAction->setEnabled(!hex);
    });

    // These commands start enabled; each status tick's ApplyStatus later sets them through
    // CommandEnabling.
    for (QAction* a : {EditorOkAction, EditorCancelAction, EditorOpenFileAction,
                       EditorSaveFileAction, EditorRunAction, EditorSearchAction,
                       EditorReplaceAction, EditorZoomInAction, EditorZoomOutAction})
        a->setEnabled(true);
}

TProgramEditor* TZLV_main_form::ProgramEditor() const {
    // static_cast does no check: this relies on Memo1 having been created as a TProgramEditor.
    return static_cast<TProgramEditor*>(Memo1);
}

// The entry number comes from the first cell's UserRole data, not from the row index. It fails
// with no catalog, no current row, an empty first cell, non-integer data or a number outside the
// catalog, and on failure cur_catalog_entry is left as it was.
bool TZLV_main_form::EditorTakeSelectedEntry() {
    TDeviceCatalog* catalog = MemDevice.catalog();
    const int row = StringGrid1->currentRow();
    if (!catalog || row < 0) return false;
    const QTableWidgetItem* cell = StringGrid1->item(row, 0);
    if (!cell || cell->text().isEmpty()) return false;
    bool ok = false;
    const int num = cell->data(Qt::UserRole).toInt(&ok);
    if (!ok || num < 0 || num >= catalog->CatalogCount()) return false;
    cur_catalog_entry_num = num;
    cur_catalog_entry = catalog->Catalog(num);
    return true;
}

bool TZLV_main_form::EditorShowsHex() const {
    return CheckBox2->isChecked();
}

void TZLV_main_form::Memo1Change() {
    // Cleared only by a confirmed or dropped edit, so it marks text not yet stored in the entry.
    text_changed = true;
}

void TZLV_main_form::Memo1Exit() {
    FindDialog1->close();
    ReplaceDialog1->close();
}

void TZLV_main_form::EditorOkActionExecute() {
    // With no valid entry selected, the editor's text is discarded without asking.
    if (!EditorTakeSelectedEntry()) {
        Memo1->clear();
        text_changed = false;
        return;
    }
    // Declining leaves text_changed raised and the entry untouched, so the edit can still be
    // confirmed later.
    if (text_changed &&
        dialogs().ask(QStringLiteral(u"Текст изменен"), QStringLiteral(u"Сохранить изменения?"),
                      QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    text_changed = false;
    project_changed = true;
    TDeviceCatalog* catalog = MemDevice.catalog();
    // The hex view's text is no program text: the entry keeps its own.
    if (!EditorShowsHex() || !Memo1->isReadOnly()) {
        // A new list is written back into the catalog so that the catalog's entry and
        // cur_catalog_entry share it; the assignment through the pointer below then reaches the
        // catalog too.
        if (!cur_catalog_entry.text) {
            cur_catalog_entry.text = std::make_shared<QStringList>();
            catalog->SetCatalog(cur_catalog_entry_num, cur_catalog_entry);
        }
        *cur_catalog_entry.text = editorLines(*Memo1);
    }
    // The stored text is now the valid form and the binary form no longer matches it, so the
    // binary form is marked stale.
    catalog->FileTxtValidSet(cur_catalog_entry_num);
    catalog->FileBinValidClear(cur_catalog_entry_num);
    // The entry is read again so the local copy carries the flags just changed in the catalog.
    cur_catalog_entry = catalog->Catalog(cur_catalog_entry_num);
    emit EditorCatalogRefreshRequested();
}

void TZLV_main_form::EditorCancelActionExecute() {
    if (text_changed &&
        dialogs().ask(QStringLiteral(u"Текст изменен"), QStringLiteral(u"Отменить изменения?"),
                      QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    text_changed = false;
    // The editor is not reloaded here; reloading is left to whatever is connected to this signal.
    emit EditorReselectRequested();
}

void TZLV_main_form::EditorOpenFileActionExecute() {
    if (!EditorTakeSelectedEntry()) return;
    if (cur_catalog_entry.file_txt_valid &&
        dialogs().ask(QStringLiteral(u"Текстовый файл"),
                      QStringLiteral(u"Заменить текстовый файл?"),
                      QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    TFileDialogRequest request;
    request.title = QStringLiteral(u"Открытие текстового файла");
    request.filter = QStringLiteral(u"Текстовые файлы (*.txt)|*.txt|Все файлы (*.*)|*.*");
    request.filter_index = 1;
    const TFileDialogResult chosen = dialogs().openFile(request);
    if (!chosen.accepted || chosen.files.isEmpty()) return;
    TTextFile file;
    QString error;
    // On failure the entry keeps its text and flags.
    if (!ReadTextFile(chosen.files.front(), file, error)) {
        // The entry keeps its text; the operator learns why nothing was loaded.
        dialogs().inform(request.title,
                         QStringLiteral(u"Не удалось прочитать файл %1: %2")
                             .arg(QDir::toNativeSeparators(chosen.files.front()), error),
                         QMessageBox::Warning);
        return;
    }
    TDeviceCatalog* catalog = MemDevice.catalog();
    if (!cur_catalog_entry.text) {
        cur_catalog_entry.text = std::make_shared<QStringList>();
        catalog->SetCatalog(cur_catalog_entry_num, cur_catalog_entry);
    }
    *cur_catalog_entry.text = std::move(file.lines);
    // Remember the mark's encoding for this text (and forget texts that are gone).
    std::erase_if(marked_texts, [&](const auto& m) {
        return m.first.expired() || m.first.lock() == cur_catalog_entry.text;
    });
    // Only a file that had a mark is remembered, so a marked file replaced by an unmarked one
    // loses its mark.
    if (file.bom) marked_texts.emplace_back(cur_catalog_entry.text, *file.bom);
    catalog->FileBinValidClear(cur_catalog_entry_num);
    catalog->FileTxtValidSet(cur_catalog_entry_num);
    cur_catalog_entry = catalog->Catalog(cur_catalog_entry_num);
    project_changed = true;
    emit EditorCatalogRefreshRequested();
    // This is set after the emit, whose handlers run before it returns, so the flag stays raised
    // whatever they did to it.
    text_changed = true;
}

void TZLV_main_form::EditorSaveFileActionExecute() {
    if (!EditorTakeSelectedEntry()) return;
    const TDevCatalogEntry& ce = cur_catalog_entry;
    const TSaveChoice choice = EditorSaveChoice(ce);
    TFileDialogRequest request;
    request.title = QStringLiteral(u"Сохранить файл");
    request.filter = choice.filter;
    request.filter_index = 1;
    request.default_ext = choice.default_ext;
    // The offered file name is built from the first 128 bytes of the entry's code.
    request.file_name = ByteArrayToString(ce.code.data(), 128);
    const TFileDialogResult chosen = dialogs().saveFile(request);
    if (!chosen.accepted || chosen.files.isEmpty()) return;
    const QString path = chosen.files.front();
    if (QFileInfo::exists(path) &&
        dialogs().ask(QStringLiteral(u"Предупреждение"),
                      QStringLiteral(u"Файл существует! Перезаписать?"),
                      QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    QByteArray bytes;
    bool lossy = false;
    // Whether the text or the binary form is written depends on both the entry and the filter the
    // operator picked.
    if (EditorSavesText(ce, chosen.filter_index)) {
        std::optional<QStringConverter::Encoding> bom;
        // If several marks matched, the last one would win; with no match, the optional stays
        // empty and the text is encoded with no mark.
        for (const auto& [text, encoding] : marked_texts)
            if (ce.text && text.lock() == ce.text) bom = encoding;
        // An entry without text writes the encoding of an empty list.
        bytes = EncodeTextFile(ce.text ? *ce.text : QStringList(), bom, &lossy);
    } else {
        bytes = programBytes(ce);
    }
    QString error;
    if (!WriteWholeFile(path, bytes, error)) {
        dialogs().inform(
            QStringLiteral(u"Ошибка"),
            QStringLiteral(u"Файл %1 не записан: %2").arg(QDir::toNativeSeparators(path), error),
            QMessageBox::Warning);
        return;
    }
    // The lossy-encoding warning comes only after a successful write, so a failed write never
    // shows both messages.
    if (lossy)
        dialogs().inform(QStringLiteral(u"Предупреждение"),
                         QStringLiteral(u"Некоторые символы не имеют представления в кодировке "
                                        u"Windows-1251 и записаны как \"?\"."),
                         QMessageBox::Warning);
}

void TZLV_main_form::EditorRunActionExecute() {
    // Nothing may run over the hex view's text, which would then count as program text, nor
    // over a text shown read-only.
    if (EditorShowsHex() || Memo1->isReadOnly()) return;
    WaitCursor wait;
    ProgressForm->setWindowTitle(QStringLiteral(u"Обработка..."));
    ProgressForm->Label1->clear();
    // The operation runs to its end on this thread, so Cancel is turned off while it does.
    ProgressForm->Button1->setEnabled(false);
    ProgressForm->move(x() + width() / 2 - ProgressForm->width() / 2,
                       y() + height() / 2 - ProgressForm->height() / 2);
    ProgressForm->show();
    // Updates are turned off so the editor is not repainted while the progress window is up.
    Memo1->setUpdatesEnabled(false);
    if (const FrameOperation* op = frameOperation(processor_type, ComboBox3->currentIndex())) {
        ProgressForm->Label1->setText(QString::fromUtf16(op->name));
        QStringList lines = editorLines(*Memo1);
        // Keeping a copy lets an operation that changed nothing leave the document and its undo
        // history alone.
        const QStringList before = lines;
        BarProgress progress(ProgressForm->ProgressBar1);
        op->run(lines, &progress);
        // Lines are joined with '\n', matching the way editorLines splits the document into
        // blocks.
        if (lines != before) replaceEditorText(*Memo1, lines.join(u'\n'));
    }
    // This is raised even when no operation ran or nothing changed.
    text_changed = true;
    Memo1->setUpdatesEnabled(true);
    ProgressForm->Button1->setEnabled(true);
    ProgressForm->hide();
}

void TZLV_main_form::EditorSearchActionExecute() {
    // Raising and activating brings an already open dialog back to the front.
    FindDialog1->show();
    FindDialog1->raise();
    FindDialog1->activateWindow();
}

void TZLV_main_form::EditorReplaceActionExecute() {
    // Whether Replace is allowed is checked again each time the dialog opens, since the hex view
    // may have been toggled meanwhile.
    ReplaceDialog1->SetReplaceEnabled(!EditorShowsHex());
    ReplaceDialog1->show();
    ReplaceDialog1->raise();
    ReplaceDialog1->activateWindow();
}

void TZLV_main_form::FindDialog1Find() {
    TEditorMemo memo(*Memo1);
    if (!FindInMemo(memo, FindDialog1->FindText(), FindDialog1->Down(), FindDialog1->MatchCase()))
        dialogs().inform(QStringLiteral(u"Поиск"), QStringLiteral(u"Строка не найдена"));
}

void TZLV_main_form::ReplaceDialog1Find() {
    TEditorMemo memo(*Memo1);
    if (!FindInMemo(memo, ReplaceDialog1->FindText(), true, ReplaceDialog1->MatchCase()))
        dialogs().inform(QStringLiteral(u"Поиск"), QStringLiteral(u"Строка не найдена"));
}

void TZLV_main_form::ReplaceDialog1Replace() {
    // The same guard as for the frame operations: no replacing in the hex view or in read-only
    // text.
    if (EditorShowsHex() || Memo1->isReadOnly()) return;
    const QString text = ReplaceDialog1->FindText();
    const QString replacement = ReplaceDialog1->ReplaceText();
    const bool match_case = ReplaceDialog1->MatchCase();
    if (ReplaceDialog1->ReplaceAll()) {
        WaitCursor wait;
        // One edit block: the text is laid out once at the end and undone in one step.
        QTextCursor batch(Memo1->document());
        batch.beginEditBlock();
        {
            TEditorMemo memo(*Memo1, true);
            ReplaceAllInMemo(memo, text, replacement, match_case);
        }
        batch.endEditBlock();
        return;
    }
    TEditorMemo memo(*Memo1);
    // Replaces the next match only; when none is found, the operator is told.
    if (!ReplaceNextInMemo(memo, text, replacement, match_case))
        dialogs().inform(QStringLiteral(u"Поиск"), QStringLiteral(u"Строка не найдена"));
}

void TZLV_main_form::EditorZoomInActionExecute() {
    // Each command steps the zoom by one in its direction.
    ProgramEditor()->ZoomBy(+1);
}

void TZLV_main_form::EditorZoomOutActionExecute() {
    ProgramEditor()->ZoomBy(-1);
}

} // namespace zlv
