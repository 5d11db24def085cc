// Told to end by a signal, the window closes through its own path without asking anything:
// settings written, device closed, unsaved work kept in the recovery file.

#include "GuiTestSupport.h"

#include "app/core/RecoveryFile.h"
#include "support/ChildProcess.h"
#include "support/TestProjects.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>

using namespace zlv;
using namespace zlv::test;

namespace {

class ShutdownTest : public MainWindowTest {
protected:
    std::unique_ptr<TZLV_main_form> openWindowKeepingRecoveryIn(const QString& folder) {
        auto dialogs = std::make_unique<TScriptedDialogs>();
        script = dialogs.get();
        auto w = std::make_unique<TZLV_main_form>(
            TZLV_main_form::TEnvironment{iniPath(), logPath(), std::move(dialogs), folder});
        w->show();
        return w;
    }
};

TEST_F(ShutdownTest, UnsavedProjectGoesToTheRecoveryFileWithoutQuestions) {
    const QString folder = dir.filePath(QStringLiteral(u"data"));
    auto w = openWindowKeepingRecoveryIn(folder);
    w->project_changed = true;
    w->project_name = dir.filePath(QStringLiteral(u"Детали.zvp"));
    w->processor_type = 1;

    w->CloseWithoutQuestions();

    EXPECT_TRUE(script->shown.empty()) << "a signal must not wait for an answer";
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->MemDevice);
    EXPECT_TRUE(QFileInfo::exists(iniPath())) << "settings not written";
    TRecoveryInfo info;
    ASSERT_TRUE(FindRecoveryProject(info, folder));
    EXPECT_EQ(info.original_name, w->project_name);
    TDeviceCatalog catalog;
    TProjectHeader header;
    EXPECT_TRUE(OpenProject(info.path, catalog, header).ok);
    EXPECT_EQ(header.processor_type, 1);
}

TEST_F(ShutdownTest, SavedProjectLeavesNoRecoveryFile) {
    const QString folder = dir.filePath(QStringLiteral(u"data"));
    auto w = openWindowKeepingRecoveryIn(folder);
    w->CloseWithoutQuestions();
    TRecoveryInfo info;
    EXPECT_FALSE(FindRecoveryProject(info, folder));
    EXPECT_TRUE(QFileInfo::exists(iniPath()));
}

// The next start offers what a signal kept; taken, it is the open project, still unsaved and under
// its own name; either way the offer is made once.
TEST_F(ShutdownTest, NextStartOffersTheRecoveredProject) {
    for (const bool take : {true, false}) {
        SCOPED_TRACE(take ? "taken" : "declined");
        const QString folder = dir.filePath(take ? QStringLiteral(u"a") : QStringLiteral(u"b"));
        const QString name = dir.filePath(QStringLiteral(u"Детали.zvp"));
        TDeviceCatalog kept;
        kept.SetMaxProgNum(100);
        TDevCatalogEntry e = binaryEntry(QStringLiteral(u"ВАЛ"), "\x01\x02\x03");
        e.prog_num = 7;
        ASSERT_TRUE(kept.AddCatalogEntry(e));
        ASSERT_TRUE(SaveRecoveryProject(&kept, TProjectHeader{}, name, folder).ok);

        auto w = openWindowKeepingRecoveryIn(folder);
        script->answers.push_back(take ? QMessageBox::Yes : QMessageBox::No);
        w->Timer1Timer(); // the first tick makes the device object, then offers
        ASSERT_FALSE(script->shown.empty());
        EXPECT_TRUE(script->shown.front().text.contains(QStringLiteral(u"Восстановить")));
        ASSERT_NE(w->catalog(), nullptr);
        if (take) {
            ASSERT_EQ(w->catalog()->CatalogCount(), 1);
            EXPECT_EQ(*w->catalog()->Catalog(0).p_buffer, QByteArray("\x01\x02\x03", 3));
            EXPECT_EQ(w->project_name, name);
            EXPECT_TRUE(w->project_changed);
        } else {
            EXPECT_EQ(w->catalog()->CatalogCount(), 0);
            EXPECT_FALSE(w->project_changed);
        }
        TRecoveryInfo info;
        EXPECT_FALSE(FindRecoveryProject(info, folder)) << "offered twice";
        w->project_changed = false;
    }
}

// The real program, ended by each signal: it exits normally and has written its settings.
TEST_F(ShutdownTest, RealProgramEndsCleanlyOnEachSignal) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), data = qgetenv("XDG_DATA_HOME");
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        QTemporaryDir folder;
        // A copy of the program in a folder of its own: it keeps its settings beside itself.
        const QString program = folder.filePath(QStringLiteral(u"Zelvane"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZLV_PROGRAM), program));
        qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral(u"data")).toLocal8Bit());
        ChildProcess p;
        ASSERT_TRUE(p.start(program, {}));
        // The lock appears once the program has taken its place; its signal watcher came first.
        const QString lock = folder.filePath(QStringLiteral(u"zlv_manager_mutex.lock"));
        for (int i = 0; i < 500 && !QFileInfo::exists(lock) && p.running(); ++i)
            QThread::msleep(20);
        ASSERT_TRUE(QFileInfo::exists(lock)) << QString::fromUtf8(p.allErrors()).toStdString();
        ::kill(p.pid(), signo);
        ASSERT_TRUE(p.waitFor(20000)) << "signal " << signo << " did not end the program";
        EXPECT_EQ(p.exitStatus(), 0) << "signal " << signo;
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral(u"Zelvane.ini"))))
            << "signal " << signo;
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("XDG_DATA_HOME", data);
}

} // namespace
