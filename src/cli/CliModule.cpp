// zelvane-cli module: the module commands of the window (read and write a project, erase, test,
// read and write an image) against a networked controller's module or the USB programmer's.

#include "app/core/ImageFit.h"
#include "app/core/ModuleCommands.h"
#include "app/core/ProjectFile.h"
#include "app/core/ProjectTransfer.h"
#include "app/core/SafeFileWriter.h"
#include "app/core/SettingsFile.h"
#include "cli/CliCommands.h"
#include "cli/CliConversionPlace.h"
#include "cli/CliDevice.h"
#include "cli/CliInterrupt.h"
#include "cli/CliModuleHelp.h"
#include "cli/CliOutput.h"
#include "cli/CliProgress.h"
#include "cli/CliProjectFile.h"
#include "cli/CliText.h"
#include "cli/CliVerify.h"
#include "links/lan/LANDeviceUnit.h"
#include "links/lan/NetSearch.h"
#include "links/usb/WUSBDeviceUnit.h"
#include "platform/MainQueue.h"

#include <QFileInfo>

#include <optional>

#include <unistd.h>

namespace zlv::cli {
namespace {

// The window's defaults: spaces and empty lines of 2С42 texts are deleted.
TConversionSettings defaultConversion() {
    // Only the two text-deletion flags are changed. vz_200 and the other fields keep their
    // TConversionSettings defaults until a settings file or an option sets them.
    TConversionSettings c;
    c.del_space = true;
    c.del_empty_string = true;
    return c;
}

// Filled by parseOptions. verb is the first word that is not an option, and args holds the
// non-option words after it. timeout_factor is 3 unless a settings file or --timeout-factor
// changes it.
struct ModuleOptions {
    QString lan;
    bool usb = false;
    bool nc31 = false;
    bool wmp = false;
    bool full = false;
    bool force = false;
    bool stop_on_cs_error = false;
    bool verify = false;
    int timeout_factor = 3;
    TConversionSettings conversion = defaultConversion();
    QString keep_partial;
    QString verb;
    QStringList args;
};

// Returns false with error set. Options may come before or after the verb. The settings file is
// applied after the loop, then explicit options overwrite it. Example: a settings file with
// del_space false plus --del-space gives del_space true.
bool parseOptions(const QStringList& args, ModuleOptions& o, QString& error) {
    // Options given on the command line win over a settings file, wherever it is named.
    std::optional<bool> vz200, keep_spaces, keep_empty;
    std::optional<int> factor;
    QString settings;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next argument as this option's value and advances i past it, so the value is
        // never read as a verb or operand.
        auto value = [&](QString& into) {
            if (i + 1 >= args.size()) {
                error = a + QStringLiteral(": нужно значение");
                return false;
            }
            into = args[++i];
            return true;
        };
        // Before a verb is known, the first plain word becomes the verb; after that, plain words
        // are operands. So "--usb info" and "info --usb" parse the same.
        if (!o.verb.isEmpty() && !a.startsWith(QStringLiteral("--"))) {
            o.args << a;
        } else if (a == QStringLiteral("--lan")) {
            if (!value(o.lan)) return false;
        } else if (a == QStringLiteral("--usb")) {
            o.usb = true;
        } else if (a == QStringLiteral("--nc31")) {
            o.nc31 = true;
        } else if (a == QStringLiteral("--wmp")) {
            o.wmp = true;
        } else if (a == QStringLiteral("--full")) {
            o.full = true;
        } else if (a == QStringLiteral("--force")) {
            o.force = true;
        } else if (a == QStringLiteral("--verify")) {
            o.verify = true;
        } else if (a == QStringLiteral("--stop-on-cs-error")) {
            o.stop_on_cs_error = true;
        } else if (a == QStringLiteral("--vz200")) {
            // --keep-spaces/--del-space and --keep-empty-lines/--del-empty-lines write the same
            // optional, so the last one given wins.
            vz200 = true;
        } else if (a == QStringLiteral("--keep-spaces")) {
            keep_spaces = true;
        } else if (a == QStringLiteral("--keep-empty-lines")) {
            keep_empty = true;
        } else if (a == QStringLiteral("--del-space")) {
            keep_spaces = false;
        } else if (a == QStringLiteral("--del-empty-lines")) {
            keep_empty = false;
        } else if (a == QStringLiteral("--settings")) {
            if (!value(settings)) return false;
        } else if (a == QStringLiteral("--keep-partial")) {
            if (!value(o.keep_partial)) return false;
        } else if (a == QStringLiteral("--timeout-factor")) {
            QString v;
            if (!value(v)) return false;
            bool ok = false;
            factor = v.toInt(&ok);
            // Non-numeric text fails toInt. Numbers outside 1..5 are refused here, while a
            // settings file value is clamped below instead.
            if (!ok || *factor < 1 || *factor > 5) {
                error = QStringLiteral("--timeout-factor: ожидается число от 1 до 5, а не ") + v;
                return false;
            }
        } else if (a.startsWith(QStringLiteral("--"))) {
            error = QStringLiteral("неизвестный параметр ") + a;
            return false;
        } else {
            o.verb = a;
        }
    }
    if (!settings.isEmpty()) {
        // A missing path or a directory is refused before reading. The result of ReadSettingsFile
        // itself is not checked.
        if (!QFileInfo(settings).isFile()) {
            error = QStringLiteral("--settings: %1 - не файл").arg(settings);
            return false;
        }
        TSettingsValues v;
        ReadSettingsFile(settings, v);
        o.conversion.vz_200 = v.vz_200;
        o.conversion.del_space = v.del_space;
        o.conversion.del_empty_string = v.del_empty_string;
        // A settings file value outside the range is clamped to
        // kMinTimeoutFactor..kMaxTimeoutFactor rather than refused.
        o.timeout_factor = std::clamp(v.TimeoutFactor, kMinTimeoutFactor, kMaxTimeoutFactor);
    }
    if (vz200) o.conversion.vz_200 = *vz200;
    if (keep_spaces) o.conversion.del_space = !*keep_spaces;
    if (keep_empty) o.conversion.del_empty_string = !*keep_empty;
    if (factor) o.timeout_factor = *factor;
    // Exactly one target is required: no --lan and no --usb fails, and so do both together.
    if (o.lan.isEmpty() == !o.usb) {
        error = QStringLiteral(
            "module: нужен один из --lan IP[:ПОРТ] и --usb (см. zelvane-cli module --help)");
        return false;
    }
    if (o.usb && o.wmp) {
        error = QStringLiteral("--wmp относится к --lan: в программаторе только съёмный модуль");
        return false;
    }
    if (o.nc31 && !o.usb) {
        error = QStringLiteral("--nc31 относится к --usb: сетевое устройство берёт программы 2С42");
        return false;
    }
    if (o.verb.isEmpty()) {
        error = QStringLiteral("module: нужна КОМАНДА (см. zelvane-cli module --help)");
        return false;
    }
    return true;
}

// A module command in progress: the device, its progress on stderr and the queue through which
// completions reach this (the main) thread.
class Session {
public:
    // Keeps a reference to the options, so they must outlive the session; runModule's options do.
    explicit Session(const ModuleOptions& o) : o_(o) {}

