// zelvane-cli scan: the network dialog's search, from the command line.

#include "cli/CliCommands.h"
#include "links/lan/NetSearch.h"

namespace zlv::cli {

namespace {
int usage(const QString& message) {
    fail(message);
    return 2;
}
} // namespace

int runScan(const QStringList& args) {
    if (wantsHelp(args)) {
        out() << QStringLiteral(
            "usage: zelvane-cli scan FROM TO [--port N]\n"
            "  Probes each IPv4 address from FROM to TO in turn, as the network dialog's search\n"
            "  does, and prints the addresses whose controller answers (also when its module is\n"
            "  busy), one per line. Progress goes to stderr. Port 30000 unless given.\n");
        return 0;
    }
    QStringList positional;
    uint16_t port = kLanPort;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--port")) {
            bool ok = false;
            const uint v = i + 1 < args.size() ? args[i + 1].toUInt(&ok) : 0;
            if (!ok || v == 0 || v > 65535)
                return usage(QStringLiteral("--port: 1 to 65535 is expected"));
            port = static_cast<uint16_t>(v);
            ++i;
        } else if (args[i].startsWith(QStringLiteral("--"))) {
            return usage(QStringLiteral("unknown option ") + args[i]);
        } else {
            positional << args[i];
        }
    }
    if (positional.size() != 2) return usage(QStringLiteral("scan needs FROM and TO"));
    uint32_t from = 0, to = 0;
    for (int k = 0; k < 2; ++k)
        if (!ParseIPv4(positional[k], k == 0 ? from : to))
            return usage(QStringLiteral("'%1' is not a dotted IPv4 address").arg(positional[k]));

    TNetSearch search;
    if (!search.Start(from, to, port)) return usage(QStringLiteral("Неверный диапазон поиска."));
    size_t shown = 0;
    do {
        err() << QStringLiteral("probing %1\n")
                     .arg(QString::fromStdString(DottedIPv4(search.Current())));
        err().flush();
        const bool more = search.Step();
        for (; shown < search.Found().size(); ++shown)
            out() << QString::fromStdString(search.Found()[shown]) << u'\n';
        out().flush();
        if (!more) break;
    } while (true);
    return 0;
}

} // namespace zlv::cli
