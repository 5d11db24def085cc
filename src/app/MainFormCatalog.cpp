// The main window's unit for the catalog grid, the conversion pipeline and the project commands.

#include "app/ConversionProgress.h"
#include "app/FilePropForm.h"
#include "app/MainForm.h"
#include "app/SettingsForm.h"
#include "app/core/CatalogRows.h"
#include "app/core/ConversionPipeline.h"
#include "app/core/HexView.h"
#include "app/core/ProgramFiles.h"
#include "app/core/ProjectFile.h"
#include "app/core/RecoveryFile.h"
#include "links/usb/WUSBDeviceUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTableWidget>
#include <QTextBlock>

#include <algorithm>

namespace zlv {
namespace {

// Shows the wait cursor for the life of the object and restores the previous one on any exit from
// the scope, early returns included.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Sets a flag for the length of a scope.
struct FlagScope {
    // Saves the flag's old value and restores that value rather than false. A scope opened while
    // the flag is already set therefore leaves it set when it ends.
    explicit FlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = old_; }
    bool& flag_;
    bool old_;
};

// Turns a UTF-16 literal into a QString; every Russian text of this unit passes through it.
QString caption(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Local files of a drag from a file manager (text/uri-list).
QStringList droppedFiles(const QMimeData* mime) {
    // Only URLs naming local files are kept. A drag with no URLs, or with only remote ones, yields
    // an empty list, which the drop filter treats as not a file drag.
    QStringList paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

// Takes files dragged onto the window, its grid or its editor (which would otherwise paste the
// file names as text) and hands them to the window's drop handler.
class TFileDropTarget : public QObject {
public:
    // A child of the window, so it is destroyed with it and form_ stays valid for as long as the
    // filter can run.
    explicit TFileDropTarget(TZLV_main_form& form) : QObject(&form), form_(form) {
        setObjectName(QStringLiteral(u"FileDropTarget"));
    }

protected:
    // Drag-enter and drag-move are accepted only when at least one local file comes along. Other
    // drags, such as text dragged into the editor, fall through to the watched widget's normal
    // handling. A file drop is consumed by returning true, so the widget under it never sees it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (droppedFiles(drag->mimeData()).isEmpty()) break;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList paths = droppedFiles(drop->mimeData());
            if (paths.isEmpty()) break;
            drop->acceptProposedAction();
            form_.WMDropFiles(paths);
            return true;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TZLV_main_form& form_;
};

// Files the add commands could not take because the catalog is full.
QString CatalogFullText(int capacity, const QStringList& refused) {
    // The capacity comes from the caller, MaxProgNum in every call here, followed by one refused
    // name per line.
    return caption(u"Каталог заполнен: в проекте не больше %1 программ. Не добавлены:\n")
               .arg(capacity) +
           refused.join(QLatin1Char('\n'));
}
} // namespace

// Needs the frame and the actions. Both forms are children of the window and are reused by every
// command that shows them.
void TZLV_main_form::SetupCatalogUnit() {
    FilePropForm = new TFilePropForm(this);
    SettingsForm = new TSettingsForm(this);

    // The editor asks for its entry to be shown again, or for the grid to be refilled.
    connect(this, &TZLV_main_form::EditorReselectRequested, this,
            &TZLV_main_form::StringGrid1Click);
    // The grid is refilled before the current entry is announced, so that CurCatalogEntryChanged
    // searches the new rows.
    connect(this, &TZLV_main_form::EditorCatalogRefreshRequested, this, [this] {
        FillCatalogGrid();
        CurCatalogEntryChanged();
    });

    connect(ProjectNewAction, &QAction::triggered, this, &TZLV_main_form::ProjectNewActionExecute);
    connect(ProjectOpenAction, &QAction::triggered, this,
            &TZLV_main_form::ProjectOpenActionExecute);
    connect(AddNewFileToCatalog, &QAction::triggered, this,
            &TZLV_main_form::AddNewFileToCatalogExecute);
    connect(AddFileToCatalog, &QAction::triggered, this, &TZLV_main_form::AddFileToCatalogExecute);
    connect(RemFileFromCatalog, &QAction::triggered, this,
            &TZLV_main_form::RemFileFromCatalogExecute);
    connect(FilePropCatalog, &QAction::triggered, this, &TZLV_main_form::FilePropCatalogExecute);
    connect(FileUpCatalog, &QAction::triggered, this, &TZLV_main_form::FileUpCatalogExecute);
    connect(FileDownCatalog, &QAction::triggered, this, &TZLV_main_form::FileDownCatalogExecute);
    connect(SaveCatAsTxtAction, &QAction::triggered, this,
            &TZLV_main_form::SaveCatAsTxtActionExecute);
    connect(CheckAllFilesAction, &QAction::triggered, this,
            &TZLV_main_form::CheckAllFilesActionExecute);
    connect(CheckFileAction, &QAction::triggered, this, &TZLV_main_form::CheckFileActionExecute);
    connect(OptionsAction, &QAction::triggered, this, &TZLV_main_form::OptionsActionExecute);
    // CreateActions left these commands disabled; this unit handles them, so they are turned on
    // here.
    for (QAction* a : {ProjectNewAction, ProjectOpenAction, AddNewFileToCatalog, AddFileToCatalog,
                       RemFileFromCatalog, FilePropCatalog, FileUpCatalog, FileDownCatalog,
                       SaveCatAsTxtAction, CheckAllFilesAction, CheckFileAction, OptionsAction})
        a->setEnabled(true);

    // Only a change of row made by the operator reloads the editor. FillCatalogGrid and
    // SelectGridRows set grid_selecting_, so their changes of the current row run no handler.
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!grid_selecting_) StringGrid1Click();
    });
    // A double-click on any cell opens the properties of the selected rows.
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this,
            &TZLV_main_form::FilePropCatalogExecute);
    // Switching the hex view reloads the current row in the other form.
    connect(CheckBox2, &QCheckBox::toggled, this, &TZLV_main_form::CheckBox2Click);

    auto* drops = new TFileDropTarget(*this);
    // One filter serves three places: the window, the grid's viewport and the editor's viewport.
    // For the scroll areas the events reach the viewport, which is why the filter is installed
    // there.
    installEventFilter(drops);
    StringGrid1->viewport()->installEventFilter(drops);
    Memo1->viewport()->installEventFilter(drops);
    // A table's viewport takes no drops unless told to; without this line no drag events would
    // reach the filter there.
    StringGrid1->viewport()->setAcceptDrops(true);

    // Before the first status tick there is no catalog, so this shows the single empty row.
    FillCatalogGrid();
}

