#pragma once
// Tool-bar icons: the desktop's icon theme first, our bundled drawing where the theme has none.

#include <QIcon>

namespace zlv {

// theme_name: a freedesktop icon name ("document-open"); fallback: a bundled icon's base name
// ("open" for :/icons/open.png).
QIcon AppIcon(const char* theme_name, const char* fallback);

} // namespace zlv
