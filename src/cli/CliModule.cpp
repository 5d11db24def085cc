// zelvane-cli module: the module commands of the window (read and write a project, erase, test,
// read and write an image) against a networked controller's module or the USB programmer's.

#include "app/core/ImageFit.h"
#include "app/core/ModuleCommands.h"
#include "app/core/ProjectFile.h"
#include "app/core/ProjectTransfer.h"
#include "app/core/SafeFileWriter.h"
#include "app/core/SettingsFile.h"
#include "cli/CliCommands.h"
#include "cli/CliInterrupt.h"
#include "cli/CliVerify.h"
#include "links/lan/LANDeviceUnit.h"
#include "links/lan/NetSearch.h"
#include "links/usb/WUSBDeviceUnit.h"
#include "platform/MainQueue.h"
#include "platform/Progress.h"

#include <QFileInfo>

#include <optional>

#include <unistd.h>

namespace zlv::cli {
namespace {

const QString kModuleHelp = QStringLiteral(
    "usage: zelvane-cli module --lan IP[:PORT] [--wmp] [OPTIONS] VERB [ARGS]\n"
    "       zelvane-cli module --usb [--nc31] [OPTIONS] VERB [ARGS]\n"
    "\n"
    "Runs a module command of the window against the removable module (СМП) of the networked\n"
    "controller at IP (UDP port 30000 unless given), or with --wmp its built-in module (ВМП).\n"
    "With --usb it runs against the removable module seated in the USB programmer, reached\n"
    "through the socket named by $ZLV_USB_SOCKET (default: $XDG_RUNTIME_DIR/zelvane-usb.sock,\n"
    "else /tmp/zelvane-usb-UID.sock).\n"
    "\n"
    "verbs:\n"
    "  info                     device and module state as the status bar shows it (exit 1\n"
    "                           when the controller does not answer, its module is held by\n"
    "                           another party or absent)\n"
    "  read-project OUT.zvp     read the catalog and every program into a project file\n"
    "  write-project IN.zvp     convert, lay out and write the project to the module\n"
    "  verify-project IN.zvp    compare the module with the project, program by program\n"
    "                           (exit 0 only when it holds exactly the project; below)\n"
    "  erase [--full]           quick erase (the catalog area) or full erase\n"
    "  test [--full]            quick or full module test (destroys the tested area)\n"
    "  read-image OUT.bin       read the whole module into a raw image file\n"
    "  write-image IN.bin       write a raw image file to the module\n"
    "\n"
    "options:\n"
    "  --timeout-factor N       multiply the operations' time limits by N (1..5, default 3,\n"
    "                           as the window's settings)\n"
    "  --force                  read-project, read-image: replace an existing file;\n"
    "                           write-image: write an image smaller than the module (the\n"
    "                           rest of the module is left erased)\n"
    "  --keep-partial FILE      read-project: when the read does not complete, save what was\n"
    "                           read into FILE (OUT.zvp is never written with a partial result)\n"
    "  --stop-on-cs-error       read-project: stop at the first program whose control sum\n"
    "                           does not match (default: read on, as when the operator\n"
    "                           answers OK to \"Ошибка чтения файла! Продолжить?\")\n"
    "  --verify                 write-project: read the module back after writing and\n"
    "                           compare it with the project (below)\n"
    "  --vz200                  write-project: 2С42 texts are ВЗ-20х programs\n"
    "  --keep-spaces, --keep-empty-lines\n"
    "                           write-project: keep spaces and empty lines of 2С42 texts\n"
    "                           (deleted by default, as the window's settings and convert do)\n"
    "  --settings FILE          take every conversion setting and the time-out factor from a\n"
    "                           Zelvane settings file (options given here still win)\n"
    "  --nc31                   read-project with --usb: the project type is НЦ-31 / МС-2109\n"
    "                           (programs in fixed slots); write-project takes the type from\n"
    "                           the project file\n"
    "\n"
    "Progress goes to stderr; the outcome to stdout, errors to stderr. The exit status is 0\n"
    "when the command succeeded, 1 when it failed, 2 for wrong arguments, 130 when Ctrl+C or\n"
    "SIGTERM cancelled it (the module is released and no partial file is left).\n"
    "verify-project and write-project --verify exit with 3 when the module differs.\n");

// The window's defaults: spaces and empty lines of 2С42 texts are deleted.
TConversionSettings defaultConversion() {
    TConversionSettings c;
    c.del_space = true;
    c.del_empty_string = true;
    return c;
}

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

// The progress bar of the progress window, on stderr: a bar on a terminal, plain lines else.
class CliProgress : public TProgress {
public:
    CliProgress() : tty_(::isatty(STDERR_FILENO) == 1) {}
    void SetPosition(int percent) override {
        percent = std::clamp(percent, 0, 100);
        if (tty_) {
            const int filled = percent * 30 / 100;
            err() << QStringLiteral("\r[%1%2] %3%")
                         .arg(QString(filled, u'#'), QString(30 - filled, u' '))
                         .arg(percent, 3);
            err().flush();
            bar_shown_ = true;
        } else if (percent / 10 != last_ / 10 || (percent == 100 && last_ != 100)) {
            err() << percent << QStringLiteral("%\n");
            err().flush();
        }
        last_ = percent;
    }
    // A line of text of the progress window (caption or text).
    void Line(const QString& text) {
        endBar();
        err() << text << u'\n';
        err().flush();
        last_ = -10;
    }
    void endBar() {
        if (bar_shown_) err() << u'\n';
        bar_shown_ = false;
    }

private:
    bool tty_;
    bool bar_shown_ = false;
    int last_ = -10;
};

int usageError(const QString& message) {
    fail(message);
    return 2;
}

bool parseOptions(const QStringList& args, ModuleOptions& o, QString& error) {
    // Options given on the command line win over a settings file, wherever it is named.
    std::optional<bool> vz200, keep_spaces, keep_empty;
    std::optional<int> factor;
    QString settings;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& into) {
            if (i + 1 >= args.size()) {
                error = a + QStringLiteral(" needs a value");
                return false;
            }
            into = args[++i];
            return true;
        };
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
            if (!ok || *factor < 1 || *factor > 5) {
                error = QStringLiteral("--timeout-factor: 1 to 5 is expected");
                return false;
            }
        } else if (a.startsWith(QStringLiteral("--"))) {
            error = QStringLiteral("unknown option ") + a;
            return false;
        } else {
            o.verb = a;
        }
    }
    if (!settings.isEmpty()) {
        if (!QFileInfo(settings).isFile()) {
            error = QStringLiteral("--settings: %1 is not a file").arg(settings);
            return false;
        }
        TSettingsValues v;
        ReadSettingsFile(settings, v);
        o.conversion.vz_200 = v.vz_200;
        o.conversion.del_space = v.del_space;
        o.conversion.del_empty_string = v.del_empty_string;
        o.timeout_factor = std::clamp(v.TimeoutFactor, kMinTimeoutFactor, kMaxTimeoutFactor);
    }
    if (vz200) o.conversion.vz_200 = *vz200;
    if (keep_spaces) o.conversion.del_space = !*keep_spaces;
    if (keep_empty) o.conversion.del_empty_string = !*keep_empty;
    if (factor) o.timeout_factor = *factor;
    if (o.lan.isEmpty() == !o.usb) {
        error = QStringLiteral("module needs either --lan IP[:PORT] or --usb (see --help)");
        return false;
    }
    if (o.usb && o.wmp) {
        error = QStringLiteral("--wmp belongs to --lan: the programmer holds a removable module");
        return false;
    }
    if (o.nc31 && !o.usb) {
        error = QStringLiteral("--nc31 belongs to --usb: a network device takes 2С42 programs");
        return false;
    }
    if (o.verb.isEmpty()) {
        error = QStringLiteral("module needs a VERB (see --help)");
        return false;
    }
    return true;
}

