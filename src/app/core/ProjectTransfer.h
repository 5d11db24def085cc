#pragma once
// Moving a project between the PC and a memory module without a window: reading the catalog and
// then each program in list order, or converting and laying out the project, checking that it
// fits and writing the catalog and then each program. The main window's transfer commands and
// zelvane-cli run this one sequence; the owner shows the messages it reports.

#include "app/core/CommandOpening.h"
#include "device/DeviceClass.h"
#include "device/DeviceSession.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zlv {

// The project options that decide how a program text becomes its binary form.
struct TConversionSettings {
    bool need_proc = true;
    int processor_type = 0; // 0 = 2С42 / 2Р22, 1 = НЦ-31 / МС-2109
    bool vz_200 = false;
    bool del_space = false;
    bool del_empty_string = false;
};

// Why a text did not convert: the code and 1-based line of the conversion error report and the
// operator's message ("Неверный символ", ...).
struct TConversionFailure {
    int code = 0;
    int line = 0;
    QString message;
};

// Converts entry item's text into its binary form and stores it in the catalog, with the
// validity flags and error code; false with the failure when it does not convert.
using TWriteConverter =
    std::function<bool(TDeviceCatalog& catalog, int item, TConversionFailure& failure)>;

// The outcome of a transfer, reported once.
struct TTransferOutcome {
    bool ok = false;        // the whole sequence ran to its end
    bool cancelled = false; // ended by CancelAction
    TDeviceError error = deOK;
    QString caption; // of the operator's message; empty when there is nothing to show
    QString message;
    int entry = -1; // the entry a conversion failed on, or the program a transfer stopped at
    std::vector<int> cs_errors;   // entries read with a control-sum error
    bool project_changed = false; // what the window's changed flag becomes
    TConversionFailure conversion;
};

class TProjectTransfer {
public:
    struct Hooks {
        // Runs a call on the owner's thread; completions arrive on a thread of the wait
        // registration. Without it they are handled where they arrive.
        std::function<void(std::function<void()>)> post;
        // The progress window's text line ("Чтение каталога...", "3. PROG3").
        std::function<void(const QString&)> progressText;
        // Asked after a control-sum error on a program that is not the last: "Ошибка чтения
        // файла! Продолжить?". Without it the read goes on.
        std::function<bool(int entry)> continueAfterCSError;
        // Called once when a started transfer ends, on the owner's thread, after the device was
        // closed.
        std::function<void(const TTransferOutcome&)> finished;
    };

    TProjectTransfer(TDeviceClass& device, Hooks hooks);
    ~TProjectTransfer();
    TProjectTransfer(const TProjectTransfer&) = delete;
    TProjectTransfer& operator=(const TProjectTransfer&) = delete;

    // Both open the device and start the first operation. True: started, and finished() follows
    // once. False: nothing was started, refused says why and the device is closed again (its
    // project_changed tells whether conversions before the refusal changed the project).
    // fixed_slot: the fixed-slot case (USB programmer, НЦ-31 project, processing on).
    bool StartRead(bool fixed_slot, TTransferOutcome& refused);
    bool StartWrite(bool fixed_slot, const TConversionSettings& settings,
                    const TWriteConverter& convert, TTransferOutcome& refused);

    // What the write does to the project before the module is touched: refuses unusable catalog
    // numbers, gives every entry the binary form it will store (converted by convert, or with
    // processing off the text in the controllers' code page), and refuses an entry without its
    // bytes or, in the fixed-slot case, too long for its slot. StartWrite runs it on the device's
    // catalog; a verification runs it on a project to compare exactly what a write would store.
    // False with refused's entry, caption and message; its project_changed tells whether
    // conversions changed the catalog.
    static bool PrepareForWrite(TDeviceCatalog& catalog, bool fixed_slot,
                                const TConversionSettings& settings, const TWriteConverter& convert,
                                TTransferOutcome& refused);

    bool Running() const { return running_; }

    // Waits (serving the worker's hand-overs) until the worker has really stopped, at most
    // limit_ms (negative: as long as it takes).
    // An operation that ran out of time is reported before its worker has stopped; closing the
    // device or its image file under a worker that is still inside a link call is unsafe.
    // (The rule lives with the device guard; kept here for the callers that know it by this name.)
    static bool AwaitWorkerIdle(TDeviceClass& device, int limit_ms = -1) {
        return zlv::AwaitWorkerIdle(device, limit_ms);
    }

    // The catalog layout values for the module in the device's state.
    static void SetLayoutValues(TDeviceClass& device, bool fixed_slot);
    // The progress line of a program: its position from 1, ". ", the first 30 bytes of its name.
    static QString ProgramLine(int position, const TDevCatalogEntry& entry);
    // Why the layout would misplace an entry: a catalog number outside 0 … MaxProgNum − 1 or
    // carried by two entries. Empty when every number is usable.
    static QString CatalogNumberProblem(const TDeviceCatalog& catalog);
    // The program text in the controllers' code page (Windows-1251), lines ended by CR LF: what
    // the write stores for a text without conversion. A character without a Windows-1251 form
    // gives an empty result and its 1-based line in bad_line (0 when every character has one).
    static QByteArray TextAsBytes(const QStringList& text, int* bad_line = nullptr);
    // The first entry that cannot be written whole: no valid binary form, or fewer bytes than its
    // size. -1 when every entry has exactly what it will write.
    static int EntryWithoutItsBytes(const TDeviceCatalog& catalog);

private:
    enum class Kind { None, Read, Write };
    bool openForCommand(const QString& caption, TTransferOutcome& refused);
    void bindCallbacks();
    void finish(TTransferOutcome outcome);
    // Shows the progress line of the program at entry and starts reading (op Read) or writing it;
    // a refusal ends the transfer with out, which carries what the caller has set so far.
    void startProgram(Kind op, int entry, TTransferOutcome out);

    void GetCatalogComplete(TDeviceError res);
    void GetProgComplete(TDeviceError res);
    void BurnCatalogComplete(TDeviceError res);
    void BurnProgComplete(TDeviceError res);
    void CancelActionComplete(TDeviceError res);

    TDeviceClass& device_;
    Hooks hooks_;
    Kind kind_ = Kind::None;
    bool running_ = false;
    int cur_catalog_entry_num = 0;
    std::vector<int> cs_errors_;
    bool converted_ = false; // the write's preparation changed the project
    TDeviceSession session_; // the device, open from the start until the outcome
    // Completions check it, so that none reaches a transfer that is gone.
    std::shared_ptr<TProjectTransfer*> alive_;
};

// The project type's text-to-binary converter (2С42, ВЗ-20х or НЦ-31 by the settings), storing
// the result as the write command needs it.
TWriteConverter ProjectTypeConverter(const TConversionSettings& settings);

} // namespace zlv
