// One copy per user: a second start raises the first copy's window and ends silently; a lock
// left by a copy that died does not keep the program from starting.

#include "GuiTestSupport.h"

#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>
#include <sys/stat.h>

using namespace zlv;
using namespace zlv::test;
using namespace Qt::StringLiterals;

namespace {

// Starts the real program with its private folder set to folder.
void startProgram(QProcess& p, const QString& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_RUNTIME_DIR"_s, folder);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    p.setProcessEnvironment(env);
    // The copy dies with the test, also when the test crashes.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p.start(QStringLiteral(ZLV_PROGRAM), {});
}

// Runs this process's event loop (the first copy answers there) until p ends.
bool pumpUntilFinished(QProcess& p, int ms) {
    const QDeadlineTimer deadline(ms);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.waitForFinished(20);
    }
    return p.state() == QProcess::NotRunning;
}

using SingleInstanceTest = MainWindowTest;

TEST_F(SingleInstanceTest, SecondStartRaisesTheFirstWindowAndExitsSilently) {
    QTemporaryDir folder;
    TSingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    auto w = openWindow();
    QObject::connect(&first, &TSingleInstance::raiseRequested, w.get(),
                     &TZLV_main_form::BringToFront);
    w->showMinimized();
    ASSERT_TRUE(w->isMinimized());

    QProcess second;
    startProgram(second, folder.path());
    ASSERT_TRUE(pumpUntilFinished(second, 20000)) << "the second copy kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(second.readAllStandardError(), QByteArray());
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(SingleInstanceTest, TheLockIsHeldUntilTheFirstCopyEnds) {
    QTemporaryDir folder;
    auto first = std::make_unique<TSingleInstance>(folder.path());
    ASSERT_TRUE(first->claim());
    TSingleInstance second(folder.path());
    EXPECT_FALSE(second.claim());
    first.reset();
    TSingleInstance third(folder.path());
    EXPECT_TRUE(third.claim());
}

TEST_F(SingleInstanceTest, ALockLeftByACrashedCopyIsTakenOver) {
    QTemporaryDir folder;
    QProcess crashed;
    startProgram(crashed, folder.path());
    ASSERT_TRUE(crashed.waitForStarted());
    const QString socket = folder.filePath(u"zlv_manager_mutex"_s);
    const QDeadlineTimer deadline(20000);
    while (!QFile::exists(socket) && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(socket)) << "the program did not claim its lock";
    crashed.kill(); // no clean-up: the lock file and the socket stay behind
    ASSERT_TRUE(crashed.waitForFinished());
    ASSERT_TRUE(QFile::exists(folder.filePath(u"zlv_manager_mutex.lock"_s)));

    TSingleInstance next(folder.path());
    EXPECT_TRUE(next.claim());
    // It listens again where the old socket was, so a later copy can reach it.
    QProcess later;
    startProgram(later, folder.path());
    int raised = 0;
    QObject::connect(&next, &TSingleInstance::raiseRequested, [&] { ++raised; });
    ASSERT_TRUE(pumpUntilFinished(later, 20000));
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(raised, 1);
}

// A folder others may write into could hold a planted lock or socket; the program then runs
// without the guard rather than trusting it, and leaves nothing there.
TEST_F(SingleInstanceTest, AFolderOpenToOthersIsNotTrusted) {
    QTemporaryDir folder;
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    TSingleInstance a(folder.path());
    EXPECT_TRUE(a.claim());
    TSingleInstance b(folder.path());
    EXPECT_TRUE(b.claim());
    EXPECT_FALSE(QFile::exists(a.lockPath()));
}

} // namespace
