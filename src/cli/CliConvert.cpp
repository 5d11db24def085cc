// zelvane-cli convert: program text to a controller's binary form and back, with the window's
// converters and defaults.

#include "app/core/ProjectFile.h"
#include "cli/CliCommands.h"
#include "cli/CliConversionPlace.h"
#include "cli/CliFormat.h"
#include "cli/CliOutput.h"
#include "cli/CliText.h"
#include "converters/Processors.h"

#include <QFile>

#include <climits>

namespace zlv::cli {
namespace {

const QString kConvertHelp = QStringLiteral(
    "использование:\n"
    "  zelvane-cli convert --format ФОРМАТ --to-binary ТЕКСТ.txt ВЫХОД.bin [--force]\n"
    "                      [--keep-spaces] [--keep-empty-lines]\n"
    "      Преобразует текст программы в двоичную форму устройства ЧПУ. Как в окне\n"
    "      программы, пробелы (2С42) и пустые строки (2С42, ВЗ-20х) удаляются, если их\n"
    "      не сохранить. Кодировка текста: по метке порядка байтов, иначе UTF-8, если\n"
    "      текст в ней допустим, иначе Windows-1251.\n"
    "  zelvane-cli convert --format ФОРМАТ --to-text ВХОД.bin ТЕКСТ.txt [--force] [--merge]\n"
    "                      [--encoding utf-8|cp1251]\n"
    "      Преобразует двоичную форму в текст программы: строки с концом CR LF, в UTF-8\n"
    "      или в кодовой странице устройств (cp1251). --merge (НЦ-31) пишет каждый кадр\n"
    "      одной строкой.\n"
    "\n"
    "ФОРМАТ: 2c42 (также 2С42, 2Р22), vz (ВЗ-20х) или nc31 (НЦ-31, МС-2109), в любом\n"
    "регистре.\n"
    "Существующий выходной файл заменяется только с --force; \"-\" вместо имени выходного\n"
    "файла: результат идёт в стандартный вывод.\n"
    "Ошибка преобразования называет сообщение, символ, строку и столбец, например\n"
    "\"Неверный символ «Ж»: строка 3, столбец 4\"; код завершения 1, выходной файл не\n"
    "создаётся и не меняется.\n");

// Filled by parse(); files collects every argument that is not an option, and parse() later
// requires exactly two.
struct Options {
    std::optional<Format> format;
    int direction = 0; // 1 to binary, 2 to text
    bool keep_spaces = false;
    bool keep_empty_lines = false;
    bool merge = false;
    bool force = false;
    QString encoding;
    QStringList files;
};

// Returns an empty string on success, otherwise the usage message. Options may appear in any order
// and among the file names.
QString parse(const QStringList& args, Options& o) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool takes_value =
            a == QStringLiteral("--format") || a == QStringLiteral("--encoding");
        // Checked before either value option reads args[i + 1], so a trailing "--format" cannot
        // index past the end.
        if (takes_value && i + 1 >= args.size()) return a + QStringLiteral(": нужно значение");
        if (a == QStringLiteral("--format")) {
            const QString f = args[++i];
            o.format = parseFormat(f);
            if (!o.format)
                return QStringLiteral("--format: %1 — неизвестный формат; ожидается %2")
                    .arg(f, formatSpellings());
        } else if (a == QStringLiteral("--encoding")) {
            o.encoding = args[++i];
            if (!isKnownEncoding(o.encoding))
                return QStringLiteral("--encoding: ожидается utf-8 или cp1251, а не ") + o.encoding;
        } else if (a == QStringLiteral("--to-binary") || a == QStringLiteral("--to-text")) {
            // A second direction flag is refused even when it repeats the first one.
            if (o.direction != 0) return QStringLiteral("нужен один из --to-binary и --to-text");
            o.direction = a == QStringLiteral("--to-binary") ? 1 : 2;
        } else if (a == QStringLiteral("--keep-spaces")) {
            o.keep_spaces = true;
        } else if (a == QStringLiteral("--keep-empty-lines")) {
            o.keep_empty_lines = true;
        } else if (a == QStringLiteral("--merge")) {
            o.merge = true;
        } else if (a == QStringLiteral("--force")) {
            o.force = true;
        } else if (a.startsWith(QStringLiteral("--"))) {
            return QStringLiteral("неизвестный параметр ") + a;
        } else {
            o.files << a;
        }
    }
    if (!o.format) return QStringLiteral("convert: нужен --format ФОРМАТ");
    if (o.direction == 0) return QStringLiteral("convert: нужен --to-binary или --to-text");
    if (o.files.size() != 2) return QStringLiteral("convert: нужны входной и выходной файлы");
    const bool to_binary = o.direction == 1;
    // Each flag is only valid for the direction and format whose converter reads it. For example,
    // --keep-empty-lines with nc31 is refused because the NC31 writer takes no such flag.
    if (o.keep_spaces && !(to_binary && *o.format == Format::C2C42))
        return QStringLiteral("--keep-spaces относится только к --format 2c42 --to-binary");
    if (o.keep_empty_lines && !(to_binary && *o.format != Format::NC31))
        return QStringLiteral("--keep-empty-lines относится только к --format 2c42|vz --to-binary");
    if (o.merge && !(!to_binary && *o.format == Format::NC31))
        return QStringLiteral("--merge относится только к --format nc31 --to-text");
    if (!o.encoding.isEmpty() && to_binary)
        return QStringLiteral("--encoding относится только к --to-text");
    return {};
}

