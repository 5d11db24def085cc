#pragma once
// The recovery file: where a project with unsaved changes goes when the program is told to end
// (SIGTERM, SIGINT, SIGHUP) and cannot ask the operator, so that the next start can offer it.

#include "app/core/ProjectFile.h"

#include <QString>

namespace zlv {

struct TRecoveryInfo {
    QString path;          // the recovery project file
    QString original_name; // the project's name when it was saved there ("Проект.zvp" if new)
};

// The recovery file in the user's data folder ($XDG_DATA_HOME/zelvane, by default
// ~/.local/share/zelvane); folder may name another one (tests).
QString RecoveryFilePath(const QString& folder = {});

// Saves the project to the recovery file (completely or not at all) and remembers its name.
ProjectFileOutcome SaveRecoveryProject(const TDeviceCatalog* catalog, const TProjectHeader& header,
                                       const QString& project_name, const QString& folder = {});

// The recovery file left by an earlier run, if there is one.
bool FindRecoveryProject(TRecoveryInfo& info, const QString& folder = {});

// Forgets the recovery file once the operator has taken or declined it.
void DiscardRecoveryProject(const QString& folder = {});

} // namespace zlv
