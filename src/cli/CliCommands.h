#pragma once
// The verbs of zelvane-cli. Each takes the arguments after its verb and returns the exit status.

#include <QStringList>
#include <QTextStream>

namespace zlv::cli {

int runProject(const QStringList& args);
int runConvert(const QStringList& args);
int runFrame(const QStringList& args);
int runModule(const QStringList& args);
int runScan(const QStringList& args);

// Shared output helpers: one-line errors go to stderr.
QTextStream& out();
QTextStream& err();
int fail(const QString& message);
bool wantsHelp(const QStringList& args);

} // namespace zlv::cli
