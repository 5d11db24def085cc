/*
 * Window-free functions behind the catalog grid. They order rows by catalog number, build each
 * entry's cells, apply the fixed-slot numbering rule and write the tab-separated Windows-1251
 * export. Rows built by CatalogRowCells are what CatalogExportText serialises.
 */
#include "app/core/CatalogRows.h"

#include "platform/Cp1251.h"

#include <QFileInfo>

namespace zlv {

bool IsFixedSlotCase(TDeviceType device_type, int processor_type, bool need_proc) {
    return device_type == dtProg && processor_type == 1 && need_proc;
}

// Worked values: 0 → 13, 1 → 13, 5 → 17, 12 → 24, 13 → 13, 20 → 20.
int FixedSlotProgNum(int num) {
    if (num < 1) return 13;
    if (num <= 12) return num + 12;
    return num;
}

// For example, 5 → 17 − 13 = 4, and 0 or 1 → 13 − 13 = 0.
int FixedSlotCatNum(int num) {
    return FixedSlotProgNum(num) - 13;
}

int ProposedNumber(const TDeviceCatalog& catalog, bool fixed_slot) {
    // Starting at 0 means an empty catalog proposes 1, or 13 in the fixed-slot case. A highest
    // number of 3 proposes 4, which becomes 16 in the fixed-slot case.
    int highest = 0;
    for (int i = 0; i < catalog.CatalogCount(); ++i)
        highest = std::max<int>(highest, catalog.Catalog(i).prog_num);
    return fixed_slot ? FixedSlotProgNum(highest + 1) : highest + 1;
}

std::vector<int> CatalogRowOrder(const TDeviceCatalog& catalog) {
    const int n = catalog.CatalogCount();
    const int capacity = catalog.MaxProgNum();
    // The first entry of each catalog number, found in one pass instead of one search per number.
    std::vector<int> first(static_cast<size_t>(std::max(capacity, 0)), -1);
    for (int i = 0; i < n; ++i) {
        const int c = catalog.Catalog(i).cat_num;
        if (c >= 0 && c < capacity && first[static_cast<size_t>(c)] < 0)
            first[static_cast<size_t>(c)] = i;
    }
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(n));
    // first is indexed by catalog number, so rows come out in that order. Catalog numbers [2, 0,
    // 2] give first[0] = 1 and first[2] = 0, so rows are {1, 0}.
    for (int entry : first)
        if (entry >= 0) rows.push_back(entry);
    return rows;
}

qsizetype ProgramTextLength(const QStringList& lines) {
    qsizetype total = 0;
    // The 2 counts CR LF, so {"ab", "c"} gives 4 + 3 = 7.
    for (const QString& line : lines)
        total += line.size() + 2;
    return total;
}

namespace {

// The locale's long time format without its time-zone part, which the column never showed.
QString timeFormatWithoutZone(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar ch = format[i];
        // The apostrophe itself is kept; it only switches whether a 't' counts as the zone letter.
        if (ch == QLatin1Char('\'')) quoted = !quoted;
        // "HH:mm:ss t" becomes "HH:mm:ss ", and the trim removes the leftover space.
        if (!quoted && ch == QLatin1Char('t')) continue;
        out += ch;
    }
    return out.trimmed();
}

} // namespace

bool CatalogDateText(TDateTime date, const QLocale& locale, QString& text) {
    const QDateTime dt = fromDelphiDate(date);
    // On failure, text is left as the caller passed it.
    if (!dt.isValid()) return false;
    text = locale.toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(dt.time(), timeFormatWithoutZone(locale));
    return true;
}

QStringList CatalogRowCells(const TDevCatalogEntry& entry, const QLocale& locale,
                            const QString& yes, const QString& no) {
    static const QString kNone = QStringLiteral(u"---");
    QStringList cells;
    cells.reserve(kCatalogColumns);
    // "!" marks an entry with a file error. cat_num is zero-based but shown from 1, and it is
    // widened before the addition so the largest int still shows correctly.
    cells << (entry.file_error_code != feOK ? QStringLiteral(u"!") : QStringLiteral(u" ")) +
                 QString::number(static_cast<qint64>(entry.cat_num) + 1);
    cells << QString::number(entry.prog_num);
    cells << CatalogEntryName(entry);
    // A valid, converted entry with no text list shows 0.
    cells << (entry.file_txt_valid && entry.need_p_proc
                  ? QString::number(entry.text ? ProgramTextLength(*entry.text) : 0)
                  : kNone);
    cells << (entry.file_bin_valid ? QString::number(entry.prog_size) : kNone);
    cells << (entry.need_p_proc ? yes : no);
    QString date;
    // The result is ignored, so an unshowable date leaves the cell empty.
    CatalogDateText(entry.date, locale, date);
    cells << date;
    return cells;
}

QStringList CatalogHeaderCells() {
    return {QStringLiteral(u"№"),         QStringLiteral(u"№ п."),
            QStringLiteral(u"Название"),  QStringLiteral(u"Разм.текст"),
            QStringLiteral(u"Разм.обр."), QStringLiteral(u"Обр."),
            QStringLiteral(u"Дата")};
}

QByteArray CatalogExportText(const std::vector<QStringList>& rows, bool* lossy) {
    if (lossy) *lossy = false;
    QByteArray out;
    for (const QStringList& row : rows) {
        for (const QString& cell : row) {
            for (qsizetype i = 0; i < cell.size(); ++i) {
                const QChar ch = cell[i];
                // A character outside the code page, one from beyond the 16-bit range included
                // (its two halves), is written as one "?".
                if (ch.isHighSurrogate() && i + 1 < cell.size() && cell[i + 1].isLowSurrogate())
                    ++i;
                else if (const unsigned char b = charToCp1251(ch);
                         b != '?' || ch == QLatin1Char('?')) {
                    out += static_cast<char>(b);
                    continue;
                }
                out += '?';
                if (lossy) *lossy = true;
            }
            // Every cell, the last included, is followed by a TAB.
            out += '\t';
        }
        out += "\r\n";
    }
    return out;
}

QString CatalogExportName(const QString& project_name) {
    const QFileInfo info(project_name);
    const QString suffix = info.suffix();
    // A name with no suffix, or a hidden name such as ".zvp" whose suffix is the whole name after
    // the dot, gets ".txt" appended.
    if (suffix.isEmpty() || info.fileName() == QLatin1Char('.') + suffix)
        return project_name + QStringLiteral(u".txt");
    // Only the suffix is cut and the dot is kept, so "Проект.zvp" gives "Проект.txt".
    return project_name.left(project_name.size() - suffix.size()) + QStringLiteral(u"txt");
}

} // namespace zlv
