// zelvane-cli convert: program text to a controller's binary form and back, with the window's
// converters and defaults.

#include "app/core/ProjectFile.h"
#include "cli/CliCommands.h"
#include "cli/CliText.h"
#include "converters/Processors.h"

#include <QFile>

#include <climits>

namespace zlv::cli {
namespace {

const QString kConvertHelp = QStringLiteral(
    "usage:\n"
    "  zelvane-cli convert --format 2c42|vz|nc31 --to-binary IN.txt OUT.bin\n"
    "                      [--keep-spaces] [--keep-empty-lines]\n"
    "      Convert a program text into the controller's binary form. As in the window, spaces\n"
    "      (2c42) and empty lines (2c42, vz) are deleted unless kept. The text is decoded by its\n"
    "      byte-order mark, else as UTF-8 when valid, else as Windows-1251.\n"
    "  zelvane-cli convert --format 2c42|vz|nc31 --to-text IN.bin OUT.txt [--merge]\n"
    "                      [--encoding utf-8|cp1251]\n"
    "      Convert a binary form into program text, lines ending in CR LF, written as UTF-8\n"
    "      or in the controllers' code page. --merge (nc31) puts each frame on one line.\n"
    "\n"
    "A failed conversion exits with status 1 and names the message and the line.\n");

enum class Format { None, C2C42, VZ, NC31 };

struct Options {
    Format format = Format::None;
    int direction = 0; // 1 to binary, 2 to text
    bool keep_spaces = false;
    bool keep_empty_lines = false;
    bool merge = false;
    QString encoding;
    QStringList files;
};

QString parse(const QStringList& args, Options& o) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool takes_value =
            a == QStringLiteral("--format") || a == QStringLiteral("--encoding");
        if (takes_value && i + 1 >= args.size()) return a + QStringLiteral(" needs a value");
        if (a == QStringLiteral("--format")) {
            const QString f = args[++i];
            if (f == QStringLiteral("2c42"))
                o.format = Format::C2C42;
            else if (f == QStringLiteral("vz"))
                o.format = Format::VZ;
            else if (f == QStringLiteral("nc31"))
                o.format = Format::NC31;
            else
                return QStringLiteral("--format is 2c42, vz or nc31, not ") + f;
        } else if (a == QStringLiteral("--encoding")) {
            o.encoding = args[++i];
            if (!isKnownEncoding(o.encoding))
                return QStringLiteral("--encoding is utf-8 or cp1251, not ") + o.encoding;
        } else if (a == QStringLiteral("--to-binary") || a == QStringLiteral("--to-text")) {
            if (o.direction != 0) return QStringLiteral("give one of --to-binary and --to-text");
            o.direction = a == QStringLiteral("--to-binary") ? 1 : 2;
        } else if (a == QStringLiteral("--keep-spaces")) {
            o.keep_spaces = true;
        } else if (a == QStringLiteral("--keep-empty-lines")) {
            o.keep_empty_lines = true;
        } else if (a == QStringLiteral("--merge")) {
            o.merge = true;
        } else if (a.startsWith(QStringLiteral("--"))) {
            return QStringLiteral("unknown option ") + a;
        } else {
            o.files << a;
        }
    }
    if (o.format == Format::None) return QStringLiteral("convert needs --format 2c42|vz|nc31");
    if (o.direction == 0) return QStringLiteral("convert needs --to-binary or --to-text");
    if (o.files.size() != 2) return QStringLiteral("convert needs an input and an output file");
    const bool to_binary = o.direction == 1;
    if (o.keep_spaces && !(to_binary && o.format == Format::C2C42))
        return QStringLiteral("--keep-spaces applies to --format 2c42 --to-binary only");
    if (o.keep_empty_lines && !(to_binary && o.format != Format::NC31))
        return QStringLiteral("--keep-empty-lines applies to --format 2c42|vz --to-binary only");
    if (o.merge && !(!to_binary && o.format == Format::NC31))
        return QStringLiteral("--merge applies to --format nc31 --to-text only");
    if (!o.encoding.isEmpty() && to_binary)
        return QStringLiteral("--encoding applies to --to-text only");
    return {};
}

// The conversion buffer's result, copied out as the window does.
QByteArray takeResult(int size) {
    QByteArray result(size, Qt::Uninitialized);
    if (!CopyConversionResult(reinterpret_cast<uint8_t*>(result.data()), size)) return {};
    return result;
}

int toBinary(const Options& o) {
    QString text;
    if (!readTextFile(o.files[0], text)) return fail(QStringLiteral("cannot read ") + o.files[0]);
    const QStringList lines = SplitProgramText(text);
    int size = 0;
    bool ok = false;
    switch (o.format) {
    case Format::C2C42:
        ok = Write2C42(lines, !o.keep_spaces, !o.keep_empty_lines, nullptr, size);
        break;
    case Format::VZ:
        ok = WriteVZ(lines, !o.keep_empty_lines, nullptr, size);
        break;
    default:
        ok = WriteNC31(lines, nullptr, size);
        break;
    }
    if (!ok || size <= 0) {
        const TConversionError e = ConversionError();
        const QString message = ConversionErrorText(e.code);
        return fail(e.line > 0 ? QStringLiteral("%1: line %2").arg(message).arg(e.line) : message);
    }
    const QByteArray binary = takeResult(size);
    if (!writeFile(o.files[1], binary)) return fail(QStringLiteral("cannot write ") + o.files[1]);
    out() << QStringLiteral("%1: %2 bytes\n").arg(o.files[1]).arg(binary.size());
    return 0;
}

int toText(const Options& o) {
    QFile file(o.files[0]);
    if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + o.files[0]);
    const QByteArray binary = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read ") + o.files[0]);
    if (binary.size() > INT_MAX) return fail(o.files[0] + QStringLiteral(" is too large"));
    const uint8_t* data = reinterpret_cast<const uint8_t*>(binary.constData());
    const int count = static_cast<int>(binary.size());
    int size = 0;
    bool ok = false;
    switch (o.format) {
    case Format::C2C42:
        ok = Read2C42(data, count, nullptr, size);
        break;
    case Format::VZ:
        ok = ReadVZ(data, count, nullptr, size);
        break;
    default:
        ok = ReadNC31(data, count, o.merge, nullptr, size);
        break;
    }
    // As in the window, an empty result is a failed conversion.
    if (!ok || size <= 0) return fail(ConversionErrorText(cecNone));
    const QByteArray result = takeResult(size);
    const QStringList lines = ConversionTextLines(result.constData(), result.size());
    if (!writeFile(o.files[1], encodeLines(lines, o.encoding)))
        return fail(QStringLiteral("cannot write ") + o.files[1]);
    out() << QStringLiteral("%1: %2 lines\n").arg(o.files[1]).arg(lines.size());
    return 0;
}

} // namespace

int runConvert(const QStringList& args) {
    if (args.isEmpty() || wantsHelp(args)) {
        out() << kConvertHelp;
        return args.isEmpty() ? 2 : 0;
    }
    Options o;
    const QString problem = parse(args, o);
    if (!problem.isEmpty()) return fail(problem);
    return o.direction == 1 ? toBinary(o) : toText(o);
}

} // namespace zlv::cli
