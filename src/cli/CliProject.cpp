// zelvane-cli project: show and create project files.

#include "app/core/ProgramFiles.h"
#include "app/core/ProjectFile.h"
#include "cli/CliCommands.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace zlv::cli {
namespace {

const QString kProjectHelp = QStringLiteral(
    "usage:\n"
    "  zelvane-cli project show [--json] FILE.zvp\n"
    "      Print the header values and every entry of a project file.\n"
    "  zelvane-cli project create OUT.zvp [--type 2c42|nc31] [--no-processing]\n"
    "                             [--text FILE]... [--binary FILE]...\n"
    "      Make a project of the files in the order given, each named after its file's base\n"
    "      name and numbered as the window proposes (highest program number + 1). Text files\n"
    "      are decoded by their byte-order mark, else as UTF-8 when valid, else Windows-1251.\n");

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

QString isoDate(TDateTime date) {
    const QDateTime dt = fromDelphiDate(date);
    return dt.isValid() ? dt.toString(Qt::ISODate) : QString();
}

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

int show(const QStringList& args) {
    bool json = false;
    QString path;
    for (const QString& a : args) {
        if (a == QStringLiteral("--json"))
            json = true;
        else if (a.startsWith(QStringLiteral("--")))
            return fail(QStringLiteral("unknown option ") + a);
        else if (path.isEmpty())
            path = a;
        else
            return fail(QStringLiteral("more than one file given"));
    }
    if (path.isEmpty()) return fail(QStringLiteral("project show needs a FILE.zvp"));

    // Show what the file holds, not what a module's catalog would take of it.
    TDeviceCatalog catalog;
    catalog.SetMaxProgNum(std::numeric_limits<int>::max());
    TProjectHeader header;
    const ProjectFileOutcome outcome = OpenProject(path, catalog, header);
    if (!outcome.ok) return fail(QStringLiteral("%1: %2").arg(path, outcome.message));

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
    out() << QStringLiteral("device type:    %1\n").arg(deviceTypeName(header.DeviceType))
          << QStringLiteral("processing:     %1\n").arg(header.need_proc ? u"yes" : u"no")
          << QStringLiteral("project type:   %1\n")
                 .arg(header.processor_type == 1 ? QStringLiteral(u"НЦ-31 / МС-2109")
                                                 : QStringLiteral(u"2С42 / 2Р22"))
          << QStringLiteral("hex view:       %1\n").arg(header.hex ? u"yes" : u"no")
          << QStringLiteral("entries:        %1\n\n").arg(catalog.CatalogCount());
    out() << QStringLiteral("%1 %2 %3 %4 %5 %6 %7  %8\n")
                 .arg(QStringLiteral("cat"), 4)
                 .arg(QStringLiteral("prog"), 5)
                 .arg(QStringLiteral("size"), 7)
                 .arg(QStringLiteral("sum"), 10)
                 .arg(QStringLiteral("text"), 5)
                 .arg(QStringLiteral("proc"), 5)
                 .arg(QStringLiteral("date"), -19)
                 .arg(QStringLiteral("name"));
    for (int i = 0; i < catalog.CatalogCount(); ++i) {
        const TDevCatalogEntry ce = catalog.Catalog(i);
        out() << QStringLiteral("%1 %2 %3 %4 %5 %6 %7  %8\n")
                     .arg(ce.cat_num + 1, 4)
                     .arg(ce.prog_num, 5)
                     .arg(ce.file_bin_valid ? QString::number(ce.prog_size) : QStringLiteral("---"),
                          7)
                     .arg(ce.control_sum, 10)
                     .arg(ce.file_txt_valid ? (ce.text ? ce.text->size() : 0) : 0, 5)
                     .arg(ce.need_p_proc ? QStringLiteral("yes") : QStringLiteral("no"), 5)
                     .arg(isoDate(ce.date), -19)
                     .arg(CatalogEntryName(ce));
    }
    return 0;
}

int create(const QStringList& args) {
    QString target;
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
        if (takes_value && i + 1 >= args.size()) return fail(a + QStringLiteral(" needs a value"));
        if (a == QStringLiteral("--type")) {
            const QString t = args[++i];
            if (t == QStringLiteral("2c42"))
                header.processor_type = 0;
            else if (t == QStringLiteral("nc31"))
                header.processor_type = 1;
            else
                return fail(QStringLiteral("--type is 2c42 or nc31, not ") + t);
        } else if (a == QStringLiteral("--no-processing")) {
            header.need_proc = false;
        } else if (a == QStringLiteral("--text") || a == QStringLiteral("--binary")) {
            inputs.append({args[++i], a == QStringLiteral("--text")});
        } else if (a.startsWith(QStringLiteral("--"))) {
            return fail(QStringLiteral("unknown option ") + a);
        } else if (target.isEmpty()) {
            target = a;
        } else {
            return fail(QStringLiteral("more than one output file given"));
        }
    }
    if (target.isEmpty()) return fail(QStringLiteral("project create needs an OUT.zvp"));

    TDeviceCatalog catalog;
    catalog.SetMaxProgNum(100); // the catalog capacity the window starts with
    for (const Input& input : inputs) {
        TDevCatalogEntry ce;
        if (!MakeFileEntry(input.path, ProposedProgNum(catalog),
                           QFileInfo(input.path).completeBaseName(), input.is_text, ce))
            return fail(QStringLiteral("cannot read ") + input.path);
        if (!catalog.AddCatalogEntry(ce))
            return fail(
                QStringLiteral("the catalog holds at most %1 programs").arg(catalog.MaxProgNum()));
    }
    const ProjectFileOutcome outcome = SaveProject(target, &catalog, header);
    if (!outcome.ok) return fail(QStringLiteral("%1: %2").arg(target, outcome.message));
    out() << QStringLiteral("%1: %2 programs\n").arg(target).arg(catalog.CatalogCount());
    return 0;
}

} // namespace

int runProject(const QStringList& args) {
    if (args.isEmpty() || args.first() == QStringLiteral("--help") ||
        args.first() == QStringLiteral("-h")) {
        out() << kProjectHelp;
        return args.isEmpty() ? 2 : 0;
    }
    const QString sub = args.first();
    const QStringList rest = args.mid(1);
    if (wantsHelp(rest)) {
        out() << kProjectHelp;
        return 0;
    }
    if (sub == QStringLiteral("show")) return show(rest);
    if (sub == QStringLiteral("create")) return create(rest);
    return fail(QStringLiteral("unknown project command '%1' (try project --help)").arg(sub));
}

} // namespace zlv::cli
