// zelvane-cli project: show and create project files.

#include "app/core/ProgramFiles.h"
#include "app/core/ProjectFile.h"
#include "cli/CliCommands.h"
#include "cli/CliFormat.h"
#include "cli/CliOutput.h"
#include "cli/CliProjectFile.h"
#include "cli/CliText.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace zlv::cli {
namespace {

const QString kProjectHelp = QStringLiteral(
    "использование:\n"
    "  zelvane-cli project show [--json] ФАЙЛ.zvp\n"
    "      Печатает значения заголовка и все программы файла проекта.\n"
    "  zelvane-cli project create ВЫХОД.zvp [--force] [--type 2c42|nc31] [--no-processing]\n"
    "                             [--text ФАЙЛ]... [--binary ФАЙЛ]...\n"
    "      Создаёт проект из файлов в заданном порядке: каждая программа называется по\n"
    "      имени своего файла (без расширения) и получает номер, который предлагает окно\n"
    "      программы (наибольший номер + 1). Тип проекта: 2c42 (также 2С42, 2Р22; по\n"
    "      умолчанию) или nc31 (НЦ-31, МС-2109). Кодировка текстов: по метке порядка\n"
    "      байтов, иначе UTF-8, если текст в ней допустим, иначе Windows-1251.\n"
    "      Существующий файл заменяется только с --force; \"-\" вместо имени: проект идёт\n"
    "      в стандартный вывод.\n");

// The device the project was made for, as the window's device list names it.
QString deviceTypeText(TDeviceType t) {
    // Unknown or unset device values all fall to "не выбрано".
    switch (t) {
    case dtProg:
        return QStringLiteral("СМП на программаторе USB");
    case dtSMP2C42:
        return QStringLiteral("СМП на Тальвек");
    case dtWMP2C42:
        return QStringLiteral("ВМП на Тальвек");
    default:
        return QStringLiteral("не выбрано");
    }
}

QString yesNo(bool value) {
    return value ? QStringLiteral("да") : QStringLiteral("нет");
}

// These are the JSON names for the device; any value other than the three listed is written as
// "none".
QString deviceTypeName(TDeviceType t) {
    switch (t) {
    case dtProg:
        return QStringLiteral("prog");
    case dtSMP2C42:
        return QStringLiteral("smp");
    case dtWMP2C42:
        return QStringLiteral("wmp");
    default:
        return QStringLiteral("none");
    }
}

// The result is an empty string when the stored date does not convert to a valid QDateTime, so the
// JSON and table show a blank date rather than a bogus one.
QString isoDate(TDateTime date) {
    const QDateTime dt = fromDelphiDate(date);
    return dt.isValid() ? dt.toString(Qt::ISODate) : QString();
}

// An entry with no text list gets an empty "text" array. "binary" is the program's bytes as
// lowercase hex.
QJsonObject entryJson(const TDevCatalogEntry& ce) {
    QJsonArray lines;
    if (ce.text)
        for (const QString& line : *ce.text)
            lines.append(line);
    QJsonObject o;
    o[QStringLiteral("cat_num")] = ce.cat_num;
    o[QStringLiteral("prog_num")] = ce.prog_num;
    o[QStringLiteral("name")] = CatalogEntryName(ce);
    o[QStringLiteral("prog_size")] = static_cast<qint64>(ce.prog_size);
    o[QStringLiteral("control_sum")] = static_cast<qint64>(ce.control_sum);
    o[QStringLiteral("date")] = isoDate(ce.date);
    o[QStringLiteral("need_p_proc")] = ce.need_p_proc;
    o[QStringLiteral("file_bin_valid")] = ce.file_bin_valid;
    o[QStringLiteral("file_txt_valid")] = ce.file_txt_valid;
    o[QStringLiteral("text")] = lines;
    o[QStringLiteral("binary")] = QString::fromLatin1(programBytes(ce).toHex());
    return o;
}

// "--json" may stand before or after the file. Any other "--" option, or a second path, is a usage
// error before anything is opened.
int show(const QStringList& args) {
    bool json = false;
    QString path;
    for (const QString& a : args) {
        if (a == QStringLiteral("--json"))
            json = true;
        else if (a.startsWith(QStringLiteral("--")))
            return usageError(QStringLiteral("неизвестный параметр ") + a);
        else if (path.isEmpty())
            path = a;
        else
            return usageError(QStringLiteral("project show: нужен один файл"));
    }
    if (path.isEmpty()) return usageError(QStringLiteral("project show: нужен ФАЙЛ.zvp"));

    // Show what the file holds, not what a module's catalog would take of it.
    TDeviceCatalog catalog;
    catalog.SetMaxProgNum(std::numeric_limits<int>::max());
    TProjectHeader header;
    // On failure, openProjectFile has already replaced the message with one naming the cause:
    // missing, folder, unreadable, not a project, or damaged.
    const ProjectFileOutcome outcome = openProjectFile(path, catalog, header);
    if (!outcome.ok) return fail(outcome.message);

    // The JSON has the header fields plus one object per catalog entry, in catalog order, printed
    // indented on stdout.
    if (json) {
        QJsonArray entries;
        for (int i = 0; i < catalog.CatalogCount(); ++i)
            entries.append(entryJson(catalog.Catalog(i)));
        QJsonObject o;
        o[QStringLiteral("device_type")] = deviceTypeName(header.DeviceType);
        o[QStringLiteral("need_proc")] = header.need_proc;
        o[QStringLiteral("processor_type")] = header.processor_type;
        o[QStringLiteral("hex")] = header.hex;
        o[QStringLiteral("entries")] = entries;
        out() << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
        return 0;
    }
    // Only processor_type 1 is shown as НЦ-31; every other value is shown as the 2С42 type.
    out() << QStringLiteral("устройство:        %1\n").arg(deviceTypeText(header.DeviceType))
          << QStringLiteral("обработка файлов:  %1\n").arg(yesNo(header.need_proc))
          << QStringLiteral("тип проекта:       %1\n")
                 .arg(header.processor_type == 1 ? QStringLiteral(u"НЦ-31 / МС-2109")
                                                 : QStringLiteral(u"2С42 / 2Р22"))
          << QStringLiteral("двоичный вид:      %1\n").arg(yesNo(header.hex))
          << QStringLiteral("программ:          %1\n\n").arg(catalog.CatalogCount());
    // Column heads: catalog entry, program number, binary size, control sum, text lines,
    // processing, date, name.
    out() << QStringLiteral("%1 %2 %3 %4 %5 %6 %7  %8\n")
                 .arg(QStringLiteral("кат"), 4)
                 .arg(QStringLiteral("номер"), 5)
                 .arg(QStringLiteral("размер"), 7)
                 .arg(QStringLiteral("сумма"), 10)
                 .arg(QStringLiteral("строк"), 5)
                 .arg(QStringLiteral("обр."), 5)
                 .arg(QStringLiteral("дата"), -19)
                 .arg(QStringLiteral("название"));
    // cat_num is printed 1-based. The size shows "---" when the binary is not valid, and the line
    // count is 0 when the text is invalid or absent.
    for (int i = 0; i < catalog.CatalogCount(); ++i) {
        const TDevCatalogEntry ce = catalog.Catalog(i);
        out() << QStringLiteral("%1 %2 %3 %4 %5 %6 %7  %8\n")
                     .arg(ce.cat_num + 1, 4)
                     .arg(ce.prog_num, 5)
                     .arg(ce.file_bin_valid ? QString::number(ce.prog_size) : QStringLiteral("---"),
                          7)
                     .arg(ce.control_sum, 10)
                     .arg(ce.file_txt_valid ? (ce.text ? ce.text->size() : 0) : 0, 5)
                     .arg(yesNo(ce.need_p_proc), 5)
                     .arg(isoDate(ce.date), -19)
                     .arg(CatalogEntryName(ce));
    }
    return 0;
}

// Options and input files may come in any order. The inputs keep the order given, and that order
// decides catalog position and program numbers.
int create(const QStringList& args) {
    QString target;
    bool force = false;
    TProjectHeader header;
    header.DeviceType = dtProg; // the window's first device: the USB programmer
    struct Input {
        QString path;
        bool is_text;
    };
    QList<Input> inputs;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool takes_value = a == QStringLiteral("--type") || a == QStringLiteral("--text") ||
                                 a == QStringLiteral("--binary");
        // The check comes before any value is consumed, so "--text" as the last argument is a
        // usage error rather than an out-of-range read.
        if (takes_value && i + 1 >= args.size())
            return usageError(a + QStringLiteral(": нужно значение"));
        if (a == QStringLiteral("--type")) {
            const QString t = args[++i];
            const std::optional<Format> format = parseFormat(t);
            // parseFormat may know other formats. Only these two are accepted, and an unrecognised
            // value gives std::nullopt, which matches neither branch.
            if (format == Format::C2C42)
                header.processor_type = 0;
            else if (format == Format::NC31)
                header.processor_type = 1;
            else
                return usageError(
                    QStringLiteral("--type: ожидается 2c42 (2С42) или nc31 (НЦ-31), а не ") + t);
        } else if (a == QStringLiteral("--force")) {
            force = true;
        } else if (a == QStringLiteral("--no-processing")) {
            header.need_proc = false;
        } else if (a == QStringLiteral("--text") || a == QStringLiteral("--binary")) {
            // The flag itself decides the kind: true for --text, false for --binary.
            inputs.append({args[++i], a == QStringLiteral("--text")});
        } else if (a.startsWith(QStringLiteral("--"))) {
            return usageError(QStringLiteral("неизвестный параметр ") + a);
        } else if (target.isEmpty()) {
            target = a;
        } else {
            return usageError(QStringLiteral("project create: нужен один выходной файл"));
        }
    }
    if (target.isEmpty()) return usageError(QStringLiteral("project create: нужен ВЫХОД.zvp"));
    // The output is checked before any input is read. An existing file without --force, or an
    // unusable target, fails with nothing done.
    OutputFile output;
    QString error;
    if (!output.begin(target, force, error)) return fail(error);

