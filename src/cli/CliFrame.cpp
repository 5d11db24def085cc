// zelvane-cli frame: the editor's frame operations on a program text file.

#include "app/core/ProjectFile.h"
#include "cli/CliCommands.h"
#include "cli/CliText.h"
#include "converters/ProcessorsFrames.h"

#include <functional>

namespace zlv::cli {
namespace {

const QString kFrameHelp = QStringLiteral(
    "usage:\n"
    "  zelvane-cli frame OPERATION IN.txt OUT.txt [--encoding utf-8|cp1251]\n"
    "      Apply one of the editor's frame operations to a program text:\n"
    "        add-null        append a blank (^) to every frame\n"
    "        remove-null     remove every blank and the empty lines they leave\n"
    "        remove-spaces   remove every space\n"
    "        remove-numbers  remove the frame numbers\n"
    "        renumber        remove the frame numbers, then number the frames N0, N1, ...\n"
    "      The text is decoded by its byte-order mark, else as UTF-8 when valid, else as\n"
    "      Windows-1251; the result is written with CR LF line ends, as UTF-8 unless cp1251.\n");

using Operation = std::function<void(QStringList&)>;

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

int runFrame(const QStringList& args) {
    if (args.isEmpty() || wantsHelp(args)) {
        out() << kFrameHelp;
        return args.isEmpty() ? 2 : 0;
    }
    const Operation operation = operationNamed(args.first());
    if (!operation)
        return fail(
            QStringLiteral("unknown frame operation '%1' (try frame --help)").arg(args.first()));
    QString encoding;
    QStringList files;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--encoding")) {
            if (i + 1 >= args.size()) return fail(a + QStringLiteral(" needs a value"));
            encoding = args[++i];
            if (!isKnownEncoding(encoding))
                return fail(QStringLiteral("--encoding is utf-8 or cp1251, not ") + encoding);
        } else if (a.startsWith(QStringLiteral("--"))) {
            return fail(QStringLiteral("unknown option ") + a);
        } else {
            files << a;
        }
    }
    if (files.size() != 2) return fail(QStringLiteral("frame needs an input and an output file"));

    QString text;
    if (!readTextFile(files[0], text)) return fail(QStringLiteral("cannot read ") + files[0]);
    QStringList lines = SplitProgramText(text);
    operation(lines);
    if (!writeFile(files[1], encodeLines(lines, encoding)))
        return fail(QStringLiteral("cannot write ") + files[1]);
    out() << QStringLiteral("%1: %2 lines\n").arg(files[1]).arg(lines.size());
    return 0;
}

} // namespace zlv::cli
