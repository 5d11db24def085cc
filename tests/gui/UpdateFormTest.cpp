// The dialog that hands an outdated programmer to the updater, and the start of the updater from
// the main program's own folder (never the current folder or the search path).

#include "app/UpdateForm.h"
#include "ScriptedDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zlv;
using namespace zlv::test;

namespace {

// A stand-in updater: records that it ran and with how many arguments, then ends.
void writeFakeUpdater(const QString& folder, bool executable = true) {
    // The script is always named "updater" inside the given folder, the same path that
    // StartUpdaterFrom's error text and the own-folder test expect.
    const QString path = QDir(folder).filePath(QStringLiteral("updater"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes its argument count to ran.tmp and then renames it to ran, so a reader
    // polling for ran never opens a half-written file; run with no arguments, the file holds
    // "0\n".
    f.write("#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/ran.tmp\"\n"
            "mv \"$(dirname \"$0\")/ran.tmp\" \"$(dirname \"$0\")/ran\"\n");
    f.close();
    // Permissions are for the owner only; leaving out ExeOwner gives a file that exists but cannot
    // be run, which is the "not executable" case below.
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) p |= QFile::ExeOwner;
    ASSERT_TRUE(f.setPermissions(p));
}

// Polls until the file opens or ms milliseconds pass, returning its bytes or an empty array on
// time-out; each pass lets pending events run for at most 20 ms.
QByteArray waitForFile(const QString& path, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) return f.readAll();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return {};
}

// Runs the test body with the current folder switched, and switches back.
struct InFolder {
    // The old current folder is saved before the switch, so the destructor restores it even when
    // an assertion leaves the block early.
    explicit InFolder(const QString& folder) : old_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~InFolder() { QDir::setCurrent(old_); }
    QString old_;
};

} // namespace

TEST(UpdateForm, ShowsTheHandOverTextAndOneButton) {
    TScriptedDialogs dialogs;
    // The starter here always reports success and is never triggered; this test checks only the
    // dialog's texts and layout.
    TUpdateForm form(nullptr, dialogs, [](QString*) { return true; });
    EXPECT_EQ(form.windowTitle(), QStringLiteral(u"Обновление ПО программатора"));
    EXPECT_EQ(form.Label1->text(),
              QStringLiteral(u"Необходимо обновление ПО программатора. Для продолжения нажмите "
                             u"\"ОК\". Запустится программа обновления. После обновления "
                             u"запустите программу \"Зелвейн\" заново. Не отключайте "
                             u"программатор от USB во время обновления!"));
    EXPECT_EQ(form.Button1->text(), QStringLiteral(u"OK"));
    EXPECT_EQ(form.findChildren<QPushButton*>().size(), 1);
    form.show();
    // Equal minimum and maximum sizes once shown mean the operator cannot resize the dialog.
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "a fixed border";
}

TEST(UpdateForm, OkStartsTheUpdaterAndClosesWhateverTheOutcome) {
    struct Case {
        bool starts;
        std::vector<QString> shown; // the texts of the messages the operator sees
    };
    // Two cases: a start that succeeds and shows nothing, and one that fails and shows its error
    // text once.
    for (const Case& c :
         {Case{true, {}}, Case{false, {QStringLiteral(u"Не удалось запустить программу")}}}) {
        SCOPED_TRACE(c.starts);
        TScriptedDialogs dialogs;
        int calls = 0;
        // The starter counts its calls and, when failing, fills the error through the pointer; the
        // form is expected to show exactly that text as a warning titled "Ошибка".
        TUpdateForm form(nullptr, dialogs, [&](QString* error) {
            ++calls;
            if (!c.starts) *error = QStringLiteral(u"Не удалось запустить программу");
            return c.starts;
        });
        form.show();
        form.Button1->click();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(form.isVisible());
        // The dialog ends as accepted even when the updater did not start.
        EXPECT_EQ(form.result(), QDialog::Accepted);
        ASSERT_EQ(dialogs.shown.size(), c.shown.size());
        for (size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ(dialogs.shown[i].caption, QStringLiteral(u"Ошибка"));
            EXPECT_EQ(dialogs.shown[i].text, c.shown[i]);
            EXPECT_EQ(dialogs.shown[i].icon, QMessageBox::Warning);
        }
    }
}

TEST(StartUpdater, RunsTheUpdaterOfTheGivenFolderWithoutArguments) {
    QTemporaryDir dir;
    writeFakeUpdater(dir.path());
    QString error;
    ASSERT_TRUE(StartUpdaterFrom(dir.path(), &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    // Content "0\n" shows the updater ran with no arguments; a time-out yields an empty array and
    // fails the comparison.
    EXPECT_EQ(waitForFile(dir.filePath(QStringLiteral("ran"))), QByteArray("0\n"));
}

TEST(StartUpdater, ReportsAnUpdaterThatCannotRun) {
    struct Case {
        const char* what;
        bool present;
        bool executable;
    };
    // Both the absent file and the file without execute permission must produce the same error
    // naming the full expected path.
    for (const Case& c : {Case{"missing", false, false}, Case{"not executable", true, false}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        if (c.present) writeFakeUpdater(dir.path(), c.executable);
        QString error;
        EXPECT_FALSE(StartUpdaterFrom(dir.path(), &error));
        EXPECT_EQ(error, QStringLiteral(u"Не удалось запустить программу обновления %1")
                             .arg(QDir(dir.path()).filePath(QStringLiteral("updater"))));
    }
}

TEST(StartUpdater, LooksOnlyInTheProgramsOwnFolder) {
    // An updater in the current folder and one on the search path: neither may be taken for
    // the one that belongs beside this program (whose folder holds none in the test build).
    QTemporaryDir cwd, onPath;
    writeFakeUpdater(cwd.path());
    writeFakeUpdater(onPath.path());
    const QByteArray oldPath = qgetenv("PATH");
    // Prepending onPath puts its updater first in any search-path lookup; the old value is kept so
    // it can be put back.
    qputenv("PATH", QFile::encodeName(onPath.path()) + ':' + oldPath);
    {
        InFolder in(cwd.path());
        // With no updater beside the test executable, any successful start could only come from
        // the current folder or the search path.
        ASSERT_FALSE(QFile::exists(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("updater"))));
        QString error;
        EXPECT_FALSE(StartUpdater(&error));
        // The error ends with the path in the application's folder, showing that this is the only
        // place tried.
        EXPECT_TRUE(error.endsWith(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("updater"))))
            << error.toStdString();
    }
    qputenv("PATH", oldPath);
    // No ran file in either folder means neither of those updaters was started.
    EXPECT_FALSE(QFile::exists(cwd.filePath(QStringLiteral("ran"))));
    EXPECT_FALSE(QFile::exists(onPath.filePath(QStringLiteral("ran"))));
}
