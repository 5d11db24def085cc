// One copy per user: a second start raises the first copy's window and ends silently; a lock
// left by a copy that died does not keep the program from starting.

#include "GuiTestSupport.h"

#include "app/SingleInstance.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

using namespace zlv;
using namespace zlv::test;
using namespace Qt::StringLiterals;

namespace {

// Starts the real program with its private folder set to folder; it dies with the test.
bool startProgram(ChildProcess& p, const QString& folder) {
    const ScopedEnvironment env(
        {{"XDG_RUNTIME_DIR", QFile::encodeName(folder)}, {"QT_QPA_PLATFORM", "offscreen"}});
    return p.start(QStringLiteral(ZLV_PROGRAM), {});
}

// Runs this process's event loop (the first copy answers there) until p ends.
bool pumpUntilFinished(ChildProcess& p, int ms) {
    const QDeadlineTimer deadline(ms);
    while (p.running() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return p.waitFor(1000);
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

    ChildProcess second;
    ASSERT_TRUE(startProgram(second, folder.path()));
    ASSERT_TRUE(pumpUntilFinished(second, 20000)) << "the second copy kept running";
    EXPECT_EQ(second.exitStatus(), 0);
    EXPECT_EQ(second.allOutput(), QByteArray());
    EXPECT_EQ(second.allErrors(), QByteArray());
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
    ChildProcess crashed;
    ASSERT_TRUE(startProgram(crashed, folder.path()));
    const QString socket = folder.filePath(u"zlv_manager_mutex"_s);
    const QDeadlineTimer deadline(20000);
    while (!QFile::exists(socket) && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(socket)) << "the program did not claim its lock";
    crashed.kill(); // no clean-up: the lock file and the socket stay behind
    ASSERT_TRUE(QFile::exists(folder.filePath(u"zlv_manager_mutex.lock"_s)));

    TSingleInstance next(folder.path());
    EXPECT_TRUE(next.claim());
    // It listens again where the old socket was, so a later copy can reach it.
    ChildProcess later;
    ASSERT_TRUE(startProgram(later, folder.path()));
    int raised = 0;
    QObject::connect(&next, &TSingleInstance::raiseRequested, [&] { ++raised; });
    ASSERT_TRUE(pumpUntilFinished(later, 20000));
    EXPECT_EQ(later.exitStatus(), 0);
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