// Null while no device object is held; every command of this unit checks for that first.
TDeviceCatalog* TZLV_main_form::catalog() const {
    return MemDevice.catalog();
}

bool TZLV_main_form::FixedSlotCase() const {
    return IsFixedSlotCase(DeviceType, processor_type, need_proc);
}

// Only the conversion options are carried; fix_prog_num and TimeoutFactor play no part in the
// pipeline.
TPipelineOptions TZLV_main_form::PipelineOptions() const {
    TPipelineOptions o;
    o.need_proc = need_proc;
    o.processor_type = processor_type;
    o.vz_200 = vz_200;
    o.del_space = del_space;
    o.del_empty_string = del_empty_string;
    o.merge_wrd_cmd = merge_wrd_cmd;
    return o;
}

// --- The grid ------------------------------------------------------------------------------

int TZLV_main_form::GridEntry(int row) const {
    // The entry number lives in the UserRole data of column 0, because the row order on screen
    // need not follow entry numbers. A row that is out of range, lacks an item, has empty text, or
    // has no number (the placeholder row of an empty catalog) gives -1.
    if (row < 0 || row >= StringGrid1->rowCount()) return -1;
    const QTableWidgetItem* item = StringGrid1->item(row, 0);
    if (!item || item->text().isEmpty()) return -1;
    bool ok = false;
    const int entry = item->data(Qt::UserRole).toInt(&ok);
    return ok ? entry : -1;
}

// With no selected ranges, the current row stands for the selection, and -1 gives false. Several
// ranges merge into one span covering them all: rows 2–3 and 6 give top 2 and bottom 6, so
// unselected row 4 and 5 fall inside as well.
bool TZLV_main_form::GridSelection(int& top, int& bottom) const {
    const QList<QTableWidgetSelectionRange> ranges = StringGrid1->selectedRanges();
    if (ranges.isEmpty()) {
        top = bottom = StringGrid1->currentRow();
        return top >= 0;
    }
    top = ranges.first().topRow();
    bottom = ranges.first().bottomRow();
    for (const auto& r : ranges) {
        top = std::min(top, r.topRow());
        bottom = std::max(bottom, r.bottomRow());
    }
    return true;
}

// The flag stays set for the whole body, so neither moving the current row nor selecting runs
// StringGrid1Click.
void TZLV_main_form::SelectGridRows(int top, int bottom) {
    const FlagScope quiet(grid_selecting_);
    QItemSelectionModel* model = StringGrid1->selectionModel();
    const QAbstractItemModel* m = StringGrid1->model();
    // A top outside the grid only clears the selection; the current row stays where it was.
    if (top < 0 || top >= StringGrid1->rowCount()) {
        model->clearSelection();
        return;
    }
    // The bottom is held between top and the last row: top 3 with bottom 10 in a five-row grid
    // selects rows 3–4.
    bottom = std::clamp(bottom, top, StringGrid1->rowCount() - 1);
    // NoUpdate moves the current row without touching the selection, which the next call then
    // replaces with whole rows across every column.
    model->setCurrentIndex(m->index(top, 0), QItemSelectionModel::NoUpdate);
    model->select(QItemSelection(m->index(top, 0), m->index(bottom, kCatalogColumns - 1)),
                  QItemSelectionModel::ClearAndSelect);
}

// Rebuilds every row from the catalog, in the order CatalogRowOrder gives. Existing items are
// reused, so only their texts change. Repaints are held off until the end, and grid_selecting_
// keeps the row-count changes from reloading the editor.
void TZLV_main_form::FillCatalogGrid() {
    const FlagScope quiet(grid_selecting_);
    StringGrid1->setUpdatesEnabled(false);
    TDeviceCatalog* cat = catalog();
    const std::vector<int> order = cat ? CatalogRowOrder(*cat) : std::vector<int>{};
    // Rows for the entries that have one; an empty catalog shows one empty row.
    const int rows = std::max<int>(1, static_cast<int>(order.size()));
    StringGrid1->setRowCount(rows);
    auto setCell = [this](int row, int column, const QString& text) {
        if (QTableWidgetItem* item = StringGrid1->item(row, column)) {
            item->setText(text);
        } else {
            StringGrid1->setItem(row, column, new QTableWidgetItem(text));
        }
    };
    if (order.empty()) {
        for (int c = 0; c < kCatalogColumns; ++c)
            setCell(0, c, QString());
        // The placeholder row's number is removed, so GridEntry reports it as no entry even if the
        // cell once held one.
        StringGrid1->item(0, 0)->setData(Qt::UserRole, QVariant());
    }
    const QLocale locale = QLocale::system();
    for (int row = 0; row < static_cast<int>(order.size()); ++row) {
        const int entry_num = order[static_cast<size_t>(row)];
        // Taken by value: the date repair below must be stored back with SetCatalog to reach the
        // catalog.
        TDevCatalogEntry entry = cat->Catalog(entry_num);
        QStringList cells = CatalogRowCells(entry, locale, TrueBoolStr, FalseBoolStr);
        // Cell 6 is the date, which CatalogRowCells leaves empty when the date cannot be shown.
        // The repaired entry is written to the catalog during the fill, and its cells are built
        // again from it.
        if (cells[6].isEmpty()) {
            // A date that cannot be shown becomes the time it was noticed.
            entry.date = delphiNow();
            cat->SetCatalog(entry_num, entry);
            cells = CatalogRowCells(entry, locale, TrueBoolStr, FalseBoolStr);
        }
        for (int c = 0; c < kCatalogColumns; ++c)
            setCell(row, c, cells[c]);
        // Every filled row gets its entry number, and GridEntry reads only this.
        StringGrid1->item(row, 0)->setData(Qt::UserRole, entry_num);
    }
    StringGrid1->setUpdatesEnabled(true);
}

