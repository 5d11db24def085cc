// The installed tree: `cmake --install` of this build into a temporary prefix holds every program,
// the driver library, the desktop integration and the manual pages; the installed programs start
// from there, and the desktop, AppStream and MIME tools accept our files.

#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zlv::test;

namespace {

// status stays -1 when the program could not be started or did not end in time, so such a run
// fails any test that expects exit status 0.
struct Outcome {
    int status = -1;
    QString out;
};

// Starts the program and waits up to ms milliseconds, one minute by default. On success it returns
// the exit status and the standard output followed by the standard error as one string. A failed
// start or a time-out returns the default Outcome, with empty output.
Outcome run(const QString& program, const QStringList& args, int ms = 60000) {
    ChildProcess p;
    Outcome r;
    if (!p.start(program, args) || !p.waitFor(ms)) return r;
    r.status = p.exitStatus();
    r.out = QString::fromUtf8(p.allOutput() + p.allErrors());
    return r;
}

class InstallTree : public ::testing::Test {
protected:
    // Installs once for the whole suite into a fresh temporary directory. A failed install is only
    // recorded here, so each test then fails in SetUp and prints cmake's log instead of working on
    // a missing tree.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        const Outcome r = run(QStringLiteral(ZLV_CMAKE),
                          {QStringLiteral("--install"), QStringLiteral(ZLV_BUILD_DIR),
                           QStringLiteral("--prefix"), dir_->path()});
        installed_ = r.status == 0;
        log_ = r.out;
    }
    // Deleting the QTemporaryDir removes the installed tree with it. at() must not be called after
    // this.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Every test stops at once when the install failed, with cmake's combined output as the
    // message.
    void SetUp() override { ASSERT_TRUE(installed_) << log_.toStdString(); }
    // Turns a path relative to the install prefix into a full path inside the temporary directory.
    static QString at(const char* relative) {
        return dir_->filePath(QString::fromUtf8(relative));
    }

    // Shared by all tests of the suite. Set up once in SetUpTestSuite and owned by the suite until
    // TearDownTestSuite.
    static inline QTemporaryDir* dir_ = nullptr;
    static inline bool installed_ = false;
    static inline QString log_;
};

TEST_F(InstallTree, HoldsEveryFile) {
    for (const char* file : {"bin/zelvane-cli", "bin/zelvane-emulator", "lib/zelvane/Zelvane",
                             "lib/zelvane/updater", "lib/zelvane/libusb_dll.so",
                             "share/applications/org.zelvane.Zelvane.desktop",
                             "share/icons/hicolor/scalable/apps/org.zelvane.Zelvane.svg",
                             "share/mime/packages/zelvane.xml",
                             "share/metainfo/org.zelvane.Zelvane.metainfo.xml",
                             "share/man/man1/zelvane-cli.1", "share/man/man1/zelvane-emulator.1"})
        EXPECT_TRUE(QFileInfo::exists(at(file))) << file;
    // Zelvane starts updater from its own folder: the link on the PATH must lead to that folder.
    const QFileInfo link(at("bin/zelvane"));
    // The link must be a symbolic link whose resolved target is the installed binary itself, not a
    // copy of it.
    ASSERT_TRUE(link.isSymLink());
    EXPECT_EQ(link.canonicalFilePath(), QFileInfo(at("lib/zelvane/Zelvane")).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(at("lib/zelvane/updater")).isExecutable());
}

// Without LD_LIBRARY_PATH, a program starts only if its installed files find the driver library on
// their own.
TEST_F(InstallTree, ProgramsFindTheDriverLibraryWhereInstalled) {
    // The build tree's library must not be what makes them start.
    qunsetenv("LD_LIBRARY_PATH");
    const Outcome cli = run(at("bin/zelvane-cli"), {QStringLiteral("--help")});
    EXPECT_EQ(cli.status, 0) << cli.out.toStdString();
    EXPECT_TRUE(cli.out.contains(QStringLiteral("module"))) << cli.out.toStdString();
    const Outcome emu = run(at("bin/zelvane-emulator"), {QStringLiteral("--help")});
    EXPECT_EQ(emu.status, 0) << emu.out.toStdString();
    // These two are not run here. Instead, ldd prints "not found" for each dependency the loader
    // cannot resolve, so none may appear.
    for (const char* program : {"lib/zelvane/Zelvane", "lib/zelvane/updater"}) {
        const Outcome ldd = run(QStringLiteral("/usr/bin/ldd"), {at(program)});
        EXPECT_EQ(ldd.status, 0) << program;
        EXPECT_FALSE(ldd.out.contains(QStringLiteral("not found"))) << ldd.out.toStdString();
    }
}

// Each validator exits nonzero when it rejects the file, and its output is shown on failure.
TEST_F(InstallTree, DesktopToolsAcceptOurFiles) {
    const Outcome desktop = run(QStringLiteral("/usr/bin/desktop-file-validate"),
                            {at("share/applications/org.zelvane.Zelvane.desktop")});
    EXPECT_EQ(desktop.status, 0) << desktop.out.toStdString();
    const Outcome appstream = run(QStringLiteral("/usr/bin/appstreamcli"),
                              {QStringLiteral("validate"), QStringLiteral("--no-net"),
                               at("share/metainfo/org.zelvane.Zelvane.metainfo.xml")});
    EXPECT_EQ(appstream.status, 0) << appstream.out.toStdString();

    // The MIME database built from our package file maps *.zvp to the project type.
    const Outcome mime = run(QStringLiteral("/usr/bin/update-mime-database"), {at("share/mime")});
    ASSERT_EQ(mime.status, 0) << mime.out.toStdString();
    // update-mime-database writes globs2 into the directory it was given. Each line there holds
    // weight:type:pattern, so the substring checks both the type and the pattern.
    QFile globs(at("share/mime/globs2"));
    ASSERT_TRUE(globs.open(QIODevice::ReadOnly));
    EXPECT_TRUE(globs.readAll().contains("application/x-zelvane-project:*.zvp"));
}

// The command-line page must have its title header and one section per verb. For the emulator
// page, groff with -z discards its output and -ww turns on all warnings, so any text at all in the
// combined output is a warning.
TEST_F(InstallTree, ManualPagesDescribeEveryVerb) {
    QFile page(at("share/man/man1/zelvane-cli.1"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray text = page.readAll();
    EXPECT_TRUE(text.contains("\n.TH ZELVANE-CLI 1"));
    for (const char* verb : {"CONVERT", "FRAME", "MODULE", "PROJECT", "SCAN"})
        EXPECT_TRUE(text.contains(QByteArray(".SH \"ZELVANE-CLI ") + verb)) << verb;
    const Outcome man = run(QStringLiteral("/usr/bin/groff"),
                        {QStringLiteral("-k"), QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
                         QStringLiteral("-z"), at("share/man/man1/zelvane-emulator.1")});
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.out, QString()) << man.out.toStdString(); // no warnings
}

} // namespace
