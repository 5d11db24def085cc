/*
 * Keeps the recovery project and a small text file holding the project's name in one folder: the
 * given one, or the generic data location plus "/zelvane". SaveRecoveryProject creates the folder,
 * writes the project and only then the name. FindRecoveryProject reports the project file and
 * whatever name can be read. DiscardRecoveryProject removes both files.
 */
#include "app/core/RecoveryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace zlv {

namespace {

// An empty folder selects the default location; every path function goes through here, so all of
// them agree on the folder.
QString folderOrDefault(const QString& folder) {
    if (!folder.isEmpty()) return folder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral(u"/zelvane");
}

// The project's name lives beside the recovery file, so the caption can show it again.
QString namePath(const QString& folder) {
    return folderOrDefault(folder) + QStringLiteral(u"/recovery-name.txt");
}

} // namespace

QString RecoveryFilePath(const QString& folder) {
    return folderOrDefault(folder) + QStringLiteral(u"/recovery.zvp");
}

ProjectFileOutcome SaveRecoveryProject(const TDeviceCatalog* catalog, const TProjectHeader& header,
                                       const QString& project_name, const QString& folder) {
    ProjectFileOutcome out;
    if (!QDir().mkpath(folderOrDefault(folder))) {
        out.message = QStringLiteral(u"Не удалось создать папку %1").arg(folderOrDefault(folder));
        return out;
    }
    out = SaveProject(RecoveryFilePath(folder), catalog, header);
    if (!out.ok) return out;
    // A failure to write the name does not change the outcome, which is the project save's. An
    // earlier name file then stays in place.
    QSaveFile name(namePath(folder));
    if (name.open(QIODevice::WriteOnly)) {
        name.write(project_name.toUtf8());
        name.commit();
    }
    return out;
}

bool FindRecoveryProject(TRecoveryInfo& info, const QString& folder) {
    info.path = RecoveryFilePath(folder);
    if (!QFileInfo(info.path).isFile()) return false;
    QFile name(namePath(folder));
    // A missing or unreadable name file still counts as found, with an empty name.
    info.original_name =
        name.open(QIODevice::ReadOnly) ? QString::fromUtf8(name.readAll()) : QString();
    return true;
}

void DiscardRecoveryProject(const QString& folder) {
    QFile::remove(RecoveryFilePath(folder));
    QFile::remove(namePath(folder));
}

} // namespace zlv