// If no row shows cur_catalog_entry_num, the selection stays as it is. StringGrid1Click runs
// either way and loads whatever row is selected.
void TZLV_main_form::CurCatalogEntryChanged() {
    for (int row = 0; row < StringGrid1->rowCount(); ++row) {
        if (GridEntry(row) == cur_catalog_entry_num) {
            SelectGridRows(row, row);
            break;
        }
    }
    StringGrid1Click();
}

// The editor's text change handler may have set text_changed while the text was replaced; it is
// reset because the shown text is the entry's own.
void TZLV_main_form::ShowEditorText(const QStringList& lines, bool read_only) {
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    Memo1->setReadOnly(read_only);
    text_changed = false;
}

// Yes writes the editor's text into the current entry; No keeps the edits and returns false. After
// Yes, the text is stored only when a catalog exists, the hex view is off and
// cur_catalog_entry_num is a valid entry; otherwise only the project is marked changed and the
// grid refilled.
bool TZLV_main_form::SettleEditorText() {
    if (!text_changed) return true;
    if (dialogs().ask(caption(u"Файл"), caption(u"Текст изменен. Сохранить?"),
                      QMessageBox::Yes | QMessageBox::No,
                      QMessageBox::Question) != QMessageBox::Yes)
        return false;
    project_changed = true;
    TDeviceCatalog* cat = catalog();
    // The hex view is no program text: it never replaces the entry's text.
    if (cat && !CheckBox2->isChecked() && cur_catalog_entry_num >= 0 &&
        cur_catalog_entry_num < cat->CatalogCount()) {
        TDevCatalogEntry current = cat->Catalog(cur_catalog_entry_num);
        // An entry without a text list first gets one and is stored with it, so the lines written
        // through the shared pointer below belong to the stored entry.
        if (!current.text) {
            current.text = std::make_shared<QStringList>();
            cat->SetCatalog(cur_catalog_entry_num, current);
        }
        *current.text = SplitProgramText(Memo1->toPlainText());
        // The binary form no longer matches the new text, so it must be made again before it is
        // used.
        cat->FileBinValidClear(cur_catalog_entry_num);
    }
    FillCatalogGrid();
    text_changed = false;
    return true;
}

// StringGridSkip makes exactly one call do nothing and clears itself. After that, edits still held
// in the editor are settled first. If the operator keeps them, the editor is left untouched even
// though the grid's row has already moved.
void TZLV_main_form::StringGrid1Click() {
    if (StringGridSkip) {
        StringGridSkip = false;
        return;
    }
    TDeviceCatalog* cat = catalog();
    if (!SettleEditorText()) return;

    int top = 0, bottom = 0;
    // With no selected or current row the editor keeps what it shows.
    if (!GridSelection(top, bottom)) return;
    const int entry_num = GridEntry(top);
    // The placeholder row, or no catalog at all, leaves an empty read-only editor with nothing to
    // write back.
    if (!cat || entry_num < 0) {
        Memo1->clear();
        Memo1->setReadOnly(true);
        text_changed = false;
        return;
    }
    cur_catalog_entry_num = entry_num;
    cur_catalog_entry = cat->Catalog(entry_num);
    Memo1->clear();
    Memo1->setReadOnly(false);
    text_changed = false;

    TDevCatalogEntry& e = cur_catalog_entry;
    // Four cases: the hex view of the buffer; text already valid, shown for editing; a program
    // needing conversion while the project converts, converted first; otherwise raw bytes, shown
    // read-only.
    if (CheckBox2->isChecked()) {
        // In the hex view an entry without a buffer leaves the editor empty.
        if (e.p_buffer) {
            const QByteArray bytes = programBytes(e);
            UpdateHexMemo(reinterpret_cast<const uint8_t*>(bytes.constData()),
                          static_cast<int>(bytes.size()));
        }
    } else if (e.file_txt_valid) {
        ShowEditorText(e.text ? *e.text : QStringList(), false);
    } else if (e.need_p_proc && need_proc) {
        RunReadPostprocess(entry_num);
        // The conversion changes the catalog's entry, so the copy is taken again before its text
        // is shown; the refill then shows its new row.
        cur_catalog_entry = cat->Catalog(entry_num);
        ShowEditorText(cur_catalog_entry.text ? *cur_catalog_entry.text : QStringList(), false);
        FillCatalogGrid();
    } else {
        // Not converted: the bytes up to the first zero, each as the character of its code.
        QString shown;
        if (e.p_buffer) {
            const QByteArray bytes = programBytes(e);
            const qsizetype end = bytes.indexOf('\0');
            shown = QString::fromLatin1(bytes.constData(), end < 0 ? bytes.size() : end);
        }
        if (!e.text) {
            e.text = std::make_shared<QStringList>();
            cat->SetCatalog(entry_num, e);
        }
        *e.text = SplitProgramText(shown);
        ShowEditorText(*e.text, true);
        // The text now counts as valid, so the next selection of this entry takes the editable
        // branch above instead of rebuilding it from the bytes.
        cat->FileTxtValidSet(entry_num);
        cur_catalog_entry = cat->Catalog(entry_num);
    }
    text_changed = false;
}

// The hex lines are read-only and are never written back to the entry; SettleEditorText and the
// check command both skip the hex view.
void TZLV_main_form::UpdateHexMemo(const uint8_t* data, int count) {
    const WaitCursor wait;
    Memo1->setPlainText(HexViewLines(data, count).join(QLatin1Char('\n')));
    Memo1->setReadOnly(true);
    text_changed = false;
}

