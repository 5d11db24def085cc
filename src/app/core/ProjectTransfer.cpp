/*
 * Reads the module's whole program catalog into the device's catalog, or writes that catalog to
 * the module, as one asynchronous chain. A Start call opens a command session, sets the layout
 * values, binds the device completions through PostedCompletion and starts the catalog step. Each
 * completion then starts the program at the next index held in cur_catalog_entry_num, until the
 * last program, an error or a cancel. finish then closes the session and hands one outcome to
 * hooks_.finished. running_ refuses a second start and makes handlers ignore late calls.
 */
#include "app/core/ProjectTransfer.h"

#include "app/core/ConversionPipeline.h"
#include "app/core/PostedCompletion.h"

#include "platform/Cp1251.h"

#include <map>

namespace zlv {

namespace {

const QString kReadCaption = QStringLiteral("Прочитать проект из МП");
const QString kWriteCaption = QStringLiteral("Записать в МП");
const QString kErrorCaption = QStringLiteral("Ошибка");
// The fixed slot of an НЦ-31 / МС-2109 program.
constexpr int kFixedProgSize = 4408;

QString entryName(const TDevCatalogEntry& e) {
    return ByteArrayToString(e.code.data(), 128);
}

} // namespace

// alive_ holds this object's address for the posted completions; the destructor clears it.
TProjectTransfer::TProjectTransfer(TDeviceClass& device, Hooks hooks)
    : device_(device), hooks_(std::move(hooks)), alive_(std::make_shared<TProjectTransfer*>(this)) {
}

TProjectTransfer::~TProjectTransfer() {
    // Unbinding first: a completion still on its way finds nothing to call.
    device_.SetOnGetCatalogComplete({});
    device_.SetOnGetFileComplete({});
    device_.SetOnBurnCatalogComplete({});
    device_.SetOnBurnFileComplete({});
    device_.SetOnCancelAction({});
    *alive_ = nullptr;
    // A transfer still going is cancelled and waited out before the device is closed.
    if (running_) device_.CancelAction();
    session_.Close();
}

void TProjectTransfer::SetLayoutValues(TDeviceClass& device, bool fixed_slot) {
    // These defaults apply on every call: 100 programs and no extra catalog or zone offset. Only a
    // fixed-slot layout whose module type is in the table replaces them; an unknown type keeps the
    // defaults.
    device.SetMaxProgNum(100);
    device.SetMoreMPCatNum(0);
    device.SetMoreMPZoneNum(0);
    if (!fixed_slot) return;
    struct Layout {
        int max, cat, zone;
    };
    static const std::map<TMPtype, Layout> table = {
        {mptBrelk, {100, 0, 0}},
        {mptVostal, {400, 1000, 1300}},
        {mptGrendt, {987, 600, 1487}},
        {mptGrendt_new, {987, 1800, 2687}},
    };
    const auto it = table.find(device.CurrentDevState().MP_type);
    if (it == table.end()) return;
    device.SetMaxProgNum(it->second.max);
    device.SetMoreMPCatNum(it->second.cat);
    device.SetMoreMPZoneNum(it->second.zone);
}

QString TProjectTransfer::ProgramLine(int position, const TDevCatalogEntry& entry) {
    // The line shows the 1-based position and the first 30 bytes of the entry's code field as
    // text.
    return QString::number(position) + QStringLiteral(". ") +
           ByteArrayToString(entry.code.data(), 30);
}

QString TProjectTransfer::CatalogNumberProblem(const TDeviceCatalog& catalog) {
    // Entries are checked in catalog order, so the first out-of-range or repeated number is the
    // one reported; for a repeat, the earlier entry is named first. The valid range is 0 to
    // MaxProgNum - 1; with 100 places that is 0 to 99.
    std::map<int, int> seen; // catalog number -> entry
    const int max = catalog.MaxProgNum();
    for (int i = 0; i < catalog.CatalogCount(); ++i) {
        const TDevCatalogEntry e = catalog.Catalog(i);
        if (e.cat_num < 0 || e.cat_num >= max)
            return QStringLiteral("Программа \"%1\" имеет номер в каталоге %2, а в МП есть места "
                                  "только с номерами от 0 до %3. Проект не записан.")
                .arg(entryName(e))
                .arg(e.cat_num)
                .arg(max - 1);
        const auto [it, fresh] = seen.emplace(e.cat_num, i);
        if (!fresh)
            return QStringLiteral("Программы \"%1\" и \"%2\" имеют один и тот же номер в "
                                  "каталоге %3. Проект не записан.")
                .arg(entryName(catalog.Catalog(it->second)), entryName(e))
                .arg(e.cat_num);
    }
    return {};
}

QByteArray TProjectTransfer::TextAsBytes(const QStringList& text, int* bad_line) {
    if (bad_line) *bad_line = 0;
    QByteArray out;
    int line_no = 0;
    for (const QString& line : text) {
        ++line_no;
        for (QChar c : line) {
            const unsigned char b = charToCp1251(c);
            // '?' stands for a character without a form; a real '?' is kept.
            if (b == '?' && c != u'?') {
                if (bad_line) *bad_line = line_no;
                return {};
            }
            out.append(static_cast<char>(b));
        }
        // Every line, the last one included, gets CR LF, so ["A"] gives the three bytes 'A', CR,
        // LF.
        out.append("\r\n", 2);
    }
    return out;
}

int TProjectTransfer::EntryWithoutItsBytes(const TDeviceCatalog& catalog) {
    for (int i = 0; i < catalog.CatalogCount(); ++i) {
        const TDevCatalogEntry e = catalog.Catalog(i);
        const qsizetype have = e.p_buffer ? e.p_buffer->size() : 0;
        // A program is missing its bytes when it is not marked binary or its buffer is shorter
        // than prog_size. The first such index is returned, or -1 when every entry has its bytes.
        if (!e.file_bin_valid || have < static_cast<qsizetype>(e.prog_size)) return i;
    }
    return -1;
}

void TProjectTransfer::bindCallbacks() {
    // Each device completion is wrapped so that it runs through hooks_.post, and only while this
    // object lives, and then calls the matching member handler.
    auto bind = [this](void (TProjectTransfer::*handler)(TDeviceError)) {
        return PostedCompletion<TProjectTransfer>(
            hooks_.post, alive_,
            [handler](TProjectTransfer& self, TDeviceError res) { (self.*handler)(res); });
    };
    device_.SetOnGetCatalogComplete(bind(&TProjectTransfer::GetCatalogComplete));
    device_.SetOnGetFileComplete(bind(&TProjectTransfer::GetProgComplete));
    device_.SetOnBurnCatalogComplete(bind(&TProjectTransfer::BurnCatalogComplete));
    device_.SetOnBurnFileComplete(bind(&TProjectTransfer::BurnProgComplete));
    device_.SetOnCancelAction(bind(&TProjectTransfer::CancelActionComplete));
}

bool TProjectTransfer::openForCommand(const QString& caption, TTransferOutcome& refused) {
    refused = {};
    TCommandRefusal opening;
    // OpenForCommand fills opening with the reason when it cannot open. That reason is copied out,
    // and success is read from the session itself.
    session_ = OpenForCommand(device_, caption, opening);
    refused.error = opening.error;
    refused.caption = opening.caption;
    refused.message = opening.message;
    return session_.IsOpen();
}

bool TProjectTransfer::StartRead(bool fixed_slot, TTransferOutcome& refused) {
    if (running_) return false;
    if (!openForCommand(kReadCaption, refused)) return false;
    SetLayoutValues(device_, fixed_slot);
    kind_ = Kind::Read;
    cs_errors_.clear();
    cur_catalog_entry_num = 0;
    bindCallbacks();
    if (hooks_.progressText) hooks_.progressText(QStringLiteral("Чтение каталога..."));
    // running_ is set before the start call because every completion handler returns at once while
    // it is false. A refused start resets it, reports the device's last error and closes the
    // session.
    running_ = true;
    if (device_.StartReadCatalog()) return true;
    running_ = false;
    refused.error = device_.LastError();
    refused.caption = kErrorCaption;
    refused.message = QStringLiteral("Ошибка чтения каталога");
    session_.Close();
    return false;
}

bool TProjectTransfer::PrepareForWrite(TDeviceCatalog& catalog, bool fixed_slot,
                                       const TConversionSettings& settings,
                                       const TWriteConverter& convert, TTransferOutcome& refused) {
    auto refuse = [&](const QString& caption, const QString& message) {
        refused.caption = caption;
        refused.message = message;
        return false;
    };

    // Before anything changes: an entry that the layout would leave where it is would land on
    // another slot's page, its program over other programs.
    const QString problem = CatalogNumberProblem(catalog);
    if (!problem.isEmpty()) return refuse(kWriteCaption, problem);

    // Every binary form the module needs.
    for (int i = 0; i < catalog.CatalogCount(); ++i) {
        TDevCatalogEntry e = catalog.Catalog(i);
        if (settings.need_proc) {
            // With processing on, only entries that still need processing and have no binary form
            // are converted. A successful conversion marks the project changed, and a missing
            // converter counts as a failure.
            if (!e.need_p_proc || e.file_bin_valid) continue;
            TConversionFailure failure;
            if (convert && convert(catalog, i, failure)) {
                refused.project_changed = true;
                continue;
            }
            // Earlier entries may already have been converted, so the statistics are recomputed
            // before refusing.
            catalog.CalculateMPStat();
            refused.entry = i;
            refused.conversion = failure;
            refused.error = deOperationError;
            return refuse(QStringLiteral("Проверка"), failure.message);
        }
        // Without processing, a text-only entry is turned into bytes directly: its lines in
        // Windows-1251, and the byte count becomes prog_size.
        if (e.file_bin_valid || !e.file_txt_valid) continue;
        int bad_line = 0;
        const QByteArray bytes = TextAsBytes(e.text ? *e.text : QStringList(), &bad_line);
        if (bad_line > 0) {
            catalog.CalculateMPStat();
            refused.entry = i;
            refused.error = deOperationError;
            return refuse(kWriteCaption,
                          QStringLiteral("В программе \"%1\" в строке %2 есть символ, которого нет "
                                         "в кодовой странице контроллера (Windows-1251). Проект "
                                         "не записан.")
                              .arg(entryName(e))
                              .arg(bad_line));
        }
        e.p_buffer = std::make_shared<QByteArray>(bytes);
        e.prog_size = static_cast<uint32_t>(bytes.size());
        // The entry is a copy; SetCatalog stores it back before the flags are set through the
        // catalog.
        catalog.SetCatalog(i, e);
        catalog.FileBinValidSet(i);
        catalog.FileErrorClear(i);
        refused.project_changed = true;
    }

    // Before anything is erased: every program must be written whole, from bytes it really has.
    const int missing = EntryWithoutItsBytes(catalog);
    if (missing >= 0) {
        catalog.CalculateMPStat();
        const TDevCatalogEntry e = catalog.Catalog(missing);
        refused.entry = missing;
        refused.error = deOperationError;
        return refuse(kWriteCaption,
                      QStringLiteral("У программы \"%1\" нет двоичной формы (%2 байт) для записи. "
                                     "Проект не записан.")
                          .arg(entryName(e))
                          .arg(e.prog_size));
    }
    if (fixed_slot) {
        // The slot holds 4408 bytes; a longer program would be cut without a word.
        for (int i = 0; i < catalog.CatalogCount(); ++i) {
            const TDevCatalogEntry e = catalog.Catalog(i);
            // A program of exactly 4408 bytes fits; one of 4409 is refused.
            if (e.prog_size <= static_cast<uint32_t>(kFixedProgSize)) continue;
            refused.entry = i;
            refused.error = deOperationError;
            return refuse(kWriteCaption,
                          QStringLiteral("Программа \"%1\" занимает %2 байт, а место программы в "
                                         "МП вмещает %3 байт. Проект не записан.")
                              .arg(entryName(e))
                              .arg(e.prog_size)
                              .arg(kFixedProgSize));
        }
    }

    return true;
}

bool TProjectTransfer::StartWrite(bool fixed_slot, const TConversionSettings& settings,
                                  const TWriteConverter& convert, TTransferOutcome& refused) {
    if (running_) return false;
    if (!openForCommand(kWriteCaption, refused)) return false;
    SetLayoutValues(device_, fixed_slot);
    converted_ = false;
    const bool prepared = PrepareForWrite(device_, fixed_slot, settings, convert, refused);
    // Conversions made before a later refusal have still changed the project, so the flag is kept
    // for the refusal and for finish.
    converted_ = refused.project_changed;
    auto refuse = [&](const QString& caption, const QString& message) {
        session_.Close();
        refused.caption = caption;
        refused.message = message;
        return false;
    };
    if (!prepared) {
        session_.Close();
        return false;
    }

    if (!device_.PrepareCatalog(fixed_slot, kFixedProgSize)) {
        refused.error = device_.LastError();
        // An empty caption and message leave the caller only the device's error to show.
        return refuse({}, {});
    }
    const TDeviceState st = device_.DeviceState();
    // The project's last page must fit in the module. With MP_page_all 512 the last usable page is
    // 511, so a ProjLastPage of 512 is refused with deOK as a size refusal, not a device failure.
    if (st.MP_page_all - 1 < device_.ProjLastPage()) {
        refused.error = deOK;
        return refuse(kWriteCaption, QStringLiteral("В МП недостаточно места для записи проекта."));
    }

    kind_ = Kind::Write;
    cur_catalog_entry_num = 0;
    bindCallbacks();
    if (hooks_.progressText) hooks_.progressText(QStringLiteral("Очистка МП и запись каталога..."));
    running_ = true;
    if (device_.StartBurnCatalog()) return true;
    running_ = false;
    refused.error = device_.LastError();
    return refuse(kErrorCaption, QStringLiteral("Ошибка записи каталога"));
}

void TProjectTransfer::finish(TTransferOutcome outcome) {
    // A write reports the project as changed whenever PrepareForWrite converted anything, even if
    // the write itself failed.
    if (kind_ == Kind::Write) outcome.project_changed = outcome.project_changed || converted_;
    running_ = false;
    kind_ = Kind::None;
    cur_catalog_entry_num = 0;
    // Waits for the worker first: an operation that ran out of time is reported before its
    // worker has left the link.
    session_.Close();
    // Statistics are recomputed after every ending, and the indices of the programs that had
    // checksum errors go out with the outcome.
    device_.CalculateMPStat();
    outcome.cs_errors = cs_errors_;
    if (hooks_.finished) hooks_.finished(outcome);
}

void TProjectTransfer::startProgram(Kind op, int entry, TTransferOutcome out) {
    cur_catalog_entry_num = entry;
    if (hooks_.progressText) hooks_.progressText(ProgramLine(entry + 1, device_.Catalog(entry)));
    const bool reading = op == Kind::Read;
    // A start that fails at once ends the whole transfer with that entry's index and the device's
    // last error.
    if (reading ? device_.StartReadFile(entry) : device_.StartBurnFile(entry)) return;
    out.error = device_.LastError();
    out.entry = entry;
    out.caption = kErrorCaption;
    out.message = reading ? QStringLiteral("Ошибка чтения программы")
                          : QStringLiteral("Ошибка записи программы");
    finish(out);
}

void TProjectTransfer::GetCatalogComplete(TDeviceError res) {
    if (!running_) return;
    TTransferOutcome out;
    out.error = res;
    if (res == deOK && device_.CatalogCount() > 0) {
        out.project_changed = true;
        // Once the catalog read has run, even a failure reports the project as changed; only an
        // empty catalog read without error leaves it unchanged.
        return startProgram(Kind::Read, 0, out);
    }
    if (res == deOK) {
        out.ok = true;
        out.project_changed = false;
        return finish(out);
    }
    out.project_changed = true;
    out.caption = kErrorCaption;
    out.message = QStringLiteral("Ошибка чтения каталога");
    finish(out);
}

void TProjectTransfer::GetProgComplete(TDeviceError res) {
    if (!running_) return;
    const int n = cur_catalog_entry_num;
    TTransferOutcome out;
    out.error = res;
    out.project_changed = true;
    // A checksum error does not stop the read: the program is kept, flagged feCSError and
    // recorded. The read goes on unless continueAfterCSError answers false, and that hook is not
    // asked after the last program. In both cases the bytes are marked valid.
    if (res != deOK && res != deCSError) {
        out.entry = n;
        out.caption = kErrorCaption;
        out.message = QStringLiteral("Ошибка чтения программы");
        return finish(out);
    }
    if (res == deCSError) {
        device_.FileErrorSet(n, feCSError);
        cs_errors_.push_back(n);
    } else {
        device_.FileErrorClear(n);
    }
    device_.FileBinValidSet(n);
    // With 3 entries, n = 2 is the last. An empty catalog never gets here, because program reads
    // start only when the count is above zero.
    const bool last = n >= device_.CatalogCount() - 1;
    bool stopped = false;
    if (res == deCSError && !last && hooks_.continueAfterCSError)
        stopped = !hooks_.continueAfterCSError(n);
    if (last || stopped) {
        out.ok = !stopped;
        out.entry = stopped ? n : -1;
        // A checksum error on the last program still finishes with ok and deOK; it shows up only
        // in cs_errors.
        out.error = stopped ? deCSError : deOK;
        return finish(out);
    }
    startProgram(Kind::Read, n + 1, out);
}

void TProjectTransfer::BurnCatalogComplete(TDeviceError res) {
    if (!running_) return;
    TTransferOutcome out;
    out.error = res;
    // Writing follows the same order as reading: the catalog first, then programs by index,
    // stopping at the first error.
    if (res == deOK && device_.CatalogCount() > 0) return startProgram(Kind::Write, 0, out);
    if (res == deOK) {
        out.ok = true;
        return finish(out);
    }
    out.caption = kErrorCaption;
    out.message = QStringLiteral("Ошибка записи каталога");
    finish(out);
}

void TProjectTransfer::BurnProgComplete(TDeviceError res) {
    if (!running_) return;
    TTransferOutcome out;
    out.error = res;
    const int n = cur_catalog_entry_num;
    if (res != deOK) {
        out.entry = n;
        out.caption = kErrorCaption;
        out.message = QStringLiteral("Ошибка записи программы");
        return finish(out);
    }
    if (n >= device_.CatalogCount() - 1) {
        out.ok = true;
        return finish(out);
    }
    startProgram(Kind::Write, n + 1, out);
}

void TProjectTransfer::CancelActionComplete(TDeviceError res) {
    if (!running_) return;
    TTransferOutcome out;
    out.cancelled = true;
    out.error = res;
    out.entry = cur_catalog_entry_num;
    // A cancelled read reports the project changed and a cancelled write does not, though finish
    // still adds any conversion made before it.
    out.project_changed = kind_ == Kind::Read;
    out.caption = QStringLiteral("Отмена");
    out.message = QStringLiteral("Текущее действие отменено");
    finish(out);
}

TWriteConverter ProjectTypeConverter(const TConversionSettings& settings) {
    // The same step the window's conversion runs, without a progress indicator.
    TPipelineOptions options;
    options.need_proc = settings.need_proc;
    options.processor_type = settings.processor_type;
    options.vz_200 = settings.vz_200;
    options.del_space = settings.del_space;
    options.del_empty_string = settings.del_empty_string;
    // The options are captured by value, so the converter keeps the settings as they were when it
    // was made.
    return [options](TDeviceCatalog& catalog, int item, TConversionFailure& failure) {
        return WritePostprocess(catalog, item, options, nullptr, failure);
    };
}

} // namespace zlv