    bool connect(QString& error) {
        target_.usb = o_.usb;
        target_.wmp = o_.wmp;
        if (o_.usb) {
            device_ = MakeDevice<TWUSBDeviceClass>();
            device_->SetMaxProgNum(100);
            device_->SetTimeoutFactor(o_.timeout_factor);
            device_->SetProgressBar(&progress_);
            return true;
        }
        QString host = o_.lan;
        uint16_t port = kLanPort;
        // Splits at the first colon; everything after it must parse as the port.
        const qsizetype colon = host.indexOf(u':');
        if (colon >= 0) {
            bool ok = false;
            const uint port_value = host.mid(colon + 1).toUInt(&ok);
            if (!ok || port_value == 0 || port_value > 65535) {
                error = QStringLiteral("--lan: неверный порт в «%1»").arg(o_.lan);
                return false;
            }
            port = static_cast<uint16_t>(port_value);
            host = host.left(colon);
        }
        uint32_t addr = 0;
        if (!ParseIPv4(host, addr)) {
            error = QStringLiteral("--lan: «%1» - не адрес IPv4 (вида 192.168.0.10)").arg(host);
            return false;
        }
        // The address is stored in its re-printed dotted form, so messages show the parsed value
        // rather than the raw text.
        target_.host = QString::fromStdString(DottedIPv4(addr));
        target_.port = port;
        auto lan = MakeDevice<TLANDeviceClass>(DottedIPv4(addr), port);
        lan->SetDevSubtype(o_.wmp ? dstWMP : dstSMP);
        device_ = std::move(lan);
        // Both kinds of device get the same program limit, timeout factor and progress sink.
        device_->SetMaxProgNum(100);
        device_->SetTimeoutFactor(o_.timeout_factor);
        device_->SetProgressBar(&progress_);
        return true;
    }

