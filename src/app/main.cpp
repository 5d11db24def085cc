// Zelvane: start-up. One copy per user; a second start only brings the running copy's window
// forward. The program takes no arguments of its own.

#include "app/Dialogs.h"
#include "app/MainForm.h"
#include "app/SignalWatcher.h"
#include "app/SingleInstance.h"
#include "app/core/AppVersion.h"
#include "app/core/SettingsFile.h"

#include "platform/Thread.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Device workers hand progress to this thread; the event loop runs those hand-overs.
    zlv::HookSynchronizeToEventLoop();
    QApplication::setApplicationName(QStringLiteral(u"Zelvane"));
    QApplication::setApplicationDisplayName(zlv::AppTitle());

    // A signal closes the window through its own path, without questions, keeping unsaved work;
    // one that comes while the window is being made waits in the watcher until the loop runs.
    zlv::TSignalWatcher watcher;

    zlv::TSingleInstance instance(zlv::TSingleInstance::DefaultFolder());
    if (!instance.claim()) {
        instance.askFirstToRaise();
        return 0;
    }

    // The interface is Russian; so are the standard buttons and dialogs Qt draws.
    QTranslator qt_texts;
    if (qt_texts.load(QStringLiteral(u"qtbase_ru"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt_texts);

    const QString program = QApplication::applicationFilePath();
    zlv::TZLV_main_form ZLV_main_form({zlv::SettingsFilePath(program),
                                       zlv::ProgramSiblingPath(program, QStringLiteral(u".log")),
                                       std::make_unique<zlv::TQtDialogs>()});
    QObject::connect(&instance, &zlv::TSingleInstance::raiseRequested, &ZLV_main_form,
                     &zlv::TZLV_main_form::BringToFront);
    QObject::connect(&watcher, &zlv::TSignalWatcher::terminationRequested, &ZLV_main_form,
                     [&] { ZLV_main_form.CloseWithoutQuestions(); });
    ZLV_main_form.show();
    return QApplication::exec();
}
