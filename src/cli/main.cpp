// zelvane-cli: the system's jobs for scripts and for trying it without a window.

#include "cli/CliCommands.h"

#include <QCoreApplication>

#include <functional>
#include <map>

using namespace zlv::cli;

namespace {

struct Verb {
    std::function<int(const QStringList&)> run;
    const char16_t* summary;
};

const std::map<QString, Verb>& verbs() {
    static const std::map<QString, Verb> table = {
        {QStringLiteral("project"), {runProject, u"show or create project files (.zvp)"}},
        {QStringLiteral("convert"), {runConvert, u"convert program text to binary form and back"}},
        {QStringLiteral("frame"), {runFrame, u"apply a frame operation to a program text"}},
        {QStringLiteral("module"),
         {runModule,
          u"module commands on a networked controller's or the USB programmer's module"}},
        {QStringLiteral("scan"), {runScan, u"find networked controllers in an address range"}},
    };
    return table;
}

int usage(QTextStream& stream) {
    stream << QStringLiteral("usage: zelvane-cli VERB [ARGS...]\n\nverbs:\n");
    for (const auto& [name, verb] : verbs())
        stream << QStringLiteral("  %1  %2\n").arg(name, -10).arg(QString::fromUtf16(verb.summary));
    stream << QStringLiteral("\n'zelvane-cli VERB --help' describes a verb.\n");
    stream.flush();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        usage(err());
        return 2;
    }
    const QString verb = args.takeFirst();
    if (verb == QStringLiteral("--help") || verb == QStringLiteral("-h")) return usage(out());
    const auto it = verbs().find(verb);
    if (it == verbs().end())
        return fail(QStringLiteral("unknown verb '%1' (try --help)").arg(verb));
    const int status = it->second.run(args);
    out().flush();
    err().flush();
    return status;
}
