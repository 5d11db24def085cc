#pragma once
// zelvane-cli module verify-project and write-project --verify: whether the module holds exactly
// a project, compared program by program with the project as a write would store it.

#include "app/core/ProjectFile.h"
#include "app/core/ProjectTransfer.h"

#include <QString>

#include <functional>

namespace zlv::cli {

// The conversion a write applies to a project: a network device always takes 2С42 programs
// with processing on, as the window sets it; the programmer takes the project's own type.
TConversionSettings moduleWriteSettings(TConversionSettings options, bool usb,
                                        const TProjectHeader& header);
// The fixed-slot layout: the programmer with an НЦ-31 project and processing on.
bool fixedSlotWrite(bool usb, const TConversionSettings& settings);

// Runs read-project's read sequence into the device's catalog to its end, reading on after a
// control-sum error; the outcome of the transfer (not ok when it did not start or finish).
using ModuleReader = std::function<TTransferOutcome(bool fixed_slot)>;

// verify-project IN.zvp: the exit status.
int verifyProjectFile(TDeviceClass& device, const ModuleReader& read, const QString& path,
                      const TConversionSettings& options, bool usb);

// After a write that succeeded: the device's catalog holds the project as it was written; reads
// the module back and compares. The exit status.
int verifyWritten(TDeviceClass& device, const ModuleReader& read, bool fixed_slot);

} // namespace zlv::cli
