#pragma once
// The verbs of zelvane-cli and what they share: the exit statuses, the output streams and the
// one-line error. Each verb takes the arguments after its name and returns the exit status.

#include <QStringList>
#include <QTextStream>

namespace zlv::cli {

// The exit statuses, the same for every verb.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;        // the job was tried and failed
constexpr int kExitUsage = 2;         // wrong arguments: nothing was tried
constexpr int kExitDiffers = 3;       // verifying: the module does not hold exactly the project
constexpr int kExitInterrupted = 130; // Ctrl+C or SIGTERM

int runProject(const QStringList& args);
int runConvert(const QStringList& args);
int runFrame(const QStringList& args);
int runModule(const QStringList& args);
int runScan(const QStringList& args);

// Standard output and standard error.
QTextStream& out();
QTextStream& err();
// Where the outcome lines ("Записано программ: 3") go: standard output, or standard error while
// standard output carries a file's content ("-"); nowhere with --quiet.
QTextStream& note();

// A one-line error on stderr ("zelvane-cli: ..."); returns kExitFailed.
int fail(const QString& message);
// The same for wrong arguments; returns kExitUsage.
int usageError(const QString& message);
bool wantsHelp(const QStringList& args);

// --quiet: no progress and no outcome lines; errors and asked-for data are still printed.
void setQuiet(bool quiet);
bool quiet();
// Standard output is taken by a file's content: outcome lines go to stderr instead.
void setStdoutCarriesData();

// A progress line on a terminal is left without its line end; whoever prints next ends it first
// so that nothing is glued to the bar.
void setProgressLineOpen(bool open);
void endProgressLine();

} // namespace zlv::cli