// Toggling the hex view reloads the selected row, so a change still held in the editor is asked
// about first.
void TZLV_main_form::CheckBox2Click() {
    StringGrid1Click();
}

// --- Adding files ----------------------------------------------------------------------------

bool TZLV_main_form::AddFile(const QString& FileName, int Num, const QString& Name, bool IsText) {
    // Returns false only when the file cannot be read, after noting it in add_unreadable_. Every
    // other outcome returns true: added, refused for lack of a catalog or room, or a declined
    // replacement. Callers learn of failures only from the two lists.
    TDeviceCatalog* cat = catalog();
    TDevCatalogEntry ce;
    if (!MakeFileEntry(FileName, Num, Name, IsText, ce)) {
        add_unreadable_ << QDir::toNativeSeparators(FileName);
        return false;
    }
    if (!cat) {
        add_refused_ << Name;
        return true;
    }
    // In the fixed-slot case the program number decides the slot, which is checked for a clash
    // below.
    if (FixedSlotCase()) ce.cat_num = FixedSlotCatNum(Num);
    // A negative slot means no fixed place, so no existing entry can clash.
    if (ce.cat_num >= 0) {
        const int other = cat->GetCatalogEntryNumByCatNum(ce.cat_num, -1);
        if (other >= 0) {
            if (dialogs().ask(caption(u"Предупреждение"),
                              caption(u"Программа с таким номером существует.\n\rЗаменить?"),
                              QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
                return true;
            // The entry already in that slot is removed without closing the gap, so the new entry
            // can take its slot.
            cat->RemCatalogEntry(false, other);
        }
    }
    if (!cat->AddCatalogEntry(ce)) {
        add_refused_ << Name;
        return true;
    }
    // The new entry is taken to be the last one, made current, and then selected and loaded by
    // CurCatalogEntryChanged.
    cur_catalog_entry_num = cat->CatalogCount() - 1;
    cur_catalog_entry = cat->Catalog(cur_catalog_entry_num);
    cat->CalculateMPStat();
    FillCatalogGrid();
    CurCatalogEntryChanged();
    return true;
}

// Every file passes through the properties dialog unless the operator ticked "for all". Even then
// each file gets a freshly proposed number and its own name, while the remaining settings carry
// over. A cancelled dialog skips that file for a drop but ends the whole add command.
void TZLV_main_form::AddFiles(const QStringList& paths, bool dropped) {
    TDeviceCatalog* cat = catalog();
    if (!cat || !SettleEditorText()) return;
    add_unreadable_.clear();
    add_refused_.clear();
    TFilePropForm& form = *FilePropForm;
    form.setWindowTitle(caption(u"Добавление файла"));
    // The "for all" choice is offered only when there is more than one file.
    form.for_all_visible = paths.size() > 1;
    form.for_all = false;
    form.proc = need_proc;
    for (const QString& path : paths) {
        // The number is proposed again for each file, after the previous file changed the catalog.
        form.des_num = ProposedNumber(*cat, FixedSlotCase());
        form.fname = QFileInfo(path).fileName();
        if (!form.for_all) {
            form.FormShow();
            if (dialogs().exec(form) != QDialog::Accepted) {
                form.for_all = false; // a cancelled box answers for no other file
                if (dropped) continue;
                break;
            }
        }
        AddFile(path, form.des_num, form.fname, form.proc);
        // The add command marks the project changed per file it got to, while a drop marks it once
        // after the loop, even when every file was skipped.
        if (!dropped) project_changed = true;
    }
    if (dropped) project_changed = true;

    // Nothing is dropped silently: the operator hears of every file that did not make it.
    if (!add_unreadable_.isEmpty())
        dialogs().inform(caption(u"Ошибка"),
                         caption(u"Не удалось прочитать файл(ы):\n") +
                             add_unreadable_.join(QLatin1Char('\n')),
                         QMessageBox::Warning);
    // Files refused because the catalog is full are listed together with its capacity, MaxProgNum.
    if (!add_refused_.isEmpty())
        dialogs().inform(caption(u"Ошибка"), CatalogFullText(cat->MaxProgNum(), add_refused_),
                         QMessageBox::Warning);
}

void TZLV_main_form::AddFileToCatalogExecute() {
    TFileDialogRequest request;
    request.title = caption(u"Добавление файла в проект");
    // The filter is written as "description|pattern", and filter_index 1 picks its first and only
    // entry.
    request.filter = caption(u"Все файлы (*.*)|*.*");
    request.filter_index = 1;
    request.multi_select = true;
    const TFileDialogResult chosen = dialogs().openFile(request);
    if (!chosen.accepted || chosen.files.isEmpty()) return;
    AddFiles(chosen.files, false);
}

// Dropped files are added like chosen ones, but a cancelled properties dialog skips only that
// file.
void TZLV_main_form::WMDropFiles(const QStringList& paths) {
    if (paths.isEmpty()) return;
    // To the front, keeping a maximised window maximised.
    if (isMinimized()) showNormal();
    // raise and activateWindow bring the window forward before the dialogs open over it.
    raise();
    activateWindow();
    AddFiles(paths, true);
}

// A new program is always a text program. Its kind switch is locked while the dialog is up and
// unlocked at the end. The empty path reaches AddFile in place of a file name. The project counts
// as changed even when the dialog is cancelled.
void TZLV_main_form::AddNewFileToCatalogExecute() {
    TDeviceCatalog* cat = catalog();
    if (!cat || !SettleEditorText()) return;
    add_unreadable_.clear();
    add_refused_.clear();
    TFilePropForm& form = *FilePropForm;
    form.setWindowTitle(caption(u"Добавление файла"));
    form.for_all_visible = false;
    form.proc = true;
    form.RadioGroup1->setEnabled(false);
    form.des_num = ProposedNumber(*cat, FixedSlotCase());
    form.fname = caption(u"Программа");
    form.FormShow();
    if (dialogs().exec(form) == QDialog::Accepted) {
        AddFile(QString(), form.des_num, form.fname, true);
        if (!add_refused_.isEmpty())
            dialogs().inform(caption(u"Ошибка"), CatalogFullText(cat->MaxProgNum(), add_refused_),
                             QMessageBox::Warning);
    }
    project_changed = true;
    form.RadioGroup1->setEnabled(true);
}

// --- Removing, moving, properties ----------------------------------------------------------

void TZLV_main_form::RemFileFromCatalogExecute() {
    TDeviceCatalog* cat = catalog();
    int top = 0, bottom = 0;
    // Nothing happens without a catalog, without a selection, or when the top row is the
    // placeholder row.
    if (!cat || !GridSelection(top, bottom) || GridEntry(top) < 0) return;
    if (!SettleEditorText() ||
        dialogs().ask(caption(u"Предупреждение"), caption(u"Удалить файл(ы)?"),
                      QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // Entry numbers of later entries move down as earlier ones go: remove from the back.
    std::vector<int> entries;
    // Selected rows showing entries 2, 5 and 3 are removed as 5, 3, 2. Removing 2 first would
    // shift 3 and 5 down, and the later removals would hit the wrong entries.
    for (int row = top; row <= bottom; ++row)
        if (const int e = GridEntry(row); e >= 0) entries.push_back(e);
    std::sort(entries.rbegin(), entries.rend());
    // In the fixed-slot case the other entries keep their slots; otherwise the gap is closed.
    const bool close_gap = !FixedSlotCase();
    for (int e : entries)
        cat->RemCatalogEntry(close_gap, e);
    cat->CalculateMPStat();
    project_changed = true;
    FillCatalogGrid();
    // The row where the removal began stays selected, or the last row when fewer are left.
    // Removing rows 4–6 of seven leaves four rows, so row 3 is selected.
    const int row = std::min(top, StringGrid1->rowCount() - 1);
    SelectGridRows(row, row);
    // SelectGridRows is quiet, so the editor is loaded explicitly for the newly selected row.
    StringGrid1Click();
}

namespace {

enum class Direction { Up, Down };

} // namespace

// Moves the selected rows one place up or down as one block. It stops when the block already
// touches the grid's edge, or when its edge entry's slot is 0 going up or MaxProgNum − 1 going
// down. The selection follows the block.
static void moveRows(TZLV_main_form& w, Direction dir) {
    TDeviceCatalog* cat = w.catalog();
    int top = 0, bottom = 0;
    if (!cat || !w.GridSelection(top, bottom)) return;
    const bool up = dir == Direction::Up;
    const int edge_row = up ? top : bottom;
    const int edge_entry = w.GridEntry(edge_row);
    if (edge_entry < 0) return;
    const int edge_cat = cat->Catalog(edge_entry).cat_num;
    if (up ? (top == 0 || edge_cat == 0)
           : (bottom >= cat->CatalogCount() - 1 || edge_cat >= cat->MaxProgNum() - 1))
        return;
    // The program number travels with the slot in the fixed-slot case, and for 2С42 projects
    // that do not keep program numbers.
    const bool with_prog_num = w.FixedSlotCase() || (w.processor_type == 0 && !w.fix_prog_num);
    // Moving up starts at the top row and moving down at the bottom row, so each entry moves into
    // the place its neighbour has just left. Rows 2–4 moved down are taken as 4, 3, 2.
    for (int i = 0; i <= bottom - top; ++i) {
        const int row = up ? top + i : bottom - i;
        const int e = w.GridEntry(row);
        if (e < 0) continue;
        if (up)
            with_prog_num ? cat->CatalogEntryUpProgNum(e) : cat->CatalogEntryUpCatNum(e);
        else
            with_prog_num ? cat->CatalogEntryDownProgNum(e) : cat->CatalogEntryDownCatNum(e);
    }
    const int shift = up ? -1 : 1;
    // The editor is not reloaded; only the current entry is set to the block's new top row, since
    // SelectGridRows runs no selection handler.
    w.FillCatalogGrid();
    w.SelectGridRows(top + shift, bottom + shift);
    if (const int e = w.GridEntry(top + shift); e >= 0) {
        w.cur_catalog_entry_num = e;
        w.cur_catalog_entry = cat->Catalog(e);
    }
    w.project_changed = true;
}

void TZLV_main_form::FileUpCatalogExecute() {
    moveRows(*this, Direction::Up);
}

void TZLV_main_form::FileDownCatalogExecute() {
    moveRows(*this, Direction::Down);
}

void TZLV_main_form::FilePropCatalogExecute() {
    TDeviceCatalog* cat = catalog();
    int top = 0, bottom = 0;
    if (!cat || !GridSelection(top, bottom)) return;
    const int first = GridEntry(top);
    if (first < 0) return;
    // Number of selected rows, the span from GridSelection; a selection of several rows locks the
    // name and number fields below.
    const int m = bottom - top + 1;
    const bool fixed = FixedSlotCase();
    TFilePropForm& form = *FilePropForm;
    form.setWindowTitle(caption(u"Свойства"));
    form.for_all_visible = false;
    form.Edit1->setEnabled(m == 1);
    form.Edit2->setEnabled(m == 1);
    const TDevCatalogEntry shown = cat->Catalog(first);
    // In the fixed-slot case the dialog shows the number through FixedSlotProgNum instead of the
    // stored program number.
    form.des_num = fixed ? FixedSlotProgNum(shown.prog_num) : shown.prog_num;
    form.fname = CatalogEntryName(shown);
    form.proc = shown.need_p_proc;
    form.FormShow();
    const bool accepted = dialogs().exec(form) == QDialog::Accepted;
    if (accepted) {
        // For several rows only the text/binary kind changes. Each row also loses its slot, while
        // names and numbers stay.
        if (m > 1) {
            for (int row = top; row <= bottom; ++row) {
                const int e = GridEntry(row);
                if (e < 0) continue;
                TDevCatalogEntry ce = cat->Catalog(e);
                // A binary program turned into a text one has no program text yet.
                if (!ce.need_p_proc && form.proc) ce.file_txt_valid = false;
                ce.need_p_proc = form.proc;
                ce.cat_num = -1;
                cat->ChangeCatalogEntry(ce, e);
            }
            cat->CalculateMPStat();
            FillCatalogGrid();
            CurCatalogEntryChanged();
        } else {
            TDevCatalogEntry ce = cat->Catalog(first);
            ce.prog_num = static_cast<uint16_t>(form.des_num);
            // The name from the dialog is parsed into the entry's fields.
            StringToCatalogEntry(form.fname, ce);
            if (!ce.need_p_proc && form.proc) ce.file_txt_valid = false;
            ce.need_p_proc = form.proc;
            ce.cat_num = fixed ? FixedSlotCatNum(form.des_num) : -1;
            // The entry's own slot does not count as a clash; GetCatalogEntryNumByCatNum is given
            // first as the entry to pass over.
            const int other =
                ce.cat_num >= 0 ? cat->GetCatalogEntryNumByCatNum(ce.cat_num, first) : -1;
            bool changed = true;
            int result_entry = first;
            if (other >= 0) {
                if (dialogs().ask(caption(u"Предупреждение"),
                                  caption(u"Программа с таким номером существует.\n\rЗаменить?"),
                                  QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok) {
                    cat->ChangeCatalogEntry(ce, first);
                    // The changed entry takes the other's place in the list.
                    cat->ReplaceCatalogEntry(other, first);
                    // The edited entry ends up at the other's index, shifted down one when it
                    // stood before it: first 2 and other 5 give 4, first 5 and other 2 give 2.
                    result_entry = other > first ? other - 1 : other;
                } else {
                    // The operator declined: the edited entry is not stored.
                    changed = false;
                }
            } else {
                cat->ChangeCatalogEntry(ce, first);
            }
            if (changed) {
                cur_catalog_entry_num = result_entry;
                cat->CalculateMPStat();
                FillCatalogGrid();
                CurCatalogEntryChanged();
            }
        }
        project_changed = true;
    }
    // The fields locked for a selection of several rows are unlocked again, because the dialog is
    // shared with the add commands.
    form.Edit1->setEnabled(true);
    form.Edit2->setEnabled(true);
}

// --- Conversion pipeline ---------------------------------------------------------------------

bool TZLV_main_form::RunReadPostprocess(int item_num) {
    TDeviceCatalog* cat = catalog();
    if (!cat) return false;
    const TPipelineOptions options = PipelineOptions();
    if (!ReadConverts(cat->Catalog(item_num), options)) {
        cat->FileTxtValidClear(item_num);
        return false;
    }
    TConversionProgress progress(*this, ConverterName(options));
    return ReadPostprocess(*cat, item_num, options, &progress);
}

// On success the project counts as changed. On failure the converter's message is shown, and the
// entry's text goes into the editor with the line it stopped at selected.
bool TZLV_main_form::RunWritePostprocess(int item_num) {
    TDeviceCatalog* cat = catalog();
    if (!cat) return false;
    const TPipelineOptions options = PipelineOptions();
    if (!WriteConverts(cat->Catalog(item_num), options)) {
        cat->FileBinValidClear(item_num);
        return false;
    }
    // The progress form lives in its own scope, so it is gone before the failure message appears.
    TConversionFailure failure;
    bool ok = false;
    {
        TConversionProgress progress(*this, ConverterName(options));
        ok = WritePostprocess(*cat, item_num, options, &progress, failure);
    }
    if (ok) {
        project_changed = true;
        return true;
    }
    dialogs().inform(caption(u"Проверка"), failure.message);
    // The failing text goes into the editor with the line the converter stopped at selected.
    const TDevCatalogEntry e = cat->Catalog(item_num);
    ShowEditorText(e.text ? *e.text : QStringList(), false);
    // failure.line counts from 1 and document blocks from 0. A line of 0 asks for block -1, which
    // is invalid and also fails the guard.
    const QTextBlock block = Memo1->document()->findBlockByNumber(failure.line - 1);
    if (failure.line >= 1 && block.isValid()) {
        const QString line = block.text();
        // The selection is placed by searching the whole text for the first copy of that line's
        // content.
        const qsizetype pos = Memo1->toPlainText().indexOf(line);
        if (pos >= 0) {
            QTextCursor cursor(Memo1->document());
            cursor.setPosition(static_cast<int>(pos));
            cursor.setPosition(static_cast<int>(pos + line.size()), QTextCursor::KeepAnchor);
            Memo1->setTextCursor(cursor);
        }
    }
    Memo1->setFocus();
    text_changed = false;
    return false;
}

// Stores the editor's text in the selected entry and converts it at once. With the hex view on,
// the entry keeps its own text. Unconfirmed edits are asked about first, and Cancel leaves
// everything as it was. Without a selection the editor is cleared.
void TZLV_main_form::CheckFileActionExecute() {
    TDeviceCatalog* cat = catalog();
    int top = 0, bottom = 0;
    if (!cat || !GridSelection(top, bottom)) {
        Memo1->clear();
        text_changed = false;
        return;
    }
    const int entry_num = GridEntry(top);
    if (entry_num < 0) return;
    cur_catalog_entry_num = entry_num;
    cur_catalog_entry = cat->Catalog(entry_num);
    if (text_changed &&
        dialogs().ask(caption(u"Текст изменен"), caption(u"Сохранить изменения и проверить?"),
                      QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The hex view is no program text: the entry keeps its own.
    if (!CheckBox2->isChecked()) {
        TDevCatalogEntry e = cat->Catalog(entry_num);
        if (!e.text) {
            e.text = std::make_shared<QStringList>();
            cat->SetCatalog(entry_num, e);
        }
        *e.text = SplitProgramText(Memo1->toPlainText());
    }
    // Clearing the binary flag forces RunWritePostprocess to convert anew, even when the text did
    // not change.
    cat->FileBinValidClear(entry_num);
    if (RunWritePostprocess(entry_num)) {
        dialogs().inform(caption(u"Проверка"), caption(u"Проверка прошла успешно."));
        project_changed = true;
    }
    cat->CalculateMPStat();
    FillCatalogGrid();
    text_changed = false;
}

// Converts every text entry whose binary form is out of date, in the grid's order, and stops at
// the first failure with that entry selected. When the project does not convert texts, nothing is
// checked, yet the success message still appears.
void TZLV_main_form::CheckAllFilesActionExecute() {
    TDeviceCatalog* cat = catalog();
    if (!cat) return;
    if (need_proc) {
        // Capped by the entry count, so the placeholder row of an empty catalog is never visited.
        const int rows = std::min(cat->CatalogCount(), StringGrid1->rowCount());
        for (int row = 0; row < rows; ++row) {
            const int e = GridEntry(row);
            if (e < 0) continue;
            const TDevCatalogEntry entry = cat->Catalog(e);
            if (!entry.need_p_proc || entry.file_bin_valid) continue;
            if (RunWritePostprocess(e)) {
                project_changed = true;
                continue;
            }
            // The failing entry stays selected and current; the editor keeps its text with the
            // line selected. Selecting here runs no selection handler, so nothing is skipped.
            cat->CalculateMPStat();
            FillCatalogGrid();
            cur_catalog_entry_num = e;
            cur_catalog_entry = cat->Catalog(e);
            for (int r = 0; r < StringGrid1->rowCount(); ++r)
                if (GridEntry(r) == e) SelectGridRows(r, r);
            return;
        }
    }
    dialogs().inform(caption(u"Проверка"), caption(u"Проверка прошла успешно."));
    cat->CalculateMPStat();
    FillCatalogGrid();
    CurCatalogEntryChanged();
}

// --- Settings ---------------------------------------------------------------------------------

// The project's options as the settings dialog shows them.
void TZLV_main_form::PutProjectOptions(TSettingsForm& form) const {
    form.need_proc = need_proc;
    form.DeviceType = DeviceType;
    form.processor_type = processor_type;
    form.merge_cmd = merge_wrd_cmd;
    form.fix_prog_num = fix_prog_num;
    form.del_space = del_space;
    form.del_empty_string = del_empty_string;
}

// The text-handling options the dialog was closed with.
void TZLV_main_form::TakeTextOptions(const TSettingsForm& form) {
    merge_wrd_cmd = form.merge_cmd;
    fix_prog_num = form.fix_prog_num;
    del_space = form.del_space;
    del_empty_string = form.del_empty_string;
}

// The time-out goes to the device at once, and text and ВЗ-20х options are taken as they are. The
// project type is taken only for dtProg; any other device forces 0. When conversion or the project
// type changed, the selected entry is converted again with the new options.
void TZLV_main_form::OptionsActionExecute() {
    TSettingsForm& form = *SettingsForm;
    PutProjectOptions(form);
    // Only the USB programmer lets the operator choose the project type.
    form.fix_proc_type = DeviceType != dtProg;
    form.timeout_val = TimeoutFactor;
    form.vz_200 = vz_200;
    form.FormShow();
    if (dialogs().exec(form) != QDialog::Accepted) return;

    TimeoutFactor = form.timeout_val;
    if (MemDevice) MemDevice->SetTimeoutFactor(TimeoutFactor);
    TakeTextOptions(form);
    vz_200 = form.vz_200;
    bool changed = false;
    if (form.need_proc != need_proc) {
        need_proc = form.need_proc;
        changed = true;
    }
    if (DeviceType == dtProg) {
        if (form.processor_type != processor_type) {
            processor_type = form.processor_type;
            changed = true;
        }
    } else {
        processor_type = 0;
    }

    TDeviceCatalog* cat = catalog();
    int top = 0, bottom = 0;
    // Nothing is converted again when neither option changed, when conversion is now off, or when
    // no row is selected.
    if (!changed || !need_proc || !cat || !GridSelection(top, bottom)) return;
    const int e = GridEntry(top);
    if (e < 0) return;
    cur_catalog_entry_num = e;
    cur_catalog_entry = cat->Catalog(e);
    if (!cur_catalog_entry.need_p_proc) return;
    RunReadPostprocess(e);
    cur_catalog_entry = cat->Catalog(e);
    // Edits not yet given to the entry stay in the editor rather than being overwritten.
    if (!text_changed) {
        if (CheckBox2->isChecked())
            StringGrid1Click();
        else
            ShowEditorText(cur_catalog_entry.text ? *cur_catalog_entry.text : QStringList(), false);
    }
    FillCatalogGrid();
}

// --- Project commands ---------------------------------------------------------------------------

void TZLV_main_form::ProjectNewActionExecute() {
    // Unconfirmed edits and unsaved changes are asked about before the settings dialog. Cancelling
    // any of them leaves the project as it was.
    if (!SettleEditorText()) return;
    if (project_changed && dialogs().ask(caption(u"Предупреждение"),
                                         caption(u"Текущий проект не сохранен. Продолжить?"),
                                         QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The lock flag, time-out and ВЗ-20х stay as the dialog last held them.
    TSettingsForm& form = *SettingsForm;
    PutProjectOptions(form);
    form.FormShow();
    if (dialogs().exec(form) != QDialog::Accepted) return;
    need_proc = form.need_proc;
    processor_type = form.processor_type;
    TakeTextOptions(form);

    project_name = caption(u"Проект.zvp");
    SetCaption();
    // Without a device object only the name, the caption and the empty grid change.
    if (TDeviceCatalog* cat = catalog()) {
        cat->CatalogClear();
        cat->CalculateMPStat();
    }
    FillCatalogGrid();
    SelectGridRows(0, 0);
    StringGrid1Click();
    // Cleared last, after the selection handler has run on the empty project.
    project_changed = false;
}

bool TZLV_main_form::ConfirmReplacingProject() {
    if (!SettleEditorText()) return false;
    return !project_changed ||
           dialogs().ask(caption(u"Предупреждение"),
                         caption(u"Текущий проект не сохранен. Продолжить?"),
                         QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// The questions come before the file dialog, so declining them never shows it.
void TZLV_main_form::ProjectOpenActionExecute() {
    if (!ConfirmReplacingProject()) return;
    TFileDialogRequest request;
    request.filter = caption(u"Файл проекта (*.zvp)|*.zvp");
    request.default_ext = QStringLiteral(u"ZVP");
    const TFileDialogResult chosen = dialogs().openFile(request);
    if (!chosen.accepted || chosen.files.isEmpty()) return;
    OpenProjectFile(chosen.files.first());
}

// Reads into a separate catalog of the same capacity, so a failure leaves the open project
// untouched. The header starts with the current values; anything the file does not set keeps them.
// On success the entries are copied in their order into the device's catalog and the header's
// values are taken over.
bool TZLV_main_form::OpenProjectFile(const QString& path) {
    TDeviceCatalog* cat = catalog();
    if (!cat) return false;

    // Read into a catalog of its own: a file that fails to open leaves the open project, its
    // name, caption and grid as they were.
    struct TLoadedCatalog : TDeviceCatalog {
        // Moves the loaded entries out of the protected list, leaving the temporary catalog empty.
        std::vector<TDevCatalogEntry> take() { return std::move(FDevCatalog); }
    } loaded;
    loaded.SetMaxProgNum(cat->MaxProgNum());
    TProjectHeader header;
    header.DeviceType = DeviceType;
    header.need_proc = need_proc;
    header.processor_type = processor_type;
    header.hex = CheckBox2->isChecked();
    ProjectFileOutcome outcome;
    {
        const WaitCursor wait;
        outcome = OpenProject(path, loaded, header);
    }
    if (!outcome.ok) {
        dialogs().inform(outcome.caption, outcome.message);
        return false;
    }

    cat->CatalogClear();
    int position = 0;
    for (TDevCatalogEntry& e : loaded.take())
        cat->InsertCatalogEntry(e, position++);
    project_name = path;
    DeviceType = header.DeviceType;
    need_proc = header.need_proc;
    processor_type = header.processor_type;
    {
        // Blocking the toggle keeps CheckBox2Click from loading the editor before the new catalog
        // is shown.
        const QSignalBlocker quiet(CheckBox2); // the grid is shown once, below
        CheckBox2->setChecked(header.hex);
    }
    project_changed = false;
    SetCaption();
    cat->CalculateMPStat();
    FillCatalogGrid();
    SelectGridRows(0, 0);
    StringGrid1Click();
    // A success may still carry a message; it is shown only once the project is on screen.
    if (!outcome.message.isEmpty()) dialogs().inform(outcome.caption, outcome.message);
    return true;
}

// Does nothing without a recovery file or a catalog. Yes with a failed open returns before the
// discard, so the file is offered again next start. Both a successful Yes and a No discard it.
void TZLV_main_form::OfferRecoveredProject() {
    TRecoveryInfo info;
    if (!FindRecoveryProject(info, recoveryFolder()) || !catalog()) return;
    const QString name =
        info.original_name.isEmpty() ? QFileInfo(info.path).fileName() : info.original_name;
    const auto answer = dialogs().ask(
        caption(u"Предупреждение"),
        caption(
            u"Программа была закрыта, не сохранив проект %1. Восстановить несохранённый проект?")
            .arg(name),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
    if (answer == QMessageBox::Yes) {
        if (!OpenProjectFile(info.path)) return; // kept for the next start
        // The recovered work is still unsaved, under the name it had.
        project_name = name;
        project_changed = true;
        SetCaption();
    }
    DiscardRecoveryProject(recoveryFolder());
}

void TZLV_main_form::SaveCatAsTxtActionExecute() {
    TFileDialogRequest request;
    request.filter = caption(u"Каталог (*.txt)|*.txt");
    request.default_ext = QStringLiteral(u"TXT");
    // The proposed file name comes from the project name.
    request.file_name = CatalogExportName(project_name);
    const TFileDialogResult chosen = dialogs().saveFile(request);
    if (!chosen.accepted || chosen.files.isEmpty()) return;
    const QString path = chosen.files.first();
    if (QFileInfo::exists(path) &&
        dialogs().ask(caption(u"Предупреждение"), caption(u"Такой файл существует. Перезаписать?"),
                      QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;

    // Rows are taken from the grid as shown, header first. An empty catalog therefore exports one
    // empty row.
    std::vector<QStringList> rows;
    rows.reserve(static_cast<size_t>(StringGrid1->rowCount()) + 1);
    rows.push_back(CatalogHeaderCells());
    for (int row = 0; row < StringGrid1->rowCount(); ++row) {
        QStringList cells;
        for (int c = 0; c < kCatalogColumns; ++c) {
            const QTableWidgetItem* item = StringGrid1->item(row, c);
            cells << (item ? item->text() : QString());
        }
        rows.push_back(std::move(cells));
    }
    bool lossy = false;
    const QByteArray text = CatalogExportText(rows, &lossy);

    // Written whole or not at all: the previous file stays until the new one is complete.
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed open,
    // a short write or a failed commit leaves any earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        dialogs().inform(caption(u"Ошибка"),
                         caption(u"Ошибка сохранения файла!\n") + QDir::toNativeSeparators(path) +
                             QStringLiteral(u"\n") + file.errorString(),
                         QMessageBox::Warning);
        return;
    }
    // Reported only after a successful save: characters the export could not encode were written
    // as "?".
    if (lossy)
        dialogs().inform(caption(u"Сохранить список файлов"),
                         caption(u"Некоторые символы не имеют формы в кодировке Windows-1251 "
                                 u"и записаны как \"?\"."),
                         QMessageBox::Information);
}

} // namespace zlv