// A module command in progress: the device, its progress on stderr and the queue through which
// completions reach this (the main) thread.
class Session {
public:
    explicit Session(const ModuleOptions& o) : o_(o) {}

    bool connect(QString& error) {
        if (o_.usb) {
            device_ = MakeDevice<TWUSBDeviceClass>();
            device_->SetMaxProgNum(100);
            device_->SetTimeoutFactor(o_.timeout_factor);
            device_->SetProgressBar(&progress_);
            return true;
        }
        QString host = o_.lan;
        uint16_t port = kLanPort;
        const qsizetype colon = host.indexOf(u':');
        if (colon >= 0) {
            bool ok = false;
            const uint port_value = host.mid(colon + 1).toUInt(&ok);
            if (!ok || port_value == 0 || port_value > 65535) {
                error = QStringLiteral("--lan: bad port in '%1'").arg(o_.lan);
                return false;
            }
            port = static_cast<uint16_t>(port_value);
            host = host.left(colon);
        }
        uint32_t addr = 0;
        if (!ParseIPv4(host, addr)) {
            error = QStringLiteral("--lan: '%1' is not a dotted IPv4 address").arg(host);
            return false;
        }
        auto lan = MakeDevice<TLANDeviceClass>(DottedIPv4(addr), port);
        lan->SetDevSubtype(o_.wmp ? dstWMP : dstSMP);
        device_ = std::move(lan);
        device_->SetMaxProgNum(100);
        device_->SetTimeoutFactor(o_.timeout_factor);
        device_->SetProgressBar(&progress_);
        return true;
    }

