// The whole hand-over with the real programs: Zelvane, started from a working folder of its own,
// meets a programmer whose firmware must be renewed, the operator confirms the update dialog, the
// updater beside Zelvane starts and flashes the programmer once "Обновить" is pressed, and the
// command-line tool then finds the new firmware.
//
// Both windows need an operator's key press, and they are separate programs: they run on a
// private virtual X display and the keys are typed there (xdotool), as an operator would.
// Every program started here dies with the test: the emulator, the display and Zelvane through
// their parent-death signal; the updater, which Zelvane starts detached, is adopted by this test
// (child subreaper) and, should the test die first, loses its display and ends with it.

#include "support/ChildProcess.h"
#include "support/CliRunner.h"
#include "support/EmulatorProcess.h"
#include "support/PrivateDisplay.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zlv::test;

namespace {

constexpr int kWindowWaitMs = PrivateDisplay::kWaitMs;
constexpr int kExitWaitMs = 30000; // a program closing after its work

// Processes whose parent is this test, read from /proc: the programs of that file it adopted,
// and with ended, those of that name that have ended and wait to be reaped.
std::vector<pid_t> adoptedChildren(const std::string& exe, bool ended = false) {
    const std::string name = exe.substr(exe.rfind('/') + 1).substr(0, 15); // as the kernel keeps it
    std::vector<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& e : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(e.toInt(&numeric));
        if (!numeric) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: comm may hold spaces, so read after its closing bracket.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        if (ppid != ::getpid()) continue;
        const auto open = line.find('(');
        if (open == std::string::npos || line.substr(open + 1, close - open - 1) != name) continue;
        const QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        // One that has ended shows no file any more: only its name is left to go by.
        if (target == QString::fromStdString(exe) || (ended && state == 'Z' && target.isEmpty()))
            found.push_back(pid);
    }
    return found;
}

class UpdateHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString missing = display_.missingTools(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        // Orphans of our descendants come to this test, so the updater can be waited for.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        for (QTemporaryDir* d : {&install_, &work_, &home_})
            ASSERT_TRUE(d->isValid());
    }

    void TearDown() override {
        // Whatever went wrong above, no updater outlives the test.
        for (pid_t pid : adoptedChildren(updaterPath().toStdString(), true)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    QString updaterPath() const { return install_.filePath(QStringLiteral("updater")); }

    // Waits for the updater Zelvane started; 0 when none came.
    pid_t waitUpdaterStarted() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            const std::vector<pid_t> found = adoptedChildren(updaterPath().toStdString());
            if (!found.empty()) return found.front();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    // Waits for an adopted program to end; its exit status, or -1 (still running, killed, or
    // ended by a signal).
    static int waitExited(pid_t pid, int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            int st = 0;
            const pid_t r = ::waitpid(pid, &st, WNOHANG);
            if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            if (r < 0) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < until);
        return -1;
    }

    PrivateDisplay display_;
    QTemporaryDir install_; // Zelvane and the updater, as installed side by side
    QTemporaryDir work_;    // the folder Zelvane is started from
    QTemporaryDir home_;    // the user's folders: settings, data, runtime, socket
};

TEST_F(UpdateHandOver, ZelvaneHandsTheProgrammerToItsUpdaterWhichFlashesTheNewFirmware) {
    // The programs as installed: side by side in a folder of their own, which also keeps
    // Zelvane's settings away from the build's.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(ZLV_PROGRAM), install_.filePath(QStringLiteral("Zelvane"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZLV_UPDATER), updaterPath()));
    // A program of the same name in the working folder must never be the one that runs.
    const QString decoy_mark = home_.filePath(QStringLiteral("decoy-ran"));
    {
        QFile decoy(work_.filePath(QStringLiteral("updater")));
        ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
        decoy.write("#!/bin/sh\ntouch '" + decoy_mark.toUtf8() + "'\n");
        decoy.close();
        ASSERT_TRUE(decoy.setPermissions(decoy.permissions() | QFileDevice::ExeOwner));
    }
    const QString runtime = home_.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner));

    const QString socket = home_.filePath(QStringLiteral("usb.sock"));
    const QString image = QStringLiteral(ZLV_FIRMWARE_DIR "/Update");
    EmulatorProcess emu;
    ASSERT_TRUE(emu.launch({QStringLiteral("--usb-socket"), socket,
                            QStringLiteral("--usb-firmware-version"), QStringLiteral("210"),
                            QStringLiteral("--usb-update-version"), QStringLiteral("216"),
                            QStringLiteral("--usb-expect-image"), image,
                            QStringLiteral("--usb-module-image"),
                            home_.filePath(QStringLiteral("module.bin"))})
                    .startsWith(QStringLiteral("usb listening")))
        << emu.error().toStdString();

    QString error;
    ASSERT_TRUE(display_.start(error)) << error.toStdString();
    std::map<QByteArray, QByteArray> variables = display_.environment(home_.path(), runtime);
    variables["ZLV_USB_SOCKET"] = socket.toUtf8();
    const ScopedEnvironment env(variables);

    ChildProcess zelvane;
    zelvane.setWorkingFolder(work_.path());
    ASSERT_TRUE(zelvane.start(install_.filePath(QStringLiteral("Zelvane")), {}));

    // The status tick finds firmware 210 and shows the update dialog; Enter is its "OK".
    const QString dialog = display_.waitWindow(QStringLiteral(u"^Обновление ПО программатора$"));
    ASSERT_FALSE(dialog.isEmpty()) << zelvane.allErrors().toStdString();
    ASSERT_TRUE(display_.pressKeys(dialog, {QStringLiteral("Return")}));
    ASSERT_TRUE(zelvane.waitFor(kExitWaitMs)) << "Zelvane closes once the dialog is closed";
    EXPECT_EQ(zelvane.exitStatus(), 0) << zelvane.allErrors().toStdString();

    // Zelvane started it before it closed.
    const pid_t updater = waitUpdaterStarted();
    EXPECT_FALSE(QFile::exists(decoy_mark)) << "nothing ran from the working folder";
    ASSERT_NE(updater, 0) << "the updater beside Zelvane was started";

    // "Обновить" is enabled by the updater's first tick that finds the programmer: Tab gives it
    // the focus, Space presses it. A press that came too early is repeated; a second press that
    // lands only restarts the loader's reception, which the transfer starts anew anyway.
    const QString window = display_.waitWindow(QStringLiteral(u"^v 2\\.11\\.0\\.0$"));
    ASSERT_FALSE(window.isEmpty());
    int status = -1;
    for (int attempt = 0; attempt < 5 && status < 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (!display_.pressKeys(window, {QStringLiteral("Tab"), QStringLiteral("space")})) break;
        status = waitExited(updater, 5000);
    }
    if (status < 0) status = waitExited(updater, kExitWaitMs);
    EXPECT_EQ(status, 0) << "the updater closes by itself after the transfer";

    const CliResult info =
        runCli({QStringLiteral("module"), QStringLiteral("--usb"), QStringLiteral("info")});
    EXPECT_EQ(info.status, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.startsWith(QStringLiteral(u"Программатор. v 2.1.6\n")))
        << info.out.toStdString();
    EXPECT_FALSE(info.out.contains(QStringLiteral(u"Необходимо обновление")));

    EXPECT_EQ(QDir(work_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("updater")})
        << "Zelvane keeps its files beside itself, not in the working folder";
    EXPECT_TRUE(QFile::exists(install_.filePath(QStringLiteral("Zelvane.ini"))));
    EXPECT_TRUE(emu.stop());
}

} // namespace
