#pragma once
// Projects and files made in code for tests: programs in their binary or text form, a project
// file of them, and reading one back.

#include "app/core/ProjectFile.h"
#include "device/DeviceCatalog.h"

#include <QFile>
#include <QStringList>

#include <memory>
#include <vector>

namespace zlv::test {

inline bool writeFile(const QString& path, const QByteArray& b) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program given in its binary form (no conversion).
inline TDevCatalogEntry binaryEntry(const QString& name, const QByteArray& bytes) {
    TDevCatalogEntry e;
    e.cat_num = -1;
    e.prog_num = 1;
    StringToCatalogEntry(name, e);
    e.p_buffer = std::make_shared<QByteArray>(bytes);
    e.prog_size = static_cast<uint32_t>(bytes.size());
    e.text = std::make_shared<QStringList>();
    e.need_p_proc = false;
    e.file_bin_valid = true;
    return e;
}

// A 2С42 program given as text, converted before it is written.
inline TDevCatalogEntry textEntry(const QString& name, const QStringList& lines) {
    TDevCatalogEntry e;
    e.cat_num = -1;
    e.prog_num = 1;
    StringToCatalogEntry(name, e);
    e.p_buffer = std::make_shared<QByteArray>();
    e.text = std::make_shared<QStringList>(lines);
    e.need_p_proc = true;
    e.file_txt_valid = true;
    return e;
}

// A program text in the 2С42 binary form, built by hand from the format: every character with
// even parity in bit 7, every line ended by a line feed, spaces deleted (empty lines kept).
inline QByteArray handMade2C42(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines) {
        for (QChar ch : line) {
            if (ch == u' ') continue; // spaces are deleted, as the window and the CLI do by default
            const auto c = static_cast<uint8_t>(ch.unicode() & 0x7F);
            const bool odd = __builtin_popcount(c) % 2 != 0;
            out.append(static_cast<char>(c | (odd ? 0x80 : 0)));
        }
        out.append('\n');
    }
    return out;
}

// Saves a project of the entries; cat_nums (when given) replace the numbers the catalog assigns.
inline bool saveProject(const QString& path, std::vector<TDevCatalogEntry> entries,
                        const std::vector<int>& cat_nums = {}) {
    TDeviceCatalog catalog;
    catalog.SetMaxProgNum(10000);
    for (auto& e : entries)
        if (!catalog.AddCatalogEntry(e)) return false;
    for (size_t i = 0; i < cat_nums.size() && i < entries.size(); ++i) {
        TDevCatalogEntry e = catalog.Catalog(int(i));
        e.cat_num = cat_nums[i];
        catalog.SetCatalog(int(i), e);
    }
    TProjectHeader header;
    header.DeviceType = dtSMP2C42;
    return SaveProject(path, &catalog, header).ok;
}

struct LoadedProject {
    bool ok = false;
    std::vector<TDevCatalogEntry> entries;
};

inline LoadedProject loadProject(const QString& path) {
    TDeviceCatalog catalog;
    catalog.SetMaxProgNum(10000);
    TProjectHeader header;
    LoadedProject p;
    p.ok = OpenProject(path, catalog, header).ok;
    for (int i = 0; i < catalog.CatalogCount(); ++i)
        p.entries.push_back(catalog.Catalog(i));
    return p;
}

} // namespace zlv::test
