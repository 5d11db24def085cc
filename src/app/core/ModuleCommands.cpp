/*
 * Runs one module maintenance command from its start to a single reported outcome. Start opens the
 * device, asks its question or picks the image file, binds the device's completion callbacks,
 * shows progress and starts the operation. Completions are posted through PostedCompletion and
 * reach complete only while alive_ still points at the object and the run number matches.
 * complete, and a start the device refuses, go through release, which waits for the worker, drops
 * the image file and closes the session. The kCommands table ties each kind to its two captions
 * and its start member.
 */
#include "app/core/ModuleCommands.h"

#include "app/core/PostedCompletion.h"

#include <QFile>
#include <QFileInfo>

namespace zlv {

namespace {

bool isErase(TModuleCommandKind k) {
    return k == TModuleCommandKind::EraseCatalog || k == TModuleCommandKind::EraseAll;
}
bool isTest(TModuleCommandKind k) {
    return k == TModuleCommandKind::QuickTest || k == TModuleCommandKind::FullTest;
}
bool isImage(TModuleCommandKind k) {
    return k == TModuleCommandKind::ReadImage || k == TModuleCommandKind::BurnImage;
}

} // namespace

namespace {

// Each command's caption, progress caption and the device operation it starts.
struct TCommandEntry {
    TModuleCommandKind kind;
    const char16_t* caption;
    const char16_t* progress;
    bool (TDeviceClass::*start)();
};
const TCommandEntry kCommands[] = {
    {TModuleCommandKind::EraseCatalog, u"Быстрая очистка МП", u"Быстрая очистка МП...",
     &TDeviceClass::StartEraseCatalog},
    {TModuleCommandKind::EraseAll, u"Полная очистка МП", u"Полная очистка МП...",
     &TDeviceClass::StartEraseAll},
    {TModuleCommandKind::QuickTest, u"Быстрая проверка МП", u"Быстрый тест МП...",
     &TDeviceClass::StartQuickTest},
    {TModuleCommandKind::FullTest, u"Полная проверка МП", u"Полный тест МП...",
     &TDeviceClass::StartFullTest},
    {TModuleCommandKind::ReadImage, u"Прочитать образ из МП", u"Чтение образа с МП...",
     &TDeviceClass::StartReadImage},
    {TModuleCommandKind::BurnImage, u"Записать образ на МП", u"Запись образа на МП...",
     &TDeviceClass::StartBurnImage},
};

const TCommandEntry& commandOf(TModuleCommandKind kind) {
    for (const TCommandEntry& c : kCommands)
        if (c.kind == kind) return c;
    // Every enumerator is listed in the table, so this fallback to the first entry is not reached
    // for a declared kind.
    return kCommands[0];
}

} // namespace

QString ModuleCommandCaption(TModuleCommandKind kind) {
    return QString::fromUtf16(commandOf(kind).caption);
}

QString ModuleProgressCaption(TModuleCommandKind kind) {
    return QString::fromUtf16(commandOf(kind).progress);
}

QString ModuleLabel(TDeviceType device_type, int32_t mp_size) {
    // Only dtWMP2C42 gets "ВМП-"; every other device type gets "СМП-".
    const QString kind = device_type == dtWMP2C42 ? QStringLiteral("ВМП-") : QStringLiteral("СМП-");
    return kind + ModuleSizeName(mp_size) + u' ';
}

TModuleCommand::TModuleCommand(TDeviceClass& device, TDeviceType device_type, Hooks hooks)
    : device_(device), device_type_(device_type), hooks_(std::move(hooks)),
      alive_(std::make_shared<TModuleCommand*>(this)) {}

TModuleCommand::~TModuleCommand() {
    // Unbinding first: a completion still on its way finds nothing to call. Only what this
    // object bound, so that an idle command leaves the transfer unit's cancel binding alone.
    if (run_ > 0) unbindCallbacks();
    *alive_ = nullptr;
    // The cancel, then release's wait for the worker, keep the worker away from the image file
    // before that file is destroyed.
    if (running_) device_.CancelAction();
    release();
}

void TModuleCommand::unbindCallbacks() {
    device_.SetOnEraseCatalogComplete({});
    device_.SetOnEraseFullComplete({});
    device_.SetOnTestComplete({});
    device_.SetOnReadImageAction({});
    device_.SetOnBurnImageAction({});
    device_.SetOnCancelAction({});
}

bool TModuleCommand::Start(TModuleCommandKind kind, TModuleOutcome& refused) {
    refused = {};
    // A call while running leaves refused at its defaults: nothing opened and no message.
    if (running_) return false;
    kind_ = kind;
    image_path_.clear();

    const QString caption = ModuleCommandCaption(kind);
    TCommandRefusal opening;
    // A refusal from the opening steps is copied as it stands; it counts as a warning only when it
    // carries a message.
    TDeviceSession session = OpenForCommand(device_, caption, opening);
    if (!session.IsOpen()) {
        refused.error = opening.error;
        refused.caption = opening.caption;
        refused.message = opening.message;
        refused.warning = !opening.message.isEmpty();
        return false;
    }
    refused.opened = true;

    QString progress_text;
    if (isImage(kind)) {
        if (!prepareImage(refused)) return false;
        progress_text = QFileInfo(image_path_).fileName();
    } else {
        const TModuleQuestion question{caption, isErase(kind) ? QStringLiteral("Очистить МП?")
                                                              : QStringLiteral("Тестировать МП?")};
        // Without an ask hook the question counts as answered OK.
        if (hooks_.ask && !hooks_.ask(question)) {
            refused.declined = true;
            return false;
        }
        // The progress text names the module by the device's current module size.
        progress_text = ModuleLabel(device_type_, device_.CurrentDevState().MP_size);
    }

    // Callbacks are bound before the start, so a completion that arrives at once finds them in
    // place.
    bindCallbacks();
    if (hooks_.progressShow) hooks_.progressShow(ModuleProgressCaption(kind), progress_text);
    // The session is kept in session_ only once the run is going, so that release can close it
    // later.
    session_ = std::move(session);
    running_ = true;
    // run_ is raised here to the run + 1 that bindCallbacks has just captured.
    ++run_;
    const bool started = (device_.*commandOf(kind).start)();
    if (started) return true;
    // A refused start never completes, so its state is undone here; hiding the progress window
    // shown above is left to the owner.
    running_ = false;
    refused.error = device_.LastError();
    release();
    return false;
}

bool TModuleCommand::prepareImage(TModuleOutcome& refused) {
    const bool reading = kind_ == TModuleCommandKind::ReadImage;
    image_path_ = hooks_.chooseImageFile ? hooks_.chooseImageFile(kind_) : QString();
    if (image_path_.isEmpty()) {
        refused.declined = true;
        return false;
    }
    // Only a read can overwrite a file; this question sets both the warning and the overwrite
    // flags.
    if (reading && QFileInfo::exists(image_path_) && hooks_.ask &&
        !hooks_.ask({QStringLiteral("Чтение образа"),
                     QStringLiteral("Такой файл существует. Перезаписать?"), true, true})) {
        refused.declined = true;
        return false;
    }
    auto file = std::make_unique<QFile>(image_path_);
    // Reading the module writes the file, truncating it first; writing the module reads the file.
    if (!file->open(reading ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadOnly)) {
        // A file that will not open is reported as deOperationError, with the file's own reason in
        // the message.
        refused.error = deOperationError;
        refused.caption = ModuleCommandCaption(kind_);
        refused.message = QStringLiteral("%1: %2").arg(image_path_, file->errorString());
        refused.warning = true;
        return false;
    }
    image_ = std::move(file);
    // The device reads or writes the image through this stream until release detaches it.
    device_.SetImageStream(image_.get());
    return true;
}

void TModuleCommand::bindCallbacks() {
    // The run number is copied into each callback, so that a completion of this run arriving
    // after the next run has started is told apart.
    const uint64_t run = run_ + 1;
    // bind builds the completion for one callback; only the cancel callback marks the outcome as
    // cancelled.
    auto bind = [this, run](bool cancelled) {
        return PostedCompletion<TModuleCommand>(
            hooks_.post, alive_, [run, cancelled](TModuleCommand& self, TDeviceError res) {
                self.complete(run, cancelled, res);
            });
    };
    device_.SetOnEraseCatalogComplete(bind(false));
    device_.SetOnEraseFullComplete(bind(false));
    device_.SetOnTestComplete(bind(false));
    device_.SetOnReadImageAction(bind(false));
    device_.SetOnBurnImageAction(bind(false));
    device_.SetOnCancelAction(bind(true));
}

TModuleOutcome TModuleCommand::outcomeOf(bool cancelled, TDeviceError res) const {
    TModuleOutcome out;
    out.error = res;
    // A cancel outranks the result code, whatever res holds.
    if (cancelled) {
        out.cancelled = true;
        out.caption = QStringLiteral("Отмена");
        out.message = QStringLiteral("Текущее действие отменено");
        return out;
    }
    out.ok = res == deOK;
    out.warning = !out.ok;
    if (isErase(kind_)) {
        out.caption = QStringLiteral("Очистка МП");
        out.message = out.ok ? QStringLiteral("Очистка МП завершена")
                             : QStringLiteral("Операция завершена с ошибкой");
    } else if (isTest(kind_)) {
        out.caption = QStringLiteral("Тест МП");
        out.message = out.ok ? QStringLiteral("Тест МП завершен. Ошибок нет.")
                             : QStringLiteral("МП не прошел тест!");
    } else if (!out.ok) {
        out.caption = QStringLiteral("Ошибка");
        out.message = kind_ == TModuleCommandKind::ReadImage
                          ? QStringLiteral("Ошибка чтения образа с МП")
                          : QStringLiteral("Ошибка записи образа на МП");
    }
    return out;
}

void TModuleCommand::complete(uint64_t run, bool cancelled, TDeviceError res) {
    // A second completion of the same run, or one from an earlier run, is dropped, so finished is
    // called once per started run.
    if (!running_ || run != run_) return;
    running_ = false;
    const TModuleOutcome out = outcomeOf(cancelled, res);
    // release runs before finished, so the owner already sees the worker idle and the device and
    // file closed.
    release();
    if (hooks_.finished) hooks_.finished(out);
}

void TModuleCommand::release() {
    // An operation that ran out of time is reported while its worker may still be inside a
    // link call, reading or writing the image file: the file goes only once the worker is idle.
    AwaitWorkerIdle(device_);
    // The stream is detached from the device before the file object is destroyed.
    if (image_) {
        device_.SetImageStream(nullptr);
        image_.reset();
    }
    session_.Close();
}

} // namespace zlv
