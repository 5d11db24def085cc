// zelvane-cli scan: the network dialog's search, from the command line.

#include "cli/CliCommands.h"
#include "links/lan/NetSearch.h"

#include <unistd.h>

namespace zlv::cli {

namespace {

const QString kScanHelp = QStringLiteral(
    "использование: zelvane-cli scan ОТ ДО [--port N]\n"
    "  Опрашивает по очереди каждый адрес IPv4 от ОТ до ДО, как поиск в окне настройки\n"
    "  сети, и печатает в стандартный вывод только адреса, где отвечает устройство (также\n"
    "  когда его модуль занят), по одному в строке. Порт UDP 30000, если не задан. Каждый\n"
    "  адрес ждёт ответа столько, сколько задаёт протокол (как поиск в окне); множителя\n"
    "  времени у поиска нет. Ход поиска показывается в потоке ошибок, только на терминале\n"
    "  и не с --quiet.\n"
    "  Коды завершения: 0 - ответил хотя бы один адрес, 1 - не ответил ни один, 2 - неверные\n"
    "  аргументы.\n");

} // namespace

// Prints each responding address on stdout as soon as the step that found it ends. Progress goes
// only to a terminal's stderr, and the exit is 1 when no device answered.
int runScan(const QStringList& args) {
    if (wantsHelp(args)) {
        out() << kScanHelp;
        return kExitOk;
    }
    QStringList positional;
    uint16_t port = kLanPort;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--port")) {
            bool ok = false;
            // A missing value leaves ok false, so "--port" at the end gets the same usage error as
            // a bad number.
            const uint v = i + 1 < args.size() ? args[i + 1].toUInt(&ok) : 0;
            if (!ok || v == 0 || v > 65535)
                return usageError(QStringLiteral("--port: ожидается число от 1 до 65535"));
            port = static_cast<uint16_t>(v);
            ++i;
        } else if (args[i] == QStringLiteral("--timeout-factor")) {
            // The probe's wait is the protocol's own, as in the window's search; a factor that
            // changed nothing would only mislead.
            return usageError(QStringLiteral("--timeout-factor: у поиска нет множителя времени - "
                                             "каждый адрес ждёт ответа столько, сколько задаёт "
                                             "протокол"));
        } else if (args[i].startsWith(QStringLiteral("--"))) {
            return usageError(QStringLiteral("неизвестный параметр ") + args[i]);
        } else {
            positional << args[i];
        }
    }
    if (positional.size() != 2) return usageError(QStringLiteral("scan: нужны ОТ и ДО"));
    uint32_t from = 0, to = 0;
    // The first positional argument parses into from and the second into to. Either failing is a
    // usage error naming the text given.
    for (int k = 0; k < 2; ++k)
        if (!ParseIPv4(positional[k], k == 0 ? from : to))
            return usageError(
                QStringLiteral("«%1» - не адрес IPv4 (вида 192.168.0.10)").arg(positional[k]));

    TNetSearch search;
    // A range that Start refuses is a usage error (exit 2), since nothing has been probed yet.
    if (!search.Start(from, to, port))
        return usageError(QStringLiteral("Неверный диапазон поиска."));
    // The dialog's progress, redrawn in place: only for someone watching a terminal.
    const bool show = !quiet() && ::isatty(STDERR_FILENO) == 1;
    size_t shown = 0;
    // Each Step probes one address. Current() is shown before the step, so the line names the
    // address being waited on.
    do {
        if (show) {
            err() << QStringLiteral("\rХод поиска: %1\x1b[K")
                         .arg(QString::fromStdString(DottedIPv4(search.Current())));
            err().flush();
            setProgressLineOpen(true);
        }
        const bool more = search.Step();
        // When the step found an address, the progress line is cleared and marked closed first, so
        // the address line on stdout does not land after a half-drawn progress line on the same
        // terminal.
        if (shown < search.Found().size() && show) {
            // An address found replaces the progress line instead of following it.
            err() << QStringLiteral("\r\x1b[K");
            err().flush();
            setProgressLineOpen(false);
        }
        // shown counts the Found() entries already printed, so each address is printed exactly
        // once, in the order found.
        for (; shown < search.Found().size(); ++shown)
            out() << QString::fromStdString(search.Found()[shown]) << u'\n';
        // The flush lets a script reading the pipe see each address when it is found, not at exit.
        out().flush();
        if (!more) break;
    } while (true);
    if (show) {
        err() << QStringLiteral("\r\x1b[K");
        err().flush();
        setProgressLineOpen(false);
    }
    // An empty result ends through fail(), which the help ties to exit code 1.
    if (search.Found().empty())
        return fail(QStringLiteral("Ни одно устройство не ответило в диапазоне %1 - %2 (порт %3)")
                        .arg(positional[0], positional[1])
                        .arg(port));
    return kExitOk;
}

} // namespace zlv::cli
