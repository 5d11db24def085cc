/*
 * Takes a theme icon by name, falling back to a bundled resource PNG.
 */
#include "app/AppIcons.h"

namespace zlv {

QIcon AppIcon(const char* theme_name, const char* fallback) {
    const QIcon bundled(QStringLiteral(u":/icons/%1.png").arg(QLatin1String(fallback)));
    return QIcon::fromTheme(QLatin1String(theme_name), bundled);
}

} // namespace zlv
