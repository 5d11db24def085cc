/*
 * Formats the version constants into the strings the operator sees. The static_assert ties them to
 * kProjectVersion, which packs major, minor and release into the top three bytes: 1.1.7 gives
 * 0x01010700.
 */
#include "app/core/AppVersion.h"

#include "app/core/ProjectFile.h"

namespace zlv {

// The project file carries the same three numbers.
static_assert(kProjectVersion == (uint32_t(kVersionMajor) << 24 | uint32_t(kVersionMinor) << 16 |
                                  uint32_t(kVersionRelease) << 8));

QString StrVersion() {
    return QStringLiteral(u"v%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRelease);
}

QString AppTitle() {
    return QStringLiteral(u"Зелвейн ") + StrVersion();
}

QString MainCaption(const QString& project_name) {
    return AppTitle() + QStringLiteral(u" - ") + project_name;
}

} // namespace zlv
