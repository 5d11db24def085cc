#pragma once
// What the catalog grid shows, decided without a window: which entry stands in which row, the
// cells of an entry's row, the numbers proposed for new programs (with the fixed-slot rule) and
// the catalog list export.

#include "device/DeviceCatalog.h"

#include <QLocale>
#include <QStringList>

#include <vector>

namespace zlv {

constexpr int kCatalogColumns = 7;

// The fixed-slot case: USB programmer, НЦ-31 / МС-2109 project, processing on. The program
// number then decides the catalog slot.
bool IsFixedSlotCase(TDeviceType device_type, int processor_type, bool need_proc);

// The program number a proposed number becomes in the fixed-slot case: below 1 → 13,
// 1 … 12 → number + 12, from 13 on unchanged.
int FixedSlotProgNum(int num);
// The catalog number of a program number in the fixed-slot case: the adjusted number − 13.
int FixedSlotCatNum(int num);

// The number proposed for a new program: the highest program number + 1 (1 for an empty
// catalog), adjusted by the fixed-slot rule when fixed_slot.
int ProposedNumber(const TDeviceCatalog& catalog, bool fixed_slot);

// The entry numbers in the grid's row order: for each catalog number 0, 1, … below the capacity,
// the first entry (in list order) carrying it. Entries with a catalog number outside the
// capacity, and later duplicates, get no row.
std::vector<int> CatalogRowOrder(const TDeviceCatalog& catalog);

// Characters of the program text with each line ended by CR LF.
qsizetype ProgramTextLength(const QStringList& lines);

// The date column: the locale's short date and long time (without a time zone). False when the
// value is no representable date.
bool CatalogDateText(TDateTime date, const QLocale& locale, QString& text);

// The seven cells of an entry's row. yes / no: how a Boolean is shown. The date cell is empty
// when the date cannot be shown (the caller stamps the entry and asks again).
QStringList CatalogRowCells(const TDevCatalogEntry& entry, const QLocale& locale,
                            const QString& yes, const QString& no);

// The header row: "№", "№ п.", "Название", "Разм.текст", "Разм.обр.", "Обр.", "Дата".
QStringList CatalogHeaderCells();

// The catalog list export: every row, each cell followed by a TAB, each line ended by CR LF, in
// Windows-1251. lossy is set when a character had no Windows-1251 form (written as "?").
QByteArray CatalogExportText(const std::vector<QStringList>& rows, bool* lossy);

// The export's file name: the project name with its extension replaced by ".txt".
QString CatalogExportName(const QString& project_name);

} // namespace zlv
