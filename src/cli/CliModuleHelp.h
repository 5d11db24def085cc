#pragma once
// The help pages of zelvane-cli module: the overview and one page per module verb.

#include <QString>

namespace zlv::cli {

bool isModuleVerb(const QString& name);
QString moduleHelp();
QString moduleVerbHelp(const QString& verb);

} // namespace zlv::cli
