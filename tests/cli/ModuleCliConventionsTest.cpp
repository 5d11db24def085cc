// zelvane-cli module's conventions against the emulator: device errors that say what was tried
// and what is wrong, "-" for standard output, --quiet, and output lines never glued to the
// progress bar on a terminal.

#include "support/ModuleTestKit.h"
#include "usb_dll/UsbWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zlv;
using namespace zlv::test;

namespace {

const QStringList kText = {QStringLiteral("%"), QStringLiteral("N10 G90 G00 X0 Y0"),
                           QStringLiteral("N20 G01 X100 F200"), QStringLiteral("N30 M02")};

QStringList verbs(const QString& out) {
    return {QStringLiteral("info"), QStringLiteral("read-project") + u' ' + out,
            QStringLiteral("erase"), QStringLiteral("read-image") + u' ' + out,
            QStringLiteral("test")};
}

// A socket file nobody listens on: what a programmer that went away leaves behind.
bool deadSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = path.toLocal8Bit();
    if (size_t(p.size()) >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Runs zelvane-cli with a terminal for its output (through script(1)): what a user sees.
QString onTerminal(const QStringList& args) {
    QStringList quoted;
    for (const QString& a : QStringList{qEnvironmentVariable("ZLV_CLI")} + args)
        quoted << u'\'' + a + u'\'';
    ChildProcess p;
    if (!p.start(QStringLiteral("/usr/bin/script"),
                 {QStringLiteral("-qec"), quoted.join(u' '), QStringLiteral("/dev/null")}))
        return {};
    if (!p.waitFor(60000)) {
        p.kill();
        return {};
    }
    return QString::fromUtf8(p.allOutput());
}

// Every line that starts with text starts a line of its own on the screen.
bool startsLines(const QString& screen, const QString& text) {
    qsizetype at = screen.indexOf(text);
    if (at < 0) return false;
    for (; at >= 0; at = screen.indexOf(text, at + 1))
        if (at > 0 && screen[at - 1] != u'\n') return false;
    return true;
}

} // namespace

// Each verb that could not reach the module names the controller or the socket and tells no
// answer from a missing module; nothing is written.
TEST_F(ModuleCli, DeviceErrorsSayWhatWasTriedAndWhatIsWrong) {
    EmulatorProcess gone;
    ASSERT_TRUE(gone.start({}, QStringLiteral("127.0.0.6")));
    const QString gone_at = gone.addressPort();
    gone.kill();
    EmulatorProcess empty;
    ASSERT_TRUE(empty.start({}, QStringLiteral("127.0.0.7")));
    const struct {
        const EmulatorProcess& emu;
        QString says;
    } cases[] = {
        {gone, QStringLiteral("Устройство не подключено: контроллер %1 не отвечает").arg(gone_at)},
        {empty, QStringLiteral("МП не подключен: контроллер %1 (СМП) ответил, но модуль памяти "
                               "не вставлен")
                    .arg(empty.addressPort())},
    };
    for (const auto& c : cases) {
        for (const QString& verb : verbs(path("out"))) {
            SCOPED_TRACE(verb.toStdString());
            const CliResult r = module(c.emu, false, verb.split(u' '));
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(path("out")));
        }
    }
}

TEST(ModuleCliUsbErrors, TheProgrammersSocketAndWhatIsWrongWithIt) {
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("usb.sock"));
    qputenv(usbwire::kSocketEnv, socket.toLocal8Bit());
    const auto usb = [](const QString& verb) {
        return runCli({QStringLiteral("module"), QStringLiteral("--usb"), verb});
    };
    const struct {
        std::function<bool()> prepare;
        QString says;
    } cases[] = {
        {[] { return true; }, QStringLiteral("программатор не найден: нет сокета ") + socket},
        {[&] { return writeFile(socket, "x"); },
         QStringLiteral("программатор не найден: %1 - не сокет").arg(socket)},
        {[&] { return QFile::remove(socket) && deadSocket(socket); },
         QStringLiteral("программатор не отвечает (сокет %1)").arg(socket)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.prepare());
        for (const QString& verb : {QStringLiteral("info"), QStringLiteral("erase")}) {
            SCOPED_TRACE((c.says + u' ' + verb).toStdString());
            const CliResult r = usb(verb);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.err.contains(QStringLiteral("Устройство не подключено: ") + c.says))
                << r.err.toStdString();
        }
    }
}

