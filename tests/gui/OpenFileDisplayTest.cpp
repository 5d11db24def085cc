// The real program on a private virtual X display, as a file manager starts it: "Zelvane FILE"
// shows FILE open in its window, and a later "Zelvane OTHER" hands OTHER to that window and
// ends. What is open is read from the window's title (xdotool), which names the project file.
// The display and both copies die with the test (parent-death signal).

#include "support/ChildProcess.h"
#include "support/PrivateDisplay.h"
#include "support/ScopedEnvironment.h"
#include "support/TestProjects.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zlv;
using namespace zlv::test;

namespace {

constexpr int kWindowWaitMs = PrivateDisplay::kWaitMs;

class OpenFileDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString missing = display_.missingTools(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(home_.isValid());
    }

    // A project file of one program.
    static void writeProject(const QString& path) {
        EXPECT_TRUE(saveProject(path, {binaryEntry(QStringLiteral(u"ВАЛ"), "\x01\x02\x03")}));
    }

    // Starts program with args from the working folder cwd.
    static bool startIn(ChildProcess& p, const QString& cwd, const QString& program,
                        const QStringList& args) {
        const QString here = QDir::currentPath();
        if (!QDir::setCurrent(cwd)) return false;
        const bool started = p.start(program, args);
        QDir::setCurrent(here);
        return started;
    }

    // Whether a visible window whose title ends with title_end appears in time.
    bool windowAppears(const QString& title_end) const {
        return !display_.waitWindow(QRegularExpression::escape(title_end) + u'$').isEmpty();
    }

    PrivateDisplay display_;
    QTemporaryDir home_; // the program, the user's folders and the project files
};

TEST_F(OpenFileDisplay, FileGivenAtStartAndByALaterStartOpensInTheOneWindow) {
    // The program in a folder of its own keeps its settings beside itself.
    const QString program = home_.filePath(QStringLiteral("Zelvane"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZLV_PROGRAM), program));
    const QString runtime = home_.filePath(QStringLiteral("run"));
    const QString first_folder = home_.filePath(QStringLiteral("first"));
    const QString later_folder = home_.filePath(QStringLiteral("later"));
    for (const QString& d : {runtime, first_folder, later_folder})
        ASSERT_TRUE(QDir().mkpath(d));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner));
    writeProject(home_.filePath(QStringLiteral("detal.zvp")));
    writeProject(later_folder + QStringLiteral("/other.zvp"));

    QString error;
    ASSERT_TRUE(display_.start(error)) << error.toStdString();
    std::map<QByteArray, QByteArray> variables = display_.environment(home_.path(), runtime);
    variables["ZLV_USB_SOCKET"] = home_.filePath(QStringLiteral("no-programmer.sock")).toUtf8();
    const ScopedEnvironment env(variables);

    // Each name is relative to the folder its own start came from.
    ChildProcess first;
    ASSERT_TRUE(startIn(first, first_folder, program, {QStringLiteral("../detal.zvp")}));
    EXPECT_TRUE(windowAppears(QStringLiteral("first/../detal.zvp")))
        << first.allErrors().toStdString();

    ChildProcess later;
    ASSERT_TRUE(startIn(later, later_folder, program, {QStringLiteral("other.zvp")}));
    ASSERT_TRUE(later.waitFor(kWindowWaitMs)) << "the later start kept running";
    EXPECT_EQ(later.exitStatus(), 0) << later.allErrors().toStdString();
    EXPECT_TRUE(windowAppears(QStringLiteral("later/other.zvp")))
        << first.allErrors().toStdString();
    EXPECT_TRUE(first.running()) << "the first copy is the one that shows it";

    EXPECT_TRUE(first.terminate(kWindowWaitMs)) << first.allErrors().toStdString();
}

} // namespace
