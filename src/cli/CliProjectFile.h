#pragma once
// Opening a project file for a verb, with an error that says what is wrong: the file cannot be
// read, it is not a project file at all, or it is a damaged project.

#include "app/core/ProjectFile.h"

namespace zlv::cli {

// The outcome of OpenProject; when it failed, its message is replaced by the precise one.
ProjectFileOutcome openProjectFile(const QString& path, TDeviceCatalog& catalog,
                                   TProjectHeader& header);

} // namespace zlv::cli