    TDeviceClass& device() { return *device_; }
    CliProgress& progress() { return progress_; }
    MainQueue& queue() { return queue_; }
    // The programmer for USB; otherwise the removable or built-in 2С42 module selected by --wmp.
    TDeviceType deviceType() const { return o_.usb ? dtProg : o_.wmp ? dtWMP2C42 : dtSMP2C42; }
    bool usb() const { return o_.usb; }
    const DeviceTarget& target() const { return target_; }
    QString moduleKind() const { return o_.wmp ? QStringLiteral("ВМП-") : QStringLiteral("СМП-"); }

    // Members are destroyed in reverse order, so progress_ goes before device_. Detaching it here
    // keeps the device from holding a dangling progress pointer.
    ~Session() {
        if (device_) device_->SetProgressBar(nullptr);
    }

private:
    const ModuleOptions& o_;
    DeviceTarget target_;
    TDevicePtr<TDeviceClass> device_;
    CliProgress progress_;
    MainQueue queue_;
};

// Opens the device, reads its state and closes it before printing. A short status line goes to
// stdout and the detailed reason through fail(). Success is returned only when a module is seated.
int info(Session& s) {
    TDeviceClass& d = s.device();
    TDeviceSession held(d);
    if (!held.IsOpen() || d.LastError() == deDeviceBusy) {
        // When the session is open, the only way here is LastError() being deDeviceBusy.
        const TDeviceError error = held.IsOpen() ? deDeviceBusy : deNotConnected;
        held.Close();
        out() << QStringLiteral("Устройство не подключено\n");
        return fail(deviceRefusal(s.target(), error, {}));
    }
    const TDeviceState st = d.DeviceState();
    held.Close();
    if (!st.connected) {
        out() << QStringLiteral("Модуль памяти занят\n");
        return fail(deviceRefusal(s.target(), deDeviceBusy, {}));
    }
    // A non-zero version marks the programmer; zero marks a networked module, which is printed
    // with full_version in hex form.
    if (st.version != 0) {
        out() << QStringLiteral("Программатор. ") << ver2string(st.version) << u'\n';
        // The window hands such a programmer to the firmware updater.
        if (st.version == 210) out() << QStringLiteral("Необходимо обновление ПО программатора.\n");
    } else {
        out() << QStringLiteral("Модуль Тальвек. ") << ver_hex2string(st.full_version) << u'\n';
    }
    if (!st.MP_connected) {
        out() << QStringLiteral("МП не подключен\n");
        return fail(deviceRefusal(s.target(), deSMPNotConnected, {}));
    }
    out() << s.moduleKind() << ModuleSizeName(st.MP_size) << QStringLiteral(" \n");
    out() << QStringLiteral("страниц: %1 по %2 байт (всего %3 байт, бит на страницу: %4), %5\n")
                 .arg(st.MP_page_all)
                 .arg(st.MP_page_size)
                 .arg(st.MP_size)
                 .arg(st.MP_page_bits)
                 .arg(st.MP_ready ? QStringLiteral("готов") : QStringLiteral("занят"));
    return kExitOk;
}

// Every hook captures s, o, finished and outcome by reference, so each caller keeps them alive
// until runUntil returns. post routes completions onto the session queue, so finished runs on the
// main thread.
TProjectTransfer::Hooks transferHooks(Session& s, const ModuleOptions& o, bool& finished,
                                      TTransferOutcome& outcome) {
    TProjectTransfer::Hooks h;
    h.post = [&s](std::function<void()> call) { s.queue().post(std::move(call)); };
    h.progressText = [&s](const QString& text) { s.progress().Line(text); };
    h.continueAfterCSError = [&s, &o](int entry) {
        s.progress().Line(QStringLiteral("Ошибка чтения файла! ") +
                          TProjectTransfer::ProgramLine(entry + 1, s.device().Catalog(entry)));
        // Each control-sum error is reported on the progress line, and reading continues unless
        // --stop-on-cs-error is given.
        return !o.stop_on_cs_error;
    };
    h.finished = [&finished, &outcome](const TTransferOutcome& result) {
        outcome = result;
        finished = true;
    };
    return h;
}

// A command that did not start: the opening's refusals say what was tried and what is wrong.
int reportRefusal(Session& s, TDeviceError error, const QString& message) {
    const bool opening =
        error == deNotConnected || error == deDeviceBusy || error == deSMPNotConnected;
    if (opening && (message.isEmpty() || message == QStringLiteral("Модуль памяти занят") ||
                    message == QStringLiteral("МП не подключен")))
        return fail(deviceRefusal(s.target(), error, message));
    if (!message.isEmpty()) return fail(message);
    return fail(QStringLiteral("Операция не запущена (%1)").arg(describeTarget(s.target())));
}

int readProject(Session& s, const ModuleOptions& o) {
    // Before anything is read: where the result goes must be writable as asked.
    for (const QString& target : {o.args[0], o.keep_partial}) {
        if (target.isEmpty()) continue;
        const QString problem = outputProblem(target, o.force);
        if (!problem.isEmpty()) return fail(problem);
    }
    OutputFile output;
    QString error;
    // The project is saved to output.path() and only passed on to the named target by deliver()
    // after a complete read.
    if (!output.begin(o.args[0], o.force, error)) return fail(error);
    bool finished = false;
    TTransferOutcome outcome;
    TProjectTransfer transfer(s.device(), transferHooks(s, o, finished, outcome));
    s.progress().Line(QStringLiteral("Чтение..."));
    TTransferOutcome refused;
    // The fixed-slot case: the programmer with an НЦ-31 project (processing is always on here).
    if (!transfer.StartRead(s.usb() && o.nc31, refused))
        return reportRefusal(s, refused.error, refused.message);
    // Blocks the main thread running posted calls until the finished hook sets the flag.
    s.queue().runUntil([&] { return finished; });
    s.progress().endBar();
    TProjectHeader header;
    header.DeviceType = s.deviceType();
    header.need_proc = true;
    // 1 marks an NC31 project; this applies only to the programmer with --nc31, matching the
    // fixed-slot read above.
    header.processor_type = s.usb() && o.nc31 ? 1 : 0;
    // Control-sum errors did not stop the read, but each one is listed on stderr.
    for (int e : outcome.cs_errors)
        err() << QStringLiteral("Ошибка чтения файла! ")
              << TProjectTransfer::ProgramLine(e + 1, s.device().Catalog(e)) << u'\n';
    if (!outcome.ok) {
        // OUT.zvp keeps what it held: a partial result goes only where it was asked to go.
        if (!o.keep_partial.isEmpty()) {
            // Saves whatever the device catalog holds at the stop. --force decides whether an
            // existing keep_partial file is replaced.
            const ProjectFileOutcome partial =
                SaveProjectSafely(o.keep_partial, &s.device(), header, o.force);
            if (partial.ok)
                err() << QStringLiteral("Прочитанное до остановки (программ: %1) сохранено в %2\n")
                             .arg(s.device().CatalogCount())
                             .arg(o.keep_partial);
            else
                err() << QStringLiteral("%1: %2\n").arg(o.keep_partial, partial.message);
        }
        return fail(outcome.message.isEmpty() ? QStringLiteral("Чтение остановлено")
                                              : outcome.message);
    }
    const ProjectFileOutcome saved =
        SaveProjectSafely(output.path(), &s.device(), header, output.replace());
    if (!saved.ok) return fail(QStringLiteral("%1: %2").arg(o.args[0], saved.message));
    if (!output.deliver(error)) return fail(error);
    note() << QStringLiteral("Прочитано программ: %1 (в %2)\n")
                  .arg(s.device().CatalogCount())
                  .arg(outputName(o.args[0]));
    // The project is saved and delivered even with control-sum errors, but the exit code is still
    // failure.
    return outcome.cs_errors.empty() ? kExitOk : kExitFailed;
}

// read-project's read sequence for a comparison: to its end, past control-sum errors.
ModuleReader moduleReader(Session& s, const ModuleOptions& o) {
    ModuleOptions reading = o;
    reading.stop_on_cs_error = false;
    return [&s, reading](bool fixed_slot) {
        bool finished = false;
        TTransferOutcome outcome;
        TProjectTransfer transfer(s.device(), transferHooks(s, reading, finished, outcome));
        s.progress().Line(QStringLiteral("Чтение для сравнения..."));
        if (!transfer.StartRead(fixed_slot, outcome)) return outcome;
        s.queue().runUntil([&] { return finished; });
        s.progress().endBar();
        return outcome;
    };
}

int writeProject(Session& s, const ModuleOptions& o) {
    TProjectHeader header;
    // Loads the project into the device's catalog.
    const ProjectFileOutcome opened = openProjectFile(o.args[0], s.device(), header);
    if (!opened.ok) return fail(opened.message);
    // The file opened, but some programs did not load; the command fails rather than writing an
    // incomplete set.
    if (opened.not_loaded > 0) return fail(opened.message);
    // A network device always takes 2С42 programs, with processing on, as the window sets it;
    // the programmer takes the project's own type.
    const TConversionSettings settings = moduleWriteSettings(o.conversion, s.usb(), header);
    const bool fixed_slot = fixedSlotWrite(s.usb(), settings);
    bool finished = false;
    TTransferOutcome outcome;
    TProjectTransfer transfer(s.device(), transferHooks(s, o, finished, outcome));
    s.progress().Line(QStringLiteral("Запись..."));
    TTransferOutcome refused;
    if (!transfer.StartWrite(fixed_slot, settings, ProjectTypeConverter(settings), refused)) {
        // A refusal that names a catalog entry and a conversion line is reported with the program
        // and the column of the offending character.
        if (refused.entry >= 0 && refused.conversion.line > 0)
            return fail(conversionRefusal(s.device(), settings, refused));
        return reportRefusal(s, refused.error, refused.message);
    }
    s.queue().runUntil([&] { return finished; });
    s.progress().endBar();
    if (!outcome.ok) return fail(outcome.message);
    note() << QStringLiteral("Записано программ: %1\n").arg(s.device().CatalogCount());
    // The verification rereads the module in the same slot mode the write used.
    if (o.verify) return verifyWritten(s.device(), moduleReader(s, o), fixed_slot);
    return kExitOk;
}

int verifyProject(Session& s, const ModuleOptions& o) {
    // Compares the named project file with a full reread of the module.
    return verifyProjectFile(s.device(), moduleReader(s, o), o.args[0], o.conversion, s.usb());
}

// Runs one maintenance command through the shared unit: no questions (the command line asked
// by choosing the verb), progress on stderr, the outcome's text as the result or the error.
// image: the image file to read into or to write (empty for erase and test).
int runMaintenance(Session& s, const ModuleOptions& o, TModuleCommandKind kind,
                   const QString& image) {
    bool finished = false;
    TModuleOutcome outcome;
    TModuleCommand::Hooks h;
    h.post = [&s](std::function<void()> call) { s.queue().post(std::move(call)); };
    // The verb is the operator's OK to erase or test; overwriting an image file takes --force.
    h.ask = [&o](const TModuleQuestion& q) { return !(q.overwrite || q.smaller_image) || o.force; };
    // Returns the same fixed path for every kind; it is empty for erase and test.
    h.chooseImageFile = [&image](TModuleCommandKind) { return image; };
    h.progressShow = [&s](const QString& caption, const QString& text) {
        s.progress().Line(caption);
        s.progress().Line(text);
    };
    h.finished = [&](const TModuleOutcome& result) {
        outcome = result;
        finished = true;
    };
    TModuleCommand command(s.device(), s.deviceType(), h);
    TModuleOutcome refused;
    if (!command.Start(kind, refused)) {
        s.progress().endBar();
        if (refused.declined && kind == TModuleCommandKind::ReadImage)
            return fail(outputProblem(o.args[0], false));
        if (refused.declined && kind == TModuleCommandKind::BurnImage)
            return fail(ImageSmallerQuestion(QFileInfo(image).size(),
                                             s.device().CurrentDevState().MP_size) +
                        QStringLiteral(" Образ не записан (--force)."));
        if (!refused.opened) return reportRefusal(s, refused.error, refused.message);
        return reportRefusal(s, deOK, refused.message);
    }
    s.queue().runUntil([&] { return finished; });
    s.progress().endBar();
    if (!outcome.ok) return fail(outcome.message);
    // readImage prints its own result after delivering the file.
    if (kind == TModuleCommandKind::ReadImage) return kExitOk;
    if (kind == TModuleCommandKind::BurnImage)
        note() << QStringLiteral("Образ %1 записан на МП").arg(image) << u'\n';
    else
        note() << outcome.message << u'\n';
    return kExitOk;
}

// --full selects the full erase or the full test, and its absence the catalog erase or the quick
// test.
int eraseOrTest(Session& s, const ModuleOptions& o, bool test) {
    using K = TModuleCommandKind;
    return runMaintenance(s, o,
                          test ? (o.full ? K::FullTest : K::QuickTest)
                               : (o.full ? K::EraseAll : K::EraseCatalog),
                          {});
}

int readImage(Session& s, const ModuleOptions& o) {
    OutputFile output;
    QString error;
    if (!output.begin(o.args[0], o.force, error)) return fail(error);
    // The image is written to output.path() and moved to the named target only after the command
    // succeeds.
    const int status = runMaintenance(s, o, TModuleCommandKind::ReadImage, output.path());
    if (status != kExitOk) return status;
    if (!output.deliver(error)) return fail(error);
    // The byte count reported is the module size from the device state, not the size of the file.
    note() << QStringLiteral("Образ считан: %1 байт (в %2)")
                  .arg(s.device().CurrentDevState().MP_size)
                  .arg(outputName(o.args[0]))
           << u'\n';
    return kExitOk;
}

int writeImage(Session& s, const ModuleOptions& o) {
    // Refused before the device is touched when the image is missing or is not a regular file.
    if (!QFileInfo(o.args[0]).isFile()) return fail(cannotReadMessage(o.args[0]));
    return runMaintenance(s, o, TModuleCommandKind::BurnImage, o.args[0]);
}

// The file a verb takes ("ВЫХОД.zvp"), empty for a verb that takes none.
QString verbOperand(const QString& verb) {
    if (verb == QStringLiteral("read-project")) return QStringLiteral("ВЫХОД.zvp");
    if (verb == QStringLiteral("write-project") || verb == QStringLiteral("verify-project"))
        return QStringLiteral("ВХОД.zvp");
    if (verb == QStringLiteral("read-image")) return QStringLiteral("ВЫХОД.bin");
    if (verb == QStringLiteral("write-image")) return QStringLiteral("ВХОД.bin");
    return {};
}

} // namespace

