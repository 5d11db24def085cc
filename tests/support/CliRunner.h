#pragma once
// Runs zelvane-cli (its path comes from the build in ZLV_CLI) and captures what it prints.

#include "support/ChildProcess.h"

#include <QString>
#include <QStringList>

struct CliResult {
    int status = -1;
    QString out;
    QString err;
};

inline CliResult runCli(const QStringList& args, int timeout_ms = 60000) {
    zlv::test::ChildProcess p;
    CliResult r;
    if (!p.start(qEnvironmentVariable("ZLV_CLI"), args)) return r;
    if (!p.waitFor(timeout_ms)) {
        p.kill();
        return r;
    }
    r.status = p.exitStatus();
    r.out = QString::fromUtf8(p.allOutput());
    r.err = QString::fromUtf8(p.allErrors());
    return r;
}
