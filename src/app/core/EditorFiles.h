#pragma once
// The editor's program files: a text file opened into an entry, and an entry's text or binary
// form saved to a file. Window-free, so the rules are tested without a window.

#include "device/DeviceUnit.h"

#include <QStringConverter>
#include <QStringList>

#include <optional>

namespace zlv {

// A text file as lines, with the encoding its byte-order mark named (none: the file had no
// mark and was read as UTF-8 when valid, else Windows-1251).
struct TTextFile {
    QStringList lines;
    std::optional<QStringConverter::Encoding> bom;
};

// False (with the reason) when the file cannot be read.
bool ReadTextFile(const QString& path, TTextFile& out, QString& error);

// Lines each followed by CR LF: in the byte-order mark's encoding (mark included) when given,
// otherwise in Windows-1251; lossy is set when a character has no Windows-1251 form ("?").
QByteArray EncodeTextFile(const QStringList& lines, std::optional<QStringConverter::Encoding> bom,
                          bool* lossy = nullptr);

// Writes bytes completely or not at all: the previous file stays when anything fails.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString& error);

// The save dialog's filter and default extension for an entry, by its validity flags.
struct TSaveChoice {
    QString filter;
    QString default_ext;
};
TSaveChoice EditorSaveChoice(const TDevCatalogEntry& ce);
// Whether saving with the chosen filter (counted from 1) writes the text, else the binary form.
bool EditorSavesText(const TDevCatalogEntry& ce, int filter_index);

} // namespace zlv