    TDeviceClass& device() { return *device_; }
    CliProgress& progress() { return progress_; }
    MainQueue& queue() { return queue_; }
    TDeviceType deviceType() const { return o_.usb ? dtProg : o_.wmp ? dtWMP2C42 : dtSMP2C42; }
    bool usb() const { return o_.usb; }
    QString moduleKind() const { return o_.wmp ? QStringLiteral("ВМП-") : QStringLiteral("СМП-"); }

    ~Session() {
        if (device_) device_->SetProgressBar(nullptr);
    }

private:
    const ModuleOptions& o_;
    TDevicePtr<TDeviceClass> device_;
    CliProgress progress_;
    MainQueue queue_;
};

int info(Session& s) {
    TDeviceClass& d = s.device();
    TDeviceSession held(d);
    if (!held.IsOpen() || d.LastError() == deDeviceBusy) {
        const bool busy = d.LastError() == deDeviceBusy;
        held.Close();
        out() << QStringLiteral("Устройство не подключено\n");
        return fail(busy      ? QStringLiteral("the module is held by another party")
                    : s.usb() ? QStringLiteral("the programmer does not answer")
                              : QStringLiteral("the controller does not answer"));
    }
    const TDeviceState st = d.DeviceState();
    held.Close();
    if (!st.connected) {
        out() << QStringLiteral("Модуль памяти занят\n");
        return 1;
    }
    if (st.version != 0) {
        out() << QStringLiteral("Программатор. ") << ver2string(st.version) << u'\n';
        // The window hands such a programmer to the firmware updater.
        if (st.version == 210) out() << QStringLiteral("Необходимо обновление ПО программатора.\n");
    } else {
        out() << QStringLiteral("Модуль Тальвек. ") << ver_hex2string(st.full_version) << u'\n';
    }
    if (!st.MP_connected) {
        out() << QStringLiteral("МП не подключен\n");
        return 1;
    }
    out() << s.moduleKind() << ModuleSizeName(st.MP_size) << QStringLiteral(" \n");
    out() << QStringLiteral("%1 pages of %2 bytes (%3 bytes, %4 page bits), %5\n")
                 .arg(st.MP_page_all)
                 .arg(st.MP_page_size)
                 .arg(st.MP_size)
                 .arg(st.MP_page_bits)
                 .arg(st.MP_ready ? QStringLiteral("ready") : QStringLiteral("busy"));
    return 0;
}

TProjectTransfer::Hooks transferHooks(Session& s, const ModuleOptions& o, bool& finished,
                                      TTransferOutcome& outcome) {
    TProjectTransfer::Hooks h;
    h.post = [&s](std::function<void()> call) { s.queue().post(std::move(call)); };
    h.progressText = [&s](const QString& text) { s.progress().Line(text); };
    h.continueAfterCSError = [&s, &o](int entry) {
        s.progress().Line(QStringLiteral("Ошибка чтения файла! ") +
                          TProjectTransfer::ProgramLine(entry + 1, s.device().Catalog(entry)));
        return !o.stop_on_cs_error;
    };
    h.finished = [&finished, &outcome](const TTransferOutcome& result) {
        outcome = result;
        finished = true;
    };
    return h;
}

int reportRefusal(const TTransferOutcome& r) {
    if (!r.message.isEmpty()) return fail(r.message);
    return fail(QStringLiteral("the operation could not be started"));
}

