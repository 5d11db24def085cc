#include "cli/CliVerify.h"

#include "app/core/ProjectVerify.h"
#include "cli/CliCommands.h"

namespace zlv::cli {

namespace {

// The write loads a project into a catalog of this capacity.
constexpr int kProjectCapacity = 100;

// Runs the read; false (with the error said) when the module could not be read whole.
bool readModule(const ModuleReader& read, bool fixed_slot) {
    const TTransferOutcome outcome = read(fixed_slot);
    if (outcome.ok) return true;
    fail(outcome.message.isEmpty() ? QStringLiteral("Модуль не прочитан.") : outcome.message);
    return false;
}

// One line per program and the summary; the exit status.
int report(const std::vector<TDevCatalogEntry>& project, const TDeviceCatalog& module,
           bool fixed_slot) {
    const std::vector<TProgramVerdict> verdicts =
        VerifyProject(project, CatalogEntries(module), fixed_slot);
    for (const TProgramVerdict& v : verdicts)
        out() << VerdictLine(v) << u'\n';
    out() << VerifySummary(verdicts) << u'\n';
    out().flush();
    return ModuleHoldsProject(verdicts) ? 0 : kDiffersExitStatus;
}

} // namespace

QString verifyHelp() {
    return QStringLiteral(
        "\n"
        "verify-project IN.zvp, write-project --verify:\n"
        "  Reads the module's catalog and every program as read-project does and compares them\n"
        "  with the project as write-project would store it: texts converted with the same\n"
        "  options (--vz200, --keep-spaces, --keep-empty-lines, --settings; the project type\n"
        "  from the file), with processing off the text in Windows-1251, binary forms as they\n"
        "  are. Programs are matched by program number, not by position or catalog number (the\n"
        "  compact layout renumbers the catalog when it writes). One line per program on stdout:\n"
        "    \"Программа N «NAME»: совпадает\"\n"
        "    \"... отличается с байта K\"   the first differing byte, K counted from 0; both\n"
        "                                  sizes follow when they differ\n"
        "    \"... отличается: FIELDS\"     catalog fields the module keeps: имя (its first 127\n"
        "                                  bytes), надпись индикатора, признак обработки, дата\n"
        "                                  (when the project's entry has one), место в каталоге\n"
        "                                  (fixed-slot НЦ-31 modules only), контрольная сумма в\n"
        "                                  модуле (the stored sum does not match its bytes)\n"
        "    \"... нет в модуле\", \"... лишняя в модуле\"\n"
        "  then a summary line. The module holds exactly the project when every program of\n"
        "  both sides is \"совпадает\". Exit status: 0 when it does; 3 when it does not\n"
        "  (write-project --verify then also says the write did not verify); 1 when no\n"
        "  comparison could be made (the device, the read, or a project that the write would\n"
        "  refuse); 2 for wrong arguments; 130 when cancelled.\n");
}

TConversionSettings moduleWriteSettings(TConversionSettings options, bool usb,
                                        const TProjectHeader& header) {
    options.need_proc = usb ? header.need_proc : true;
    options.processor_type = usb ? header.processor_type : 0;
    return options;
}

bool fixedSlotWrite(bool usb, const TConversionSettings& settings) {
    return usb && settings.need_proc && settings.processor_type == 1;
}

int verifyProjectFile(TDeviceClass& device, const ModuleReader& read, const QString& path,
                      const TConversionSettings& options, bool usb) {
    TDeviceCatalog project;
    project.SetMaxProgNum(kProjectCapacity);
    TProjectHeader header;
    const ProjectFileOutcome opened = OpenProject(path, project, header);
    if (!opened.ok) return fail(QStringLiteral("%1: %2").arg(path, opened.message));
    if (opened.not_loaded > 0) return fail(opened.message);
    const TConversionSettings settings = moduleWriteSettings(options, usb, header);
    const bool fixed_slot = fixedSlotWrite(usb, settings);
    if (!readModule(read, fixed_slot)) return 1;
    // Prepared as the write prepares it, with the layout values the read set for this module.
    project.SetMaxProgNum(device.MaxProgNum());
    project.SetMoreMPCatNum(device.MoreMPCatNum());
    project.SetMoreMPZoneNum(device.MoreMPZoneNum());
    TTransferOutcome refused;
    if (!TProjectTransfer::PrepareForWrite(project, fixed_slot, settings,
                                           ProjectTypeConverter(settings), refused)) {
        if (refused.entry >= 0 && refused.conversion.line > 0)
            err() << TProjectTransfer::ProgramLine(refused.entry + 1,
                                                   project.Catalog(refused.entry))
                  << QStringLiteral(", строка %1\n").arg(refused.conversion.line);
        return fail(refused.message);
    }
    return report(CatalogEntries(project), device, fixed_slot);
}

int verifyWritten(TDeviceClass& device, const ModuleReader& read, bool fixed_slot) {
    const std::vector<TDevCatalogEntry> written = CatalogEntries(device);
    if (!readModule(read, fixed_slot))
        return fail(QStringLiteral("Проверка после записи не выполнена: запись не подтверждена."));
    const int status = report(written, device, fixed_slot);
    if (status != 0)
        fail(QStringLiteral("Проверка после записи: модуль не совпадает с проектом, запись не "
                            "подтверждена."));
    return status;
}

} // namespace zlv::cli
