#pragma once
// Program formats as the operator names them: the Latin spellings of the options and the
// Cyrillic ones the window and "project show" print ("2С42", "НЦ-31", ...), in any case.

#include <QString>

#include <optional>

namespace zlv::cli {

enum class Format { C2C42, VZ, NC31 };

std::optional<Format> parseFormat(const QString& name);

// The accepted spellings, for messages and help texts.
QString formatSpellings();

} // namespace zlv::cli