// "-": the project and the image come on standard output, exactly what a file would hold; the
// outcome line and the progress go to stderr.
TEST_F(ModuleCli, DashSendsReadsToStandardOutput) {
    ASSERT_TRUE(
        saveProject(path("p.zvp"), {textEntry(QStringLiteral("PROGA"), kText),
                                    binaryEntry(QStringLiteral("B"), randomBytes(900, 4))}));
    ASSERT_EQ(module(emu, false, {QStringLiteral("write-project"), path("p.zvp")}).status, 0);

    ASSERT_EQ(module(emu, false, {QStringLiteral("read-image"), path("img.bin")}).status, 0);
    ChildProcess image;
    ASSERT_TRUE(image.start(qEnvironmentVariable("ZLV_CLI"),
                            {QStringLiteral("module"), QStringLiteral("--lan"), emu.addressPort(),
                             QStringLiteral("read-image"), QStringLiteral("-")}));
    ASSERT_TRUE(image.waitFor(60000));
    EXPECT_EQ(image.exitStatus(), 0);
    EXPECT_TRUE(image.allOutput() == readFile(path("img.bin")));
    EXPECT_TRUE(QString::fromUtf8(image.allErrors()).contains(QStringLiteral("стандартный вывод")));

    ChildProcess project;
    ASSERT_TRUE(project.start(qEnvironmentVariable("ZLV_CLI"),
                              {QStringLiteral("module"), QStringLiteral("--lan"), emu.addressPort(),
                               QStringLiteral("read-project"), QStringLiteral("-")}));
    ASSERT_TRUE(project.waitFor(60000));
    EXPECT_EQ(project.exitStatus(), 0);
    ASSERT_TRUE(writeFile(path("piped.zvp"), project.allOutput()));
    const LoadedProject back = loadProject(path("piped.zvp"));
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(programBytes(back.entries[0]), handMade2C42(kText));
    const QString progress = QString::fromUtf8(project.allErrors());
    EXPECT_TRUE(progress.contains(QStringLiteral("Чтение каталога..."))) << progress.toStdString();
}

// --quiet: neither progress nor outcome, on stdout or stderr; an error still shows.
TEST_F(ModuleCli, QuietModuleCommandsPrintOnlyErrors) {
    ASSERT_TRUE(saveProject(path("p.zvp"), {textEntry(QStringLiteral("PROGA"), kText)}));
    const QStringList quiet_runs[] = {
        {QStringLiteral("--quiet"), QStringLiteral("write-project"), path("p.zvp")},
        {QStringLiteral("read-project"), path("back.zvp"), QStringLiteral("-q")},
        {QStringLiteral("--quiet"), QStringLiteral("erase")},
    };
    for (const QStringList& args : quiet_runs) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliResult r = module(emu, false, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out + r.err, QString());
    }
    EXPECT_TRUE(loadProject(path("back.zvp")).ok);
    const CliResult refused = module(
        emu, false, {QStringLiteral("--quiet"), QStringLiteral("read-project"), path("back.zvp")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--force"))) << refused.err.toStdString();
}

// On a terminal the bar is redrawn in place; whatever follows it, outcome or error, starts a
// line of its own.
TEST_F(ModuleCli, NothingIsGluedToTheProgressBar) {
    ASSERT_TRUE(saveProject(path("p.zvp"), {binaryEntry(QStringLiteral("A"), randomBytes(9000, 5)),
                                            textEntry(QStringLiteral("T"), kText)}));
    const auto lan = [&](const EmulatorProcess& e) {
        return QStringList{QStringLiteral("module"), QStringLiteral("--lan"), e.addressPort()};
    };
    const QString written =
        onTerminal(lan(emu) + QStringList{QStringLiteral("write-project"), path("p.zvp")});
    EXPECT_TRUE(written.contains(QStringLiteral("100%"))) << written.toStdString();
    EXPECT_TRUE(startsLines(written, QStringLiteral("Записано программ: 2")))
        << written.toStdString();
    const QString image =
        onTerminal(lan(emu) + QStringList{QStringLiteral("read-image"), path("i.bin")});
    EXPECT_TRUE(startsLines(image, QStringLiteral("Образ считан"))) << image.toStdString();

    // The controller falls silent in the middle of the programs: the error after the bar.
    EmulatorProcess silent;
    ASSERT_TRUE(silent.start({QStringLiteral("--smp-image"), path("s.bin"),
                              QStringLiteral("--smp-status"), QStringLiteral("0x8C"),
                              QStringLiteral("--lan-silent-after"), QStringLiteral("40")},
                             QStringLiteral("127.0.0.8")));
    const QString failed = onTerminal(
        lan(silent) + QStringList{QStringLiteral("--timeout-factor"), QStringLiteral("1"),
                                  QStringLiteral("write-project"), path("p.zvp")});
    EXPECT_TRUE(failed.contains(u'%')) << failed.toStdString();
    EXPECT_TRUE(startsLines(failed, QStringLiteral("zelvane-cli: "))) << failed.toStdString();
}

// scan on a terminal: the search's progress is shown in place and cleared, each address that
// answers on a line of its own.
TEST(ModuleCliScanScreen, ProgressIsClearedForEachAddressFound) {
    EmulatorProcess controller;
    ASSERT_TRUE(controller.start({}, QStringLiteral("127.0.0.9")));
    const QString screen = onTerminal({QStringLiteral("scan"), QStringLiteral("127.0.0.8"),
                                       QStringLiteral("127.0.0.10"), QStringLiteral("--port"),
                                       QString::number(controller.port())});
    EXPECT_TRUE(screen.contains(QStringLiteral("Ход поиска: 127.0.0.8"))) << screen.toStdString();
    EXPECT_TRUE(screen.contains(QStringLiteral("\r\x1b[K127.0.0.9\r\n"))) << screen.toStdString();
    EXPECT_FALSE(screen.contains(QStringLiteral("127.0.0.8\r\n"))) << screen.toStdString();
    EXPECT_TRUE(screen.endsWith(QStringLiteral("\r\x1b[K"))) << screen.toStdString();
}