    TDeviceCatalog catalog;
    // With this capacity, a 101st input fails with the "catalog full" message that names the
    // limit.
    catalog.SetMaxProgNum(100); // the catalog capacity the window starts with
    for (const Input& input : inputs) {
        TDevCatalogEntry ce;
        // The number is proposed from the catalog built so far, so each file gets the next one.
        // The name drops only the last suffix, for example "prog.v2.txt" becomes "prog.v2".
        if (!MakeFileEntry(input.path, ProposedProgNum(catalog),
                           QFileInfo(input.path).completeBaseName(), input.is_text, ce))
            return fail(cannotReadMessage(input.path));
        if (!catalog.AddCatalogEntry(ce))
            return fail(QStringLiteral("Каталог заполнен: в проекте не больше %1 программ.")
                            .arg(catalog.MaxProgNum()));
    }
    // The save goes to output.path(): the target itself, or a temporary file when the target is
    // "-". Whether it may replace an existing file comes from begin().
    const ProjectFileOutcome outcome =
        SaveProjectSafely(output.path(), &catalog, header, output.replace());
    // The save's message is prefixed with the target as the user typed it, so "-" appears as is.
    if (!outcome.ok) return fail(QStringLiteral("%1: %2").arg(target, outcome.message));
    // For "-", this copies the saved temporary file to stdout. It must come after a successful
    // save.
    if (!output.deliver(error)) return fail(error);
    // The summary goes through note(), so --quiet silences it.
    note()
        << QStringLiteral("%1: программ %2\n").arg(outputName(target)).arg(catalog.CatalogCount());
    return kExitOk;
}

} // namespace

// Called with no arguments, it prints help to stderr and exits with the usage status. An explicit
// --help or -h prints to stdout and succeeds.
int runProject(const QStringList& args) {
    if (args.isEmpty() || args.first() == QStringLiteral("--help") ||
        args.first() == QStringLiteral("-h")) {
        (args.isEmpty() ? err() : out()) << kProjectHelp;
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    const QString sub = args.first();
    const QStringList rest = args.mid(1);
    // A help request after the subcommand wins, even when that subcommand is unknown.
    if (wantsHelp(rest)) {
        out() << kProjectHelp;
        return kExitOk;
    }
    if (sub == QStringLiteral("show")) return show(rest);
    if (sub == QStringLiteral("create")) return create(rest);
    return usageError(
        QStringLiteral("неизвестная команда project «%1» (см. zelvane-cli project --help)")
            .arg(sub));
}

} // namespace zlv::cli
