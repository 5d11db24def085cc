// zelvane-cli frame: the editor's frame operations on a program text file.

#include "app/core/ProjectFile.h"
#include "cli/CliCommands.h"
#include "cli/CliOutput.h"
#include "cli/CliText.h"
#include "converters/ProcessorsFrames.h"

#include <functional>

namespace zlv::cli {
namespace {

const QString kFrameHelp = QStringLiteral(
    "использование:\n"
    "  zelvane-cli frame ДЕЙСТВИЕ ВХОД.txt ВЫХОД.txt [--force] [--encoding utf-8|cp1251]\n"
    "      Выполняет над текстом программы одно из действий редактора над кадрами (кадр -\n"
    "      строка текста):\n"
    "        add-null        дописывает NULL (^) в конец каждой строки, пустых тоже\n"
    "        remove-null     убирает все ^ и строки, пустые ещё до этого (кроме первой\n"
    "                        строки текста); строка из одних ^ остаётся пустой строкой\n"
    "        remove-spaces   убирает все пробелы\n"
    "        remove-numbers  в строке, которая (после ведущих пробелов) начинается с N\n"
    "                        или n, убирает ведущие пробелы и номер кадра до первого\n"
    "                        пробела включительно (строка из одного номера становится\n"
    "                        пустой); останавливается на первой строке с ^: она и строки\n"
    "                        после неё не меняются\n"
    "        renumber        убирает номера кадров, как remove-numbers, затем нумерует\n"
    "                        строки подряд с шагом 1, начиная с N0, ставя \"N<номер> \"\n"
    "                        перед строкой; пропускает (не нумерует) строки с % или ;,\n"
    "                        строку с ( и все строки после неё до следующей строки с )\n"
    "                        включительно; останавливается на первой строке с ^: она и\n"
    "                        строки после неё не нумеруются\n"
    "      Кодировка текста: по метке порядка байтов, иначе UTF-8, если текст в ней\n"
    "      допустим, иначе Windows-1251. Результат пишется со строками CR LF, в UTF-8 или\n"
    "      в cp1251. Существующий выходной файл заменяется только с --force; \"-\" вместо\n"
    "      имени выходного файла: результат идёт в стандартный вывод.\n");

using Operation = std::function<void(QStringList&)>;

// Returns an empty function for an unknown name, which runFrame detects with !operation. Each
// editor call gets nullptr as its second argument.
Operation operationNamed(const QString& name) {
    if (name == QStringLiteral("add-null")) return [](QStringList& l) { AddNULL(l, nullptr); };
    if (name == QStringLiteral("remove-null"))
        return [](QStringList& l) { RemoveNULL(l, nullptr); };
    if (name == QStringLiteral("remove-spaces"))
        return [](QStringList& l) { RemoveSpace(l, nullptr); };
    if (name == QStringLiteral("remove-numbers"))
        return [](QStringList& l) { RemoveNum(l, nullptr); };
    if (name == QStringLiteral("renumber"))
        return [](QStringList& l) {
            RemoveNum(l, nullptr);
            SetNewNum(l, nullptr);
        };
    return {};
}

} // namespace

// The action must be the first argument. The options and the two file names follow in any order.
int runFrame(const QStringList& args) {
    if (args.isEmpty() || wantsHelp(args)) {
        (args.isEmpty() ? err() : out()) << kFrameHelp;
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    const Operation operation = operationNamed(args.first());
    if (!operation)
        return usageError(
            QStringLiteral("неизвестное действие над кадрами «%1» (см. zelvane-cli frame --help)")
                .arg(args.first()));
    QString encoding;
    QStringList files;
    bool force = false;
    // Starts at 1 because args[0] is the action already resolved above.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--encoding")) {
            if (i + 1 >= args.size()) return usageError(a + QStringLiteral(": нужно значение"));
            // The index is advanced past the value so the value is not taken as a file name.
            encoding = args[++i];
            if (!isKnownEncoding(encoding))
                return usageError(QStringLiteral("--encoding: ожидается utf-8 или cp1251, а не ") +
                                  encoding);
        } else if (a == QStringLiteral("--force")) {
            force = true;
        } else if (a.startsWith(QStringLiteral("--"))) {
            return usageError(QStringLiteral("неизвестный параметр ") + a);
        } else {
            files << a;
        }
    }
    // Exactly one input and one output; a third word is refused instead of ignored.
    if (files.size() != 2)
        return usageError(QStringLiteral("frame: нужны входной и выходной файлы"));
    // The output is checked before the input is read, so an existing target without --force stops
    // the command with no work done.
    const QString target = outputProblem(files[1], force);
    if (!target.isEmpty()) return fail(target);

    QString text;
    if (!readTextFile(files[0], text)) return fail(cannotReadMessage(files[0]));
    // The text is decoded by readTextFile, then split into program lines. The operation edits this
    // list in place.
    QStringList lines = SplitProgramText(text);
    operation(lines);
    QString error;
    // An empty encoding is passed through unchanged to encodeLines.
    if (!writeOutput(files[1], encodeLines(lines, encoding), force, error)) return fail(error);
    // Reports the line count after the operation, which remove-null can reduce.
    note() << QStringLiteral("%1: строк %2\n").arg(outputName(files[1])).arg(lines.size());
    return kExitOk;
}

} // namespace zlv::cli