int readProject(Session& s, const ModuleOptions& o) {
    if (o.args.size() != 1) return usageError(QStringLiteral("read-project needs OUT.zvp"));
    // Before anything is read: where the result goes must be writable as asked.
    for (const QString& target : {o.args[0], o.keep_partial}) {
        if (target.isEmpty()) continue;
        const QString problem = SafeTargetProblem(target, o.force);
        if (!problem.isEmpty())
            return fail(o.force ? problem : problem + QStringLiteral(" (--force)"));
    }
    bool finished = false;
    TTransferOutcome outcome;
    TProjectTransfer transfer(s.device(), transferHooks(s, o, finished, outcome));
    s.progress().Line(QStringLiteral("Чтение..."));
    TTransferOutcome refused;
    // The fixed-slot case: the programmer with an НЦ-31 project (processing is always on here).
    if (!transfer.StartRead(s.usb() && o.nc31, refused)) return reportRefusal(refused);
    s.queue().runUntil([&] { return finished; });
    s.progress().endBar();
    TProjectHeader header;
    header.DeviceType = s.deviceType();
    header.need_proc = true;
    header.processor_type = s.usb() && o.nc31 ? 1 : 0;
    for (int e : outcome.cs_errors)
        err() << QStringLiteral("Ошибка чтения файла! ")
              << TProjectTransfer::ProgramLine(e + 1, s.device().Catalog(e)) << u'\n';
    if (!outcome.ok) {
        // OUT.zvp keeps what it held: a partial result goes only where it was asked to go.
        if (!o.keep_partial.isEmpty()) {
            const ProjectFileOutcome partial =
                SaveProjectSafely(o.keep_partial, &s.device(), header, o.force);
            if (partial.ok)
                err() << QStringLiteral("%1 programs read so far saved into %2\n")
                             .arg(s.device().CatalogCount())
                             .arg(o.keep_partial);
            else
                err() << QStringLiteral("%1: %2\n").arg(o.keep_partial, partial.message);
        }
        return fail(outcome.message.isEmpty() ? QStringLiteral("read stopped") : outcome.message);
    }
    const ProjectFileOutcome saved = SaveProjectSafely(o.args[0], &s.device(), header, o.force);
    if (!saved.ok) return fail(QStringLiteral("%1: %2").arg(o.args[0], saved.message));
    out() << QStringLiteral("%1 programs read into %2\n")
                 .arg(s.device().CatalogCount())
                 .arg(o.args[0]);
    return outcome.cs_errors.empty() ? 0 : 1;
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
    if (o.args.size() != 1) return usageError(QStringLiteral("write-project needs IN.zvp"));
    TProjectHeader header;
    const ProjectFileOutcome opened = OpenProject(o.args[0], s.device(), header);
    if (!opened.ok) return fail(QStringLiteral("%1: %2").arg(o.args[0], opened.message));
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
        if (refused.entry >= 0 && refused.conversion.line > 0)
            err() << TProjectTransfer::ProgramLine(refused.entry + 1,
                                                   s.device().Catalog(refused.entry))
                  << QStringLiteral(", line %1\n").arg(refused.conversion.line);
        return reportRefusal(refused);
    }
    s.queue().runUntil([&] { return finished; });
    s.progress().endBar();
    if (!outcome.ok) return fail(outcome.message);
    out() << QStringLiteral("%1 programs written\n").arg(s.device().CatalogCount());
    if (o.verify) return verifyWritten(s.device(), moduleReader(s, o), fixed_slot);
    return 0;
}

int verifyProject(Session& s, const ModuleOptions& o) {
    if (o.args.size() != 1) return usageError(QStringLiteral("verify-project needs IN.zvp"));
    return verifyProjectFile(s.device(), moduleReader(s, o), o.args[0], o.conversion, s.usb());
}

