#include "cli/CliCommands.h"

#include <cstdio>

namespace zlv::cli {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

int fail(const QString& message) {
    out().flush();
    err() << QStringLiteral("zelvane-cli: ") << message << Qt::endl;
    return 1;
}

bool wantsHelp(const QStringList& args) {
    return args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"));
}

} // namespace zlv::cli
