// A project file named on the command line, or handed over by a later start of the program,
// opens in the window through its usual steps and questions, and only when the window is free;
// a later start never lets the file vanish unnoticed.

#include "GuiTestSupport.h"

#include "app/ProgressForm.h"
#include "app/SingleInstance.h"
#include "app/core/AppVersion.h"
#include "app/core/ProjectFile.h"
#include "app/core/RecoveryFile.h"
#include "device/DeviceCatalog.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <sys/stat.h>

using namespace zlv;
using namespace zlv::test;

namespace {

const QString kUnsavedQuestion = QStringLiteral(u"Текущий проект не сохранен. Продолжить?");

// Runs the event loop until done() or ms passed; the result of done() at the end.
bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class OpenRequestTest : public MainWindowTest {
protected:
    // The window as main() makes it, not yet shown; recovery files in a folder of the test's.
    std::unique_ptr<TZLV_main_form> makeWindow() {
        auto dialogs = std::make_unique<TScriptedDialogs>();
        script = dialogs.get();
        return std::make_unique<TZLV_main_form>(TZLV_main_form::TEnvironment{
            iniPath(), logPath(), std::move(dialogs), recoveryFolder()});
    }
    // Shown, after its first status tick.
    std::unique_ptr<TZLV_main_form> readyWindow() {
        auto w = makeWindow();
        w->show();
        w->Timer1Timer();
        EXPECT_NE(w->catalog(), nullptr);
        return w;
    }
    QString recoveryFolder() const { return dir.filePath(QStringLiteral(u"data")); }

    // A project of one program whose bytes are its mark, of the НЦ-31 type (not the default).
    static void OneProgram(TDeviceCatalog& catalog, char mark) {
        catalog.SetMaxProgNum(100);
        TDevCatalogEntry e;
        e.cat_num = -1;
        e.prog_num = 7;
        StringToCatalogEntry(QStringLiteral(u"ВАЛ"), e);
        e.p_buffer = std::make_shared<QByteArray>(3, mark);
        e.prog_size = 3;
        e.text = std::make_shared<QStringList>();
        e.need_p_proc = false;
        e.file_bin_valid = true;
        EXPECT_TRUE(catalog.AddCatalogEntry(e));
    }
    QString writeProject(const QString& name, char mark) {
        const QString path = dir.filePath(name);
        TProjectHeader header;
        header.processor_type = 1;
        header.need_proc = false;
        TDeviceCatalog catalog;
        OneProgram(catalog, mark);
        EXPECT_TRUE(SaveProject(path, &catalog, header).ok);
        return path;
    }
    void keepForRecovery(char mark) {
        TDeviceCatalog catalog;
        OneProgram(catalog, mark);
        ASSERT_TRUE(SaveRecoveryProject(&catalog, TProjectHeader{},
                                        dir.filePath(QStringLiteral(u"Потерянный.zvp")),
                                        recoveryFolder())
                        .ok);
    }
    static char openMark(TZLV_main_form& w) {
        if (!w.catalog() || w.catalog()->CatalogCount() != 1) return 0;
        return w.catalog()->Catalog(0).p_buffer->at(0);
    }
};

TEST_F(OpenRequestTest, FileNamedAtStartOpensOnceTheWindowHasItsCatalog) {
    const QString path = writeProject(QStringLiteral(u"Деталь.zvp"), 'A');
    auto w = makeWindow();
    w->Timer1->stop(); // its first tick comes when the test says
    ASSERT_TRUE(w->RequestOpenProject(path));
    w->show();
    QCoreApplication::processEvents();
    EXPECT_NE(w->project_name, path) << "opened before the first look at the device";
    EXPECT_EQ(w->openRequests(), QStringList{path});

    w->Timer1Timer();
    EXPECT_EQ(w->project_name, path);
    EXPECT_EQ(openMark(*w), 'A');
    EXPECT_EQ(w->processor_type, 1);
    EXPECT_FALSE(w->need_proc);
    EXPECT_FALSE(w->project_changed);
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(u"Деталь.zvp")));
    EXPECT_TRUE(w->openRequests().isEmpty());
    EXPECT_TRUE(script->shown.empty());
}

