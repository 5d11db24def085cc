#pragma once
// Runs zelvane-cli (its path comes from the build in ZLV_CLI) and captures what it prints.

#include "support/ChildProcess.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

// A fixture's folder of files for the command line: names starting with @ in the arguments of
// run() name files in it.
class CliFolder {
public:
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    void write(const char* name, const QByteArray& bytes) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray read(const char* name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList resolve(QStringList args) const {
        for (QString& a : args)
            if (a.startsWith(u'@')) a = path(a.mid(1).toUtf8().constData());
        return args;
    }
    CliResult run(const QStringList& args) const { return runCli(resolve(args)); }

    QTemporaryDir dir;
};
