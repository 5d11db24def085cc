#pragma once
// The program's version as the operator sees it and as the project file stores it.

#include <QString>

namespace zlv {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 1;
constexpr int kVersionRelease = 7;

// "v1.1.7"
QString StrVersion();

// "Зелвейн v1.1.7": the application title, and the start of every window caption.
QString AppTitle();

// The main window's caption for a project: "Зелвейн v1.1.7 - Проект.zvp".
QString MainCaption(const QString& project_name);

} // namespace zlv