// Every usage check runs before the session connects. The interrupt watch then covers the whole
// verb.
int runModule(const QStringList& args) {
    ModuleOptions o;
    QString error;
    if (wantsHelp(args)) {
        // The page of the verb named, else the overview.
        QString verb;
        // When several verb names appear, the last one picks the help page.
        for (const QString& a : args)
            if (!a.startsWith(u'-') && isModuleVerb(a)) verb = a;
        out() << (verb.isEmpty() ? moduleHelp() : moduleVerbHelp(verb));
        return kExitOk;
    }
    if (!parseOptions(args, o, error)) return usageError(error);
    using Verb = std::function<int(Session&, const ModuleOptions&)>;
    // Verbs that need no options or a fixed kind are wrapped in lambdas so all entries share one
    // signature.
    const std::map<QString, Verb> verbs = {
        {QStringLiteral("info"), [](Session& s, const ModuleOptions&) { return info(s); }},
        {QStringLiteral("read-project"), readProject},
        {QStringLiteral("write-project"), writeProject},
        {QStringLiteral("verify-project"), verifyProject},
        {QStringLiteral("erase"),
         [](Session& s, const ModuleOptions& m) { return eraseOrTest(s, m, false); }},
        {QStringLiteral("test"),
         [](Session& s, const ModuleOptions& m) { return eraseOrTest(s, m, true); }},
        {QStringLiteral("read-image"), readImage},
        {QStringLiteral("write-image"), writeImage},
    };
    const auto it = verbs.find(o.verb);
    if (it == verbs.end())
        return usageError(
            QStringLiteral("неизвестная команда модуля «%1» (см. zelvane-cli module --help)")
                .arg(o.verb));
    if (o.full && o.verb != QStringLiteral("erase") && o.verb != QStringLiteral("test"))
        return usageError(QStringLiteral("--full относится к erase и test"));
    // The verb's file, checked before the device is touched.
    const QString operand = verbOperand(o.verb);
    // For example, "info x" fails as an extra argument, and "read-project" without a file fails as
    // a missing operand.
    if (o.args.size() > (operand.isEmpty() ? 0 : 1))
        return usageError(QStringLiteral("лишний аргумент ") + o.args.last());
    if (!operand.isEmpty() && o.args.isEmpty())
        return usageError(QStringLiteral("%1: нужен %2").arg(o.verb, operand));
    // A partial read must go to a named file; "-" for stdout is refused.
    if (isStdout(o.keep_partial))
        return usageError(QStringLiteral("--keep-partial: нужно имя файла"));
    if (o.verify && o.verb != QStringLiteral("write-project"))
        return usageError(QStringLiteral("--verify относится к write-project"));
    Session session(o);
    if (!session.connect(error)) return usageError(error);
    // Declared after the session, so it is destroyed first: the watcher stops before the device it
    // cancels goes away.
    const TInterruptWatch interrupt(session.queue(),
                                    [&session] { session.device().CancelAction(); });
    const int status = it->second(session, o);
    // An interrupt replaces the verb's status with kExitInterrupted; fail() is called only for its
    // message.
    if (interrupt.Interrupted()) {
        fail(QStringLiteral("Прервано: модуль освобождён, неполных файлов не осталось"));
        return kExitInterrupted;
    }
    return status;
}

} // namespace zlv::cli
