/*
 * Checks that a module holds a project. verifyProjectFile opens the project, derives the write's
 * conversion and slot layout, reads the module, and prepares the project as a write would with the
 * layout the read set. verifyWritten instead snapshots the catalog just written and reads back.
 * Both end in report, which prints a verdict line per program and a summary, and returns kExitOk
 * or kExitDiffers.
 */
#include "cli/CliVerify.h"

#include "app/core/ProjectVerify.h"
#include "cli/CliCommands.h"
#include "cli/CliConversionPlace.h"
#include "cli/CliProjectFile.h"

namespace zlv::cli {

namespace {

// The write loads a project into a catalog of this capacity.
constexpr int kProjectCapacity = 100;

// Runs the read; false (with the error said) when the module could not be read whole.
bool readModule(const ModuleReader& read, bool fixed_slot) {
    const TTransferOutcome outcome = read(fixed_slot);
    if (outcome.ok) return true;
    // An empty message from the read is replaced, so the user always sees a reason.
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
    // This is kExitOk only when the verdicts show the module holds the project, otherwise
    // kExitDiffers (exit 3 in the help).
    return ModuleHoldsProject(verdicts) ? kExitOk : kExitDiffers;
}

} // namespace

TConversionSettings moduleWriteSettings(TConversionSettings options, bool usb,
                                        const TProjectHeader& header) {
    // For a network device, processing is forced on and the type set to 0 whatever the project
    // says. Only the programmer takes the header's values.
    options.need_proc = usb ? header.need_proc : true;
    options.processor_type = usb ? header.processor_type : 0;
    return options;
}

bool fixedSlotWrite(bool usb, const TConversionSettings& settings) {
    // For example, usb true, need_proc true and processor_type 1 gives the fixed-slot layout. A
    // network device never does, since its type is forced to 0.
    return usb && settings.need_proc && settings.processor_type == 1;
}

int verifyProjectFile(TDeviceClass& device, const ModuleReader& read, const QString& path,
                      const TConversionSettings& options, bool usb) {
    TDeviceCatalog project;
    project.SetMaxProgNum(kProjectCapacity);
    TProjectHeader header;
    const ProjectFileOutcome opened = openProjectFile(path, project, header);
    if (!opened.ok) return fail(opened.message);
    // A project that opened with some programs not loaded is refused, using the message
    // OpenProject gave.
    if (opened.not_loaded > 0) return fail(opened.message);
    const TConversionSettings settings = moduleWriteSettings(options, usb, header);
    const bool fixed_slot = fixedSlotWrite(usb, settings);
    // The read must come first, because it sets the device's layout values that the project is
    // then given.
    if (!readModule(read, fixed_slot)) return kExitFailed;
    // Prepared as the write prepares it, with the layout values the read set for this module.
    project.SetMaxProgNum(device.MaxProgNum());
    project.SetMoreMPCatNum(device.MoreMPCatNum());
    project.SetMoreMPZoneNum(device.MoreMPZoneNum());
    TTransferOutcome refused;
    if (!TProjectTransfer::PrepareForWrite(project, fixed_slot, settings,
                                           ProjectTypeConverter(settings), refused)) {
        // A conversion refused at a known entry and line gets the detailed refusal. Any other
        // refusal prints its own message.
        if (refused.entry >= 0 && refused.conversion.line > 0)
            return fail(conversionRefusal(project, settings, refused));
        return fail(refused.message);
    }
    return report(CatalogEntries(project), device, fixed_slot);
}

int verifyWritten(TDeviceClass& device, const ModuleReader& read, bool fixed_slot) {
    // The written catalog is copied before the read, because reading the module refills the
    // device's catalog that report compares against.
    const std::vector<TDevCatalogEntry> written = CatalogEntries(device);
    if (!readModule(read, fixed_slot))
        return fail(QStringLiteral("Проверка после записи не выполнена: запись не подтверждена."));
    const int status = report(written, device, fixed_slot);
    // A mismatch adds an error line but keeps status kExitDiffers, not the general failure code.
    if (status != 0)
        fail(QStringLiteral("Проверка после записи: модуль не совпадает с проектом, запись не "
                            "подтверждена."));
    return status;
}

} // namespace zlv::cli