// Runs one maintenance command through the shared unit: no questions (the command line asked
// by choosing the verb), progress on stderr, the outcome's text on stdout or as the error.
int runMaintenance(Session& s, const ModuleOptions& o, TModuleCommandKind kind) {
    bool finished = false;
    TModuleOutcome outcome;
    TModuleCommand::Hooks h;
    h.post = [&s](std::function<void()> call) { s.queue().post(std::move(call)); };
    // The verb is the operator's OK to erase or test; overwriting an image file takes --force.
    h.ask = [&o](const TModuleQuestion& q) { return !(q.overwrite || q.smaller_image) || o.force; };
    h.chooseImageFile = [&o](TModuleCommandKind) { return o.args.value(0); };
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
            return fail(QStringLiteral("%1 exists; give --force to overwrite it").arg(o.args[0]));
        if (refused.declined && kind == TModuleCommandKind::BurnImage)
            return fail(ImageSmallerQuestion(QFileInfo(o.args[0]).size(),
                                             s.device().CurrentDevState().MP_size) +
                        QStringLiteral(" Образ не записан (--force)."));
        if (!refused.opened && refused.message.isEmpty())
            return fail(QStringLiteral("Устройство не подключено"));
        if (!refused.opened)
            return fail(QStringLiteral("%1: %2").arg(refused.caption, refused.message));
        if (!refused.message.isEmpty()) return fail(refused.message);
        return fail(QStringLiteral("the operation could not be started"));
    }
    s.queue().runUntil([&] { return finished; });
    s.progress().endBar();
    if (!outcome.ok) return fail(outcome.message);
    if (kind == TModuleCommandKind::ReadImage)
        out() << QStringLiteral("%1 bytes read into %2")
                     .arg(s.device().CurrentDevState().MP_size)
                     .arg(o.args[0])
              << u'\n';
    else if (kind == TModuleCommandKind::BurnImage)
        out() << QStringLiteral("%1 written").arg(o.args[0]) << u'\n';
    else
        out() << outcome.message << u'\n';
    return 0;
}

int eraseOrTest(Session& s, const ModuleOptions& o, bool test) {
    if (!o.args.isEmpty()) return usageError(QStringLiteral("unexpected argument ") + o.args[0]);
    using K = TModuleCommandKind;
    return runMaintenance(s, o,
                          test ? (o.full ? K::FullTest : K::QuickTest)
                               : (o.full ? K::EraseAll : K::EraseCatalog));
}

int image(Session& s, const ModuleOptions& o, bool read) {
    if (o.args.size() != 1)
        return usageError(read ? QStringLiteral("read-image needs OUT.bin")
                               : QStringLiteral("write-image needs IN.bin"));
    const QString path = o.args[0];
    if (read) {
        const QString problem = SafeTargetProblem(path, o.force);
        if (!problem.isEmpty())
            return fail(o.force ? problem : problem + QStringLiteral(" (--force)"));
    }
    if (!read && !QFileInfo(path).isFile())
        return fail(QStringLiteral("%1: no such file").arg(path));
    return runMaintenance(s, o,
                          read ? TModuleCommandKind::ReadImage : TModuleCommandKind::BurnImage);
}

} // namespace

int runModule(const QStringList& args) {
    if (wantsHelp(args)) {
        out() << kModuleHelp << verifyHelp();
        return 0;
    }
    ModuleOptions o;
    QString error;
    if (!parseOptions(args, o, error)) return usageError(error);
    using Verb = std::function<int(Session&, const ModuleOptions&)>;
    const std::map<QString, Verb> verbs = {
        {QStringLiteral("info"), [](Session& s, const ModuleOptions&) { return info(s); }},
        {QStringLiteral("read-project"), readProject},
        {QStringLiteral("write-project"), writeProject},
        {QStringLiteral("verify-project"), verifyProject},
        {QStringLiteral("erase"),
         [](Session& s, const ModuleOptions& m) { return eraseOrTest(s, m, false); }},
        {QStringLiteral("test"),
         [](Session& s, const ModuleOptions& m) { return eraseOrTest(s, m, true); }},
        {QStringLiteral("read-image"),
         [](Session& s, const ModuleOptions& m) { return image(s, m, true); }},
        {QStringLiteral("write-image"),
         [](Session& s, const ModuleOptions& m) { return image(s, m, false); }},
    };
    const auto it = verbs.find(o.verb);
    if (it == verbs.end())
        return usageError(QStringLiteral("unknown module verb '%1'").arg(o.verb));
    if (o.full && o.verb != QStringLiteral("erase") && o.verb != QStringLiteral("test"))
        return usageError(QStringLiteral("--full belongs to erase and test"));
    if (o.verify && o.verb != QStringLiteral("write-project"))
        return usageError(QStringLiteral("--verify belongs to write-project"));
    Session session(o);
    if (!session.connect(error)) return usageError(error);
    const TInterruptWatch interrupt(session.queue(),
                                    [&session] { session.device().CancelAction(); });
    const int status = it->second(session, o);
    if (interrupt.Interrupted()) {
        fail(QStringLiteral("interrupted: the module is released, nothing partial is left"));
        return kInterruptedExitStatus;
    }
    return status;
}

} // namespace zlv::cli
