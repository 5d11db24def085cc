/*
 * Maps an operator-typed format name to Format. The name is folded (lower-cased, with spaces,
 * hyphens and slashes removed) and compared against a fixed table of Latin and Cyrillic spellings.
 * For example, "ВЗ-20х" folds to "вз20х" and gives VZ.
 */
#include "cli/CliFormat.h"

#include <QStringList>

#include <array>
#include <utility>

namespace zlv::cli {

namespace {

// Compared after lower-casing and dropping spaces, hyphens and slashes.
QString folded(const QString& name) {
    QString f = name.toLower();
    f.remove(u' ');
    f.remove(u'-');
    f.remove(u'/');
    return f;
}

} // namespace

std::optional<Format> parseFormat(const QString& name) {
    // The array's declared size must match the number of entries, so adding a spelling also means
    // raising 12.
    static const std::array<std::pair<const char16_t*, Format>, 12> names = {{
        {u"2c42", Format::C2C42},
        {u"2с42", Format::C2C42}, // Cyrillic С
        {u"2р22", Format::C2C42}, // Cyrillic Р: the same format
        {u"2p22", Format::C2C42},
        {u"vz", Format::VZ},
        {u"вз", Format::VZ},
        {u"вз20х", Format::VZ},
        {u"vz20x", Format::VZ},
        {u"nc31", Format::NC31},
        {u"нц31", Format::NC31},
        {u"мс2109", Format::NC31},
        {u"ms2109", Format::NC31},
    }};
    const QString f = folded(name);
    for (const auto& [spelling, format] : names)
        if (f == QString::fromUtf16(spelling)) return format;
    return std::nullopt;
}

QString formatSpellings() {
    return QStringLiteral("2c42 (2С42, 2Р22), vz (ВЗ-20х) или nc31 (НЦ-31, МС-2109)");
}

} // namespace zlv::cli
