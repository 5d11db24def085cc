#pragma once
// Runs zelvane-cli (its path comes from the build) and captures what it prints.

#include <QProcess>
#include <QString>
#include <QStringList>

struct CliResult {
    int status = -1;
    QString out;
    QString err;
};

inline CliResult runCli(const QStringList& args) {
    QProcess p;
    p.start(qEnvironmentVariable("ZLV_CLI"), args);
    CliResult r;
    if (!p.waitForFinished(60000)) return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
