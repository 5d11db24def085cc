/*
 * Shared output and exit helpers for the command line. out() and err() wrap stdout and stderr in
 * static streams. note() sends informational text to a discarding buffer when quiet is set, to
 * stderr when stdout carries data, and to stdout otherwise. It first closes any open progress
 * line. fail() and usageError() print a "zelvane-cli: " message to stderr and return an exit code.
 */
#include "cli/CliCommands.h"

#include <cstdio>

namespace zlv::cli {

namespace {
bool g_quiet = false;
bool g_stdout_data = false;
bool g_progress_open = false;
} // namespace

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

QTextStream& note() {
    static QString discarded;
    static QTextStream nowhere(&discarded);
    if (g_quiet) {
        // Cleared on each quiet call, so discarded notes never pile up in the buffer.
        discarded.clear();
        return nowhere;
    }
    endProgressLine();
    return g_stdout_data ? err() : out();
}

void setQuiet(bool quiet) {
    g_quiet = quiet;
}
bool quiet() {
    return g_quiet;
}
void setStdoutCarriesData() {
    g_stdout_data = true;
}

void setProgressLineOpen(bool open) {
    g_progress_open = open;
}

void endProgressLine() {
    if (!g_progress_open) return;
    g_progress_open = false;
    err() << u'\n';
    err().flush();
}

int fail(const QString& message) {
    endProgressLine();
    // Pending stdout text is flushed before the error goes to stderr, so their order on a shared
    // terminal matches the order they were produced in.
    out().flush();
    err() << QStringLiteral("zelvane-cli: ") << message << Qt::endl;
    return kExitFailed;
}

int usageError(const QString& message) {
    // The message is printed exactly as fail() prints it; only the returned exit code differs.
    fail(message);
    return kExitUsage;
}

bool wantsHelp(const QStringList& args) {
    return args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"));
}

} // namespace zlv::cli
