/*
 * Explains why a project file failed to open. It runs OpenProject first and, only on failure,
 * checks the path in order: missing, a folder, not openable, not starting with the project magic
 * once inflated, or else a damaged project. Only the message is changed; the rest of OpenProject's
 * outcome is returned as is.
 */
#include "cli/CliProjectFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <zlib.h>

namespace zlv::cli {

namespace {

// Whether the file's zlib stream starts with the project magic; only its first bytes are
// inflated.
bool startsLikeProject(QFile& file) {
    // Only the first 4096 compressed bytes are read. They must inflate to at least the four magic
    // bytes, or the file counts as not a project.
    const QByteArray head = file.read(4096);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    char magic[4] = {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(head.constData()));
    z.avail_in = static_cast<uInt>(head.size());
    z.next_out = reinterpret_cast<Bytef*>(magic);
    z.avail_out = sizeof magic;
    int rc = Z_OK;
    // The loop stops once four bytes are out, when input runs out, or when inflate returns
    // anything other than Z_OK, such as stream end or a data error.
    while (z.avail_out > 0 && z.avail_in > 0 && rc == Z_OK)
        rc = inflate(&z, Z_NO_FLUSH);
    inflateEnd(&z);
    return z.avail_out == 0 && std::memcmp(magic, "ZL_V", 4) == 0;
}

} // namespace

ProjectFileOutcome openProjectFile(const QString& path, TDeviceCatalog& catalog,
                                   TProjectHeader& header) {
    ProjectFileOutcome outcome = OpenProject(path, catalog, header);
    if (outcome.ok) return outcome;
    QFile file(path);
    if (!QFileInfo::exists(path))
        outcome.message = QStringLiteral("Ошибка открытия файла. Файл %1 не найден.").arg(path);
    else if (QFileInfo(path).isDir())
        outcome.message = QStringLiteral("Ошибка открытия файла. %1 - папка, а не файл.").arg(path);
    else if (!file.open(QIODevice::ReadOnly))
        outcome.message = QStringLiteral("Ошибка открытия файла. Нет доступа к %1.").arg(path);
    else if (!startsLikeProject(file))
        outcome.message = QStringLiteral("Ошибка открытия файла. %1 - не файл проекта.").arg(path);
    else
        outcome.message =
            QStringLiteral("Ошибка открытия файла. Файл проекта %1 повреждён.").arg(path);
    return outcome;
}

} // namespace zlv::cli