// Work a signal kept is offered before the named file opens; a taken offer is then protected by
// the usual unsaved-changes question, and neither the kept work nor the request is lost unasked.
TEST_F(OpenRequestTest, RecoveryOfferComesBeforeTheNamedFile) {
    struct Case {
        const char* name;
        QMessageBox::StandardButton recover;
        QMessageBox::StandardButton replace; // NoButton: not asked
        char open_mark;
        bool changed;
    };
    const Case cases[] = {
        {"offer declined", QMessageBox::No, QMessageBox::NoButton, 'A', false},
        {"offer taken, then replaced", QMessageBox::Yes, QMessageBox::Ok, 'A', false},
        {"offer taken and kept", QMessageBox::Yes, QMessageBox::Cancel, 'R', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeProject(QStringLiteral(u"Деталь.zvp"), 'A');
        keepForRecovery('R');
        auto w = makeWindow();
        ASSERT_TRUE(w->RequestOpenProject(path));
        w->show();
        script->answers.push_back(c.recover);
        if (c.replace != QMessageBox::NoButton) script->answers.push_back(c.replace);
        w->Timer1Timer();

        ASSERT_FALSE(script->shown.empty());
        EXPECT_TRUE(script->shown[0].text.contains(QStringLiteral(u"Восстановить")));
        if (c.replace != QMessageBox::NoButton) {
            ASSERT_EQ(script->shown.size(), 2u);
            EXPECT_EQ(script->shown[1].text, kUnsavedQuestion);
        } else {
            EXPECT_EQ(script->shown.size(), 1u);
        }
        EXPECT_EQ(openMark(*w), c.open_mark);
        EXPECT_EQ(w->project_changed, c.changed);
        EXPECT_EQ(w->project_name == path, c.open_mark == 'A');
        EXPECT_TRUE(w->openRequests().isEmpty());
        w->project_changed = false;
    }
}

TEST_F(OpenRequestTest, UnreadableFileIsToldAndTheOpenProjectKept) {
    const QString kept = writeProject(QStringLiteral(u"Старый.zvp"), 'K');
    const QString broken = dir.filePath(QStringLiteral(u"Сломанный.zvp"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a project at all");
    f.close();
    auto w = readyWindow();
    ASSERT_TRUE(w->OpenProjectFile(kept));

    for (const QString& path : {broken, dir.filePath(QStringLiteral(u"нет такого.zvp"))}) {
        SCOPED_TRACE(path.toStdString());
        script->shown.clear();
        ASSERT_TRUE(w->RequestOpenProject(path));
        QCoreApplication::processEvents();
        ASSERT_EQ(script->shown.size(), 1u);
        EXPECT_EQ(script->shown[0].kind, TShownDialog::Inform);
        EXPECT_EQ(w->project_name, kept);
        EXPECT_EQ(openMark(*w), 'K');
    }
}

// Busy: a dialog waits for the operator, a module operation holds the window (it is disabled
// then), or a conversion shows its progress window. The request waits, the window comes forward
// at once, and the file opens as soon as the window is free.
TEST_F(OpenRequestTest, WaitsUntilTheWindowIsFree) {
    struct Case {
        const char* name;
        std::function<std::function<void()>(TZLV_main_form&)> occupy; // gives the release
    };
    const Case cases[] = {
        {"a modal dialog",
         [](TZLV_main_form& w) -> std::function<void()> {
             auto* d = new QDialog(&w);
             d->setWindowModality(Qt::ApplicationModal);
             d->show();
             return [d] { delete d; };
         }},
        {"a module operation",
         [](TZLV_main_form& w) -> std::function<void()> {
             w.setEnabled(false);
             return [&w] { w.setEnabled(true); };
         }},
        {"a conversion",
         [](TZLV_main_form& w) -> std::function<void()> {
             w.ProgressForm->show();
             return [&w] { w.ProgressForm->hide(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeProject(QStringLiteral(u"Деталь.zvp"), 'B');
        auto w = readyWindow();
        w->showMinimized();
        const std::function<void()> release = c.occupy(*w);
        ASSERT_FALSE(w->FreeForOpenRequest());
        ASSERT_TRUE(w->RequestOpenProject(path));
        EXPECT_FALSE(w->isMinimized()) << "not brought forward";
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            w->OpenRequestedProjects();
        }
        EXPECT_NE(w->project_name, path) << "opened while busy";
        EXPECT_EQ(w->openRequests(), QStringList{path});
        release();
        EXPECT_TRUE(PumpUntil([&] { return w->project_name == path; }));
        EXPECT_EQ(openMark(*w), 'B');
        EXPECT_TRUE(script->shown.empty());
    }
}

// Requests that came while busy open in turn; each may be declined at the unsaved question.
TEST_F(OpenRequestTest, WaitingRequestsOpenInTurnWithTheirQuestions) {
    const QString a = writeProject(QStringLiteral(u"А.zvp"), 'A');
    const QString b = writeProject(QStringLiteral(u"Б.zvp"), 'B');
    auto w = readyWindow();
    w->setEnabled(false);
    w->project_changed = true;
    for (const QString& path : {a, a, b})
        ASSERT_TRUE(w->RequestOpenProject(path));
    EXPECT_EQ(w->openRequests(), (QStringList{a, b})) << "the same file twice in a row";
    script->answers = {QMessageBox::Cancel, QMessageBox::Ok};
    w->setEnabled(true);
    w->OpenRequestedProjects();
    ASSERT_EQ(script->shown.size(), 2u);
    EXPECT_EQ(script->shown[0].text, kUnsavedQuestion);
    EXPECT_EQ(script->shown[1].text, kUnsavedQuestion);
    EXPECT_EQ(w->project_name, b);
    EXPECT_EQ(openMark(*w), 'B');
    EXPECT_FALSE(w->project_changed);
}

// A hand-over brings the window out of the task bar as it was: maximised stays maximised.
TEST_F(OpenRequestTest, WindowComesForwardInTheStateItHad) {
    for (const bool maximized : {false, true}) {
        SCOPED_TRACE(maximized ? "maximised" : "normal");
        auto w = readyWindow();
        if (maximized) w->showMaximized();
        w->showMinimized();
        ASSERT_TRUE(w->isMinimized());
        ASSERT_TRUE(w->RequestOpenProject(writeProject(QStringLiteral(u"Деталь.zvp"), 'A')));
        EXPECT_FALSE(w->isMinimized());
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->isMaximized(), maximized);
    }
}

TEST_F(OpenRequestTest, ClosedWindowTakesNoRequest) {
    auto w = readyWindow();
    w->close();
    EXPECT_FALSE(w->RequestOpenProject(writeProject(QStringLiteral(u"Деталь.zvp"), 'A')));
}

// --- The hand-over between two copies ------------------------------------------------------

// Starts the real program as a later copy: its private folder is folder, its working folder is
// cwd, and the test's event loop runs (the first copy answers there) until it ends.
struct LaterStart {
    ChildProcess process;
    bool run(const QString& folder, const QString& cwd, const QStringList& args) {
        bool started = false;
        {
            const ScopedEnvironment env({{"XDG_RUNTIME_DIR", QFile::encodeName(folder)}});
            const QString here = QDir::currentPath();
            QDir::setCurrent(cwd);
            started = process.start(QStringLiteral(ZLV_PROGRAM), args);
            QDir::setCurrent(here);
        }
        if (!started) return false;
        if (!PumpUntil([&] { return !process.running(); }, 30000)) return false;
        return process.waitFor(1000);
    }
    QString errors() const { return QString::fromUtf8(process.allErrors()); }
};

TEST_F(OpenRequestTest, SecondStartHandsItsFileToTheRunningWindow) {
    const QString path = writeProject(QStringLiteral(u"Деталь.zvp"), 'C');
    const QString before = writeProject(QStringLiteral(u"Прежний.zvp"), 'Z');
    const QString elsewhere = dir.filePath(QStringLiteral(u"elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QTemporaryDir folder;
    TSingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    auto w = readyWindow();
    first.setOpenHandler([&](const QString& p) { return w->RequestOpenProject(p); });

    struct Case {
        const char* name;
        QStringList args;
        QString warned; // empty: nothing on standard error
    };
    // Named relative to the second start's folder, which is not this process's.
    const Case cases[] = {
        {"one file", {QStringLiteral(u"../Деталь.zvp")}, {}},
        {"two files: the first is handed over",
         {QStringLiteral(u"../Деталь.zvp"), QStringLiteral(u"Другой.zvp")},
         QStringLiteral(u"Другой.zvp")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(w->OpenProjectFile(before));
        w->project_changed = true;
        w->showMinimized();
        script->shown.clear();
        script->answers.push_back(QMessageBox::Ok);

        LaterStart second;
        ASSERT_TRUE(second.run(folder.path(), elsewhere, c.args)) << "the second copy kept running";
        EXPECT_EQ(second.process.exitStatus(), 0) << second.errors().toStdString();
        if (c.warned.isEmpty())
            EXPECT_TRUE(second.errors().isEmpty()) << second.errors().toStdString();
        else
            EXPECT_TRUE(second.errors().contains(c.warned)) << second.errors().toStdString();

        ASSERT_TRUE(PumpUntil([&] { return w->openRequests().isEmpty(); }));
        ASSERT_EQ(script->shown.size(), 1u);
        EXPECT_EQ(script->shown[0].text, kUnsavedQuestion);
        EXPECT_EQ(QFileInfo(w->project_name).canonicalFilePath(),
                  QFileInfo(path).canonicalFilePath());
        EXPECT_EQ(openMark(*w), 'C');
        EXPECT_FALSE(w->isMinimized());
    }
}

// The later start ends with a message and a failure status whenever its file was not taken; a
// wrong argument stops it before it asks anything.
TEST_F(OpenRequestTest, SecondStartSaysWhenItsFileWasNotTaken) {
    const QString path = writeProject(QStringLiteral(u"Деталь.zvp"), 'D');
    struct Case {
        const char* name;
        QStringList args;
        bool listening;   // a first copy answers on the socket
        bool window_open; // its window takes requests
        int status;
        QString said;
    };
    const Case cases[] = {
        {"the running window has closed", {path}, true, false, 1, path},
        {"the running copy does not answer",
         {path},
         false,
         false,
         1,
         QStringLiteral(u"не отвечает")},
        {"a wrong option",
         {QStringLiteral(u"--open"), path},
         true,
         true,
         2,
         QStringLiteral(u"--open")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        std::unique_ptr<TSingleInstance> first;
        QLockFile held(folder.filePath(QStringLiteral(u"zlv_manager_mutex.lock")));
        auto w = readyWindow();
        int asked = 0;
        if (c.listening) {
            first = std::make_unique<TSingleInstance>(folder.path());
            ASSERT_TRUE(first->claim());
            first->setOpenHandler([&](const QString& p) {
                ++asked;
                return w->RequestOpenProject(p);
            });
        } else {
            ASSERT_TRUE(::chmod(QFile::encodeName(folder.path()).constData(), 0700) == 0);
            ASSERT_TRUE(held.tryLock(0)); // a copy holding the lock but not listening
        }
        if (!c.window_open) w->close();

        LaterStart second;
        ASSERT_TRUE(second.run(folder.path(), dir.path(), c.args));
        EXPECT_EQ(second.process.exitStatus(), c.status) << second.errors().toStdString();
        EXPECT_TRUE(second.errors().contains(c.said)) << second.errors().toStdString();
        EXPECT_EQ(asked, c.listening && c.status != 2 ? 1 : 0);
        EXPECT_NE(w->project_name, path);
    }
}

// A copy that cannot be reached never got the file; one that took the request but did not answer
// may still open it: the later start tells the two apart.
TEST_F(OpenRequestTest, UnansweredRequestIsToldApartFromAnUnreachedCopy) {
    QTemporaryDir folder;
    TSingleInstance later(folder.path());
    const QString path = QStringLiteral(u"/tmp/Деталь.zvp");
    EXPECT_EQ(later.askFirstToOpen(path, 300, 300), TSingleInstance::THandOver::NoAnswer);

    QLocalServer silent; // takes connections, never reads or answers
    ASSERT_TRUE(silent.listen(later.socketPath()));
    EXPECT_EQ(later.askFirstToOpen(path, 300, 300), TSingleInstance::THandOver::Unconfirmed);
    EXPECT_FALSE(later.askFirstToRaise(300));
}

// Help and version are answered without a display, before any copy is looked for, also after
// the toolkit's own options.
TEST_F(OpenRequestTest, RealProgramAnswersHelpAndVersion) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM"), display = qgetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "xcb"); // with no display to reach: starting the toolkit fails
    qunsetenv("DISPLAY");
    struct Case {
        QStringList args;
        QString says;
    };
    const Case cases[] = {
        {{QStringLiteral(u"--version")}, QStringLiteral(u"Zelvane ") + StrVersion()},
        {{QStringLiteral(u"-h")}, QStringLiteral(u"ФАЙЛ.zvp")},
        {{QStringLiteral(u"-platform"), QStringLiteral(u"offscreen"), QStringLiteral(u"--help")},
         QStringLiteral(u"ФАЙЛ.zvp")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        ChildProcess p;
        ASSERT_TRUE(p.start(QStringLiteral(ZLV_PROGRAM), c.args));
        ASSERT_TRUE(p.waitFor(20000));
        EXPECT_EQ(p.exitStatus(), 0) << p.allErrors().toStdString();
        EXPECT_TRUE(QString::fromUtf8(p.allOutput()).contains(c.says));
    }
    qputenv("QT_QPA_PLATFORM", platform);
    if (!display.isEmpty()) qputenv("DISPLAY", display);
}

// What reaches the running copy's socket is read strictly: garbage gets no answer and never
// reaches the window; a sound request does, once.
TEST_F(OpenRequestTest, SocketRefusesAnythingButARequest) {
    QTemporaryDir folder;
    TSingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    QStringList taken;
    int raised = 0;
    first.setOpenHandler([&](const QString& p) {
        taken << p;
        return true;
    });
    QObject::connect(&first, &TSingleInstance::raiseRequested, [&] { ++raised; });

    // Sends bytes and gives what came back before the connection closed.
    const auto exchange = [&](const QByteArray& bytes) {
        QLocalSocket client;
        client.connectToServer(first.socketPath());
        EXPECT_TRUE(client.waitForConnected(3000));
        client.write(bytes);
        client.flush();
        QByteArray reply;
        PumpUntil([&] {
            reply += client.readAll();
            return client.state() == QLocalSocket::UnconnectedState;
        });
        return reply + client.readAll();
    };

    const QByteArray path = QStringLiteral(u"/tmp/Деталь.zvp").toUtf8();
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray reply;
    };
    const Case cases[] = {
        {"garbage", "hello\n", ""},
        {"relative path", "open 5\na.zvp", ""},
        {"broken text", "open 3\n/\xff\xfe", ""},
        {"two requests at once", "raise\nopen " + QByteArray::number(path.size()) + "\n" + path,
         ""},
        {"a flood", QByteArray(1 << 16, 'x'), ""},
        {"raise", "raise\n", "ok\n"},
        {"open", "open " + QByteArray::number(path.size()) + "\n" + path, "ok\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange(c.bytes), c.reply);
    }
    EXPECT_EQ(taken, QStringList{QStringLiteral(u"/tmp/Деталь.zvp")});
    EXPECT_EQ(raised, 1);
}

} // namespace
