#pragma once
// What the command-line module tests share: projects made in code (TestProjects.h), image files,
// and running zelvane-cli against an emulator.

#include "support/CliRunner.h"
#include "support/EmulatorProcess.h"
#include "support/LoopbackPeer.h"
#include "support/RandomBytes.h"
#include "support/TestProjects.h"
#include "usb_dll/UsbWire.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zlv::test {

// zelvane-cli module --lan ADDR:PORT [--wmp] ARGS...
inline CliResult module(const EmulatorProcess& emu, bool wmp, const QStringList& args) {
    QStringList all{QStringLiteral("module"), QStringLiteral("--lan"), emu.addressPort()};
    if (wmp) all << QStringLiteral("--wmp");
    return runCli(all + args);
}

// The controller of most tests: a small removable module (512 pages of 264 bytes) and a built-in
// one of the same size, each in an image file.
class ModuleCli : public ::testing::Test {
protected:
    void SetUp() override {
        smp = dir.filePath(QStringLiteral("smp.bin"));
        wmp = dir.filePath(QStringLiteral("wmp.bin"));
        ASSERT_TRUE(start());
    }
    bool start(const QStringList& extra = {}) {
        return emu.start(QStringList{QStringLiteral("--smp-image"), smp,
                                     QStringLiteral("--smp-status"), QStringLiteral("0x8C"),
                                     QStringLiteral("--wmp-image"), wmp,
                                     QStringLiteral("--wmp-status"), QStringLiteral("0x8C")} +
                         extra);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    QString smp, wmp;
    EmulatorProcess emu;
};

// The emulator's programmer on a socket of the test's own, which zelvane-cli finds through the
// environment; started by the test, with or without a module.
class ModuleCliUsb : public ::testing::Test {
protected:
    void SetUp() override {
        socket = dir.filePath(QStringLiteral("usb.sock"));
        // zelvane-cli inherits the variable and finds the programmer through it.
        qputenv(usbwire::kSocketEnv, socket.toLocal8Bit());
    }
    bool start(const QStringList& extra) {
        return emu.launch(QStringList{QStringLiteral("--usb-socket"), socket} + extra)
            .startsWith(QStringLiteral("usb listening"));
    }
    bool startWithModule() {
        return start({QStringLiteral("--usb-module-image"), path("m.bin"),
                      QStringLiteral("--usb-module-status"), QStringLiteral("0x8C")});
    }
    CliResult usb(const QStringList& args) {
        return runCli(QStringList{QStringLiteral("module"), QStringLiteral("--usb")} + args);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    QString socket;
    EmulatorProcess emu;
};

} // namespace zlv::test