// The conversion buffer's result, copied out as the window does.
QByteArray takeResult(int size) {
    // The buffer is left uninitialised because CopyConversionResult fills all size bytes. If the
    // copy fails, an empty array is returned.
    QByteArray result(size, Qt::Uninitialized);
    if (!CopyConversionResult(reinterpret_cast<uint8_t*>(result.data()), size)) return {};
    return result;
}

// Reads and splits the text, then converts it once. On failure it converts again repeatedly to
// pinpoint the column before reporting.
int toBinary(const Options& o) {
    QString text;
    if (!readTextFile(o.files[0], text)) return fail(cannotReadMessage(o.files[0]));
    const QStringList lines = SplitProgramText(text);
    // The keep flags are inverted into the converter's delete flags. For NC31 they are passed but
    // unused.
    const TextConverter convert = converterFor(*o.format == Format::NC31, *o.format == Format::VZ,
                                               !o.keep_spaces, !o.keep_empty_lines);
    TConversionError e;
    int size = 0;
    if (!convert(lines, size, e)) {
        const ConversionPlace place = locateConversionError(lines, e, convert);
        return fail(QStringLiteral("%1: %2").arg(o.files[0], describeConversionError(e, place)));
    }
    const QByteArray binary = takeResult(size);
    QString error;
    // The output is written only after a successful conversion, so a failed conversion leaves any
    // existing file untouched.
    if (!writeOutput(o.files[1], binary, o.force, error)) return fail(error);
    note() << QStringLiteral("%1: %2 байт\n").arg(outputName(o.files[1])).arg(binary.size());
    return kExitOk;
}

int toText(const Options& o) {
    QFile file(o.files[0]);
    if (!file.open(QIODevice::ReadOnly)) return fail(cannotReadMessage(o.files[0]));
    const QByteArray binary = file.readAll();
    if (file.error() != QFileDevice::NoError) return fail(cannotReadMessage(o.files[0]));
    // The readers take an int byte count, so inputs larger than INT_MAX are refused before the
    // cast below.
    if (binary.size() > INT_MAX)
        return fail(QStringLiteral("Файл %1 слишком велик.").arg(o.files[0]));
    const uint8_t* data = reinterpret_cast<const uint8_t*>(binary.constData());
    const int count = static_cast<int>(binary.size());
    int size = 0;
    bool ok = false;
    switch (*o.format) {
    case Format::C2C42:
        ok = Read2C42(data, count, nullptr, size);
        break;
    case Format::VZ:
        ok = ReadVZ(data, count, nullptr, size);
        break;
    // The only remaining format is NC31; --merge reaches only this reader.
    default:
        ok = ReadNC31(data, count, o.merge, nullptr, size);
        break;
    }
    // As in the window, an empty result is a failed conversion.
    if (!ok || size <= 0)
        return fail(QStringLiteral("%1: %2").arg(o.files[0], ConversionErrorText(cecNone)));
    const QByteArray result = takeResult(size);
    // Splits the decoded buffer into lines; their count is reported in the note below.
    const QStringList lines = ConversionTextLines(result.constData(), result.size());
    QString error;
    if (!writeOutput(o.files[1], encodeLines(lines, o.encoding), o.force, error))
        return fail(error);
    note() << QStringLiteral("%1: строк %2\n").arg(outputName(o.files[1])).arg(lines.size());
    return kExitOk;
}

} // namespace

// With no arguments, help goes to stderr with the usage exit code. With --help or -h anywhere, it
// goes to stdout with success.
int runConvert(const QStringList& args) {
    if (args.isEmpty() || wantsHelp(args)) {
        (args.isEmpty() ? err() : out()) << kConvertHelp;
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    Options o;
    const QString problem = parse(args, o);
    if (!problem.isEmpty()) return usageError(problem);
    // Refused before any work: an existing output without --force.
    const QString target = outputProblem(o.files[1], o.force);
    if (!target.isEmpty()) return fail(target);
    // parse() has already guaranteed a direction of 1 or 2, so 2 is the only other case here.
    return o.direction == 1 ? toBinary(o) : toText(o);
}

} // namespace zlv::cli
