// Zelvane: start-up. One copy per user; a second start brings the running copy's window forward
// and hands it the project file it was given, then ends. Its one argument is that file.

#include "app/Dialogs.h"
#include "app/MainForm.h"
#include "app/SignalWatcher.h"
#include "app/SingleInstance.h"
#include "app/core/AppVersion.h"
#include "app/core/SettingsFile.h"
#include "app/core/StartArguments.h"

#include "platform/Thread.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

namespace {

void Say(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void Complain(const QString& text) {
    Say(stderr, QStringLiteral(u"Zelvane: ") + text + u'\n');
}

// Prints the help or the version when asked for; true then.
bool AnswerHelpOrVersion(const zlv::TStartArguments& start) {
    if (start.help)
        Say(stdout, zlv::StartUsageText());
    else if (start.version)
        Say(stdout, QStringLiteral(u"Zelvane ") + zlv::StrVersion() + u'\n');
    return start.help || start.version;
}

QStringList RawArguments(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

} // namespace

int main(int argc, char** argv) {
    // Help and version are answered before the toolkit starts, so that they work without a
    // display (the toolkit's own options, unknown here, are looked at again below).
    if (AnswerHelpOrVersion(zlv::ParseStartArguments(RawArguments(argc, argv), {}))) return 0;
    QApplication app(argc, argv);
    // What is left once the toolkit took its own options; relative paths are this start's.
    const zlv::TStartArguments start =
        zlv::ParseStartArguments(QCoreApplication::arguments().mid(1), QDir::currentPath());
    if (!start.error.isEmpty()) {
        Complain(start.error + QStringLiteral(u"\n") + zlv::StartUsageText());
        return 2;
    }
    if (AnswerHelpOrVersion(start)) return 0;
    if (!start.ignored.isEmpty())
        Complain(QStringLiteral(u"открывается только первый файл; не открыты: ") +
                 start.ignored.join(QStringLiteral(u", ")));
    // Device workers hand progress to this thread; the event loop runs those hand-overs.
    zlv::HookSynchronizeToEventLoop();
    QApplication::setApplicationName(QStringLiteral(u"Zelvane"));

    // A signal closes the window through its own path, without questions, keeping unsaved work;
    // one that comes while the window is being made waits in the watcher until the loop runs.
    zlv::TSignalWatcher watcher;

    zlv::TSingleInstance instance(zlv::TSingleInstance::DefaultFolder());
    if (!instance.claim()) {
        if (start.project.isEmpty()) {
            instance.askFirstToRaise();
            return 0;
        }
        // The file must not vanish unnoticed: without the running copy's word, say so.
        switch (instance.askFirstToOpen(start.project)) {
        case zlv::TSingleInstance::THandOver::Accepted:
            return 0;
        case zlv::TSingleInstance::THandOver::Refused:
            Complain(QStringLiteral(u"запущенная копия программы не приняла файл %1")
                         .arg(start.project));
            return 1;
        case zlv::TSingleInstance::THandOver::Unconfirmed:
            // It has the request and may still open the file once it is free again.
            Complain(QStringLiteral(u"запущенная копия программы не ответила; открытие файла "
                                    u"%1 не подтверждено")
                         .arg(start.project));
            return 1;
        case zlv::TSingleInstance::THandOver::NoAnswer:
            break;
        }
        Complain(QStringLiteral(u"запущенная копия программы не отвечает; файл %1 не открыт")
                     .arg(start.project));
        return 1;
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
    instance.setOpenHandler(
        [&](const QString& path) { return ZLV_main_form.RequestOpenProject(path); });
    // Opened once the window is up and its first look at the device has been taken.
    if (!start.project.isEmpty()) ZLV_main_form.RequestOpenProject(start.project);
    ZLV_main_form.show();
    return QApplication::exec();
}
