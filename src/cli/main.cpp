// zelvane-cli: the system's jobs for scripts and for trying it without a window.

#include "app/core/AppVersion.h"
#include "cli/CliCommands.h"

#include <QCoreApplication>

#include <functional>
#include <map>

using namespace zlv::cli;

namespace {

// run gets the arguments that follow the verb, with --quiet and -q already removed.
struct Verb {
    std::function<int(const QStringList&)> run;
    const char16_t* summary;
};

// The table is built once. Being a std::map, it lists verbs in key order in the help, not in the
// order written here.
const std::map<QString, Verb>& verbs() {
    static const std::map<QString, Verb> table = {
        {QStringLiteral("project"), {runProject, u"показать или создать файл проекта (.zvp)"}},
        {QStringLiteral("convert"),
         {runConvert, u"преобразовать текст программы в двоичную форму и обратно"}},
        {QStringLiteral("frame"), {runFrame, u"выполнить действие над кадрами текста программы"}},
        {QStringLiteral("module"),
         {runModule, u"команды модуля памяти сетевого устройства или программатора USB"}},
        {QStringLiteral("scan"), {runScan, u"найти сетевые устройства в диапазоне адресов"}},
    };
    return table;
}

// Writes the general help to the given stream and returns status: stderr with kExitUsage when no
// verb was given, stdout with kExitOk for --help.
int usage(QTextStream& stream, int status) {
    stream << QStringLiteral("использование: zelvane-cli [--quiet] КОМАНДА [АРГУМЕНТЫ...]\n"
                             "               zelvane-cli --version | --help\n\n"
                             "команды:\n");
    for (const auto& [name, verb] : verbs())
        stream << QStringLiteral("  %1  %2\n").arg(name, -8).arg(QString::fromUtf16(verb.summary));
    stream << QStringLiteral(
        "\n"
        "общие параметры:\n"
        "  --quiet, -q   без хода выполнения и без строк итога; ошибки и запрошенные данные\n"
        "                печатаются\n"
        "  --version     версия программы\n"
        "  --help, -h    эта справка; zelvane-cli КОМАНДА --help описывает команду\n"
        "\n"
        "Ход выполнения идёт в стандартный поток ошибок, итог - в стандартный вывод (или в\n"
        "поток ошибок, когда стандартный вывод занят результатом: \"-\" вместо имени\n"
        "выходного файла), ошибки - одной строкой в поток ошибок.\n"
        "\n"
        "Коды завершения (одни для всех команд):\n"
        "  0    команда выполнена\n"
        "  1    команда не выполнена (ошибка устройства, файла или преобразования)\n"
        "  2    неверные аргументы: ничего не делалось\n"
        "  3    модуль не совпадает с проектом (verify-project, write-project --verify)\n"
        "  130  прервано (Ctrl+C или SIGTERM): модуль освобождён, неполных файлов нет\n");
    stream.flush();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // mid(1) drops the program's own name.
    QStringList args = app.arguments().mid(1);
    // --quiet belongs to every verb: taken wherever it stands.
    for (const QString& q : {QStringLiteral("--quiet"), QStringLiteral("-q")})
        if (args.removeAll(q) > 0) setQuiet(true);
    if (args.isEmpty()) return usage(err(), kExitUsage);
    const QString verb = args.takeFirst();
    // --help and --version count only in the verb's place. After a verb, they go to that verb.
    if (verb == QStringLiteral("--help") || verb == QStringLiteral("-h"))
        return usage(out(), kExitOk);
    if (verb == QStringLiteral("--version")) {
        out() << QStringLiteral("zelvane-cli ") << zlv::StrVersion() << u'\n';
        return kExitOk;
    }
    // An unknown verb is a usage error (exit 2) that points to the general help.
    const auto it = verbs().find(verb);
    if (it == verbs().end())
        return usageError(
            QStringLiteral("неизвестная команда «%1» (см. zelvane-cli --help)").arg(verb));
    const int status = it->second.run(args);
    // A progress line a verb left open is ended, so the shell prompt starts on a line of its own.
    // Both streams are flushed before exit.
    endProgressLine();
    out().flush();
    err().flush();
    return status;
}
