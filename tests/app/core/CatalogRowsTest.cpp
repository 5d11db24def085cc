/*
 * Checks the pure functions behind the catalog table and its text export: the fixed-slot numbering
 * rule, the next proposed program number, the order rows are shown in, the text of each cell, the
 * Windows-1251 export and the hex view of raw bytes. Each test builds a small catalog through
 * TestCatalog and the entry helper and compares returned values only, so no window or device is
 * involved.
 */
#include "app/core/CatalogRows.h"
#include "app/core/HexView.h"

#include "platform/Cp1251.h"

#include <gtest/gtest.h>

using namespace zlv;
using namespace Qt::StringLiterals;

namespace {

class TestCatalog : public TDeviceCatalog {
public:
    // The capacity bounds the catalog numbers a row may have; the default of 100 covers every test
    // except the row-order one.
    explicit TestCatalog(int capacity = 100) { SetMaxProgNum(capacity); }
};

// Builds one entry whose name goes through StringToCatalogEntry and whose text is a fresh empty
// list; prog_num is cut to 16 bits here.
TDevCatalogEntry entry(int cat_num, int prog_num, const QString& name = QStringLiteral(u"P")) {
    TDevCatalogEntry ce;
    ce.cat_num = cat_num;
    ce.prog_num = static_cast<uint16_t>(prog_num);
    StringToCatalogEntry(name, ce);
    ce.text = std::make_shared<QStringList>();
    return ce;
}

const QString kYes = QStringLiteral(u"Да");
const QString kNo = QStringLiteral(u"Нет");

} // namespace

// The rule the table expects: a proposal below 1 counts as 1, one from 1 to 12 is raised by 12 (5
// gives 17), larger ones stay, and in every row the catalog number is the program number minus 13
// (30 gives 17, 112 gives 99).
TEST(FixedSlotRule, NumbersAndSlots) {
    struct Case {
        int proposed, prog, cat;
    };
    const Case cases[] = {{-7, 13, 0},  {0, 13, 0},  {1, 13, 0},   {5, 17, 4},
                          {12, 24, 11}, {13, 13, 0}, {30, 30, 17}, {112, 112, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        EXPECT_EQ(FixedSlotProgNum(c.proposed), c.prog);
        EXPECT_EQ(FixedSlotCatNum(c.proposed), c.cat);
    }
}

// Only dtProg with 1 and true passes; another device type, another second argument or processing
// off all fall back to ordinary numbering.
TEST(FixedSlotRule, OnlyTheProgrammerWithAProcessedNC31Project) {
    EXPECT_TRUE(IsFixedSlotCase(dtProg, 1, true));
    EXPECT_FALSE(IsFixedSlotCase(dtProg, 1, false));
    EXPECT_FALSE(IsFixedSlotCase(dtProg, 0, true));
    EXPECT_FALSE(IsFixedSlotCase(dtSMP2C42, 1, true));
    EXPECT_FALSE(IsFixedSlotCase(dtWMP2C42, 1, true));
    EXPECT_FALSE(IsFixedSlotCase(dtNone, 1, true));
}

// The proposal is the highest program number plus one, 1 on an empty catalog; with the fixed-slot
// rule it goes through FixedSlotProgNum, so empty gives 13 and 10 gives 22.
TEST(ProposedNumber, HighestProgramNumberPlusOne) {
    TestCatalog catalog;
    EXPECT_EQ(ProposedNumber(catalog, false), 1);
    EXPECT_EQ(ProposedNumber(catalog, true), 13);
    for (int prog : {4, 9, 2}) {
        TDevCatalogEntry ce = entry(-1, prog);
        ASSERT_TRUE(catalog.AddCatalogEntry(ce));
    }
    EXPECT_EQ(ProposedNumber(catalog, false), 10);
    EXPECT_EQ(ProposedNumber(catalog, true), 22); // 10 lies in 1 … 12
    // 65535 is the largest uint16_t program number; a proposal of 65536 shows the result is an int
    // that does not wrap.
    TDevCatalogEntry big = entry(-1, 65535);
    ASSERT_TRUE(catalog.AddCatalogEntry(big));
    EXPECT_EQ(ProposedNumber(catalog, false), 65536);
}

// Capacity 10 admits catalog numbers 0 to 9, so 10 and -2 are dropped and the second cat 3 loses
// to the first; the result is list indices sorted by catalog number: 1 (cat 0), 5 (cat 1), 0 (cat
// 3).
TEST(CatalogRowOrder, ByCatalogNumberFirstOfDuplicatesInsideTheCapacity) {
    TestCatalog catalog(10);
    // List order: cat 3, cat 0, cat 3 (duplicate), cat 10 (beyond), cat -2, cat 1.
    for (int cat : {3, 0, 3, 10, -2, 1}) {
        TDevCatalogEntry ce = entry(cat, 0);
        ASSERT_TRUE(catalog.AddCatalogEntry(ce));
    }
    EXPECT_EQ(CatalogRowOrder(catalog), (std::vector<int>{1, 5, 0}));
    TestCatalog empty;
    EXPECT_TRUE(CatalogRowOrder(empty).empty());
}

// Columns in order: row mark, program number, name, text size, binary size, processed Yes/No, then
// the date, which is cut off here. The mark is cat_num plus one after a space, or after ! when an
// error code is set; a size shows --- when its valid flag is off, and the text size also for an
// entry without need_p_proc.
TEST(CatalogRowCells, EveryColumn) {
    const QLocale c_locale = QLocale::c();
    struct Case {
        const char* what;
        TDevCatalogEntry e;
        QStringList expected_without_date;
    };
    TDevCatalogEntry text = entry(0, 7, QStringLiteral(u"Фланец"));
    text.need_p_proc = true;
    text.file_txt_valid = true;
    *text.text = QStringList{QStringLiteral(u"N1"), QStringLiteral(u"N20 G1")};
    text.file_bin_valid = true;
    text.prog_size = 42;

    TDevCatalogEntry binary = entry(4, 12, QStringLiteral(u"BIN"));
    binary.file_bin_valid = true;
    binary.file_txt_valid = true; // a text shown from bytes does not count for a binary program
    binary.prog_size = 4408;

    // failed and stale copy the text entry and so share its text list; only their flags and error
    // codes differ.
    TDevCatalogEntry failed = text;
    failed.file_error_code = feProcessError;
    failed.file_bin_valid = false;

    TDevCatalogEntry stale = text;
    stale.file_txt_valid = false;
    stale.file_error_code = feCSError;

    const Case cases[] = {
        {"processed text and binary", text, {u" 1"_s, u"7"_s, u"Фланец"_s, u"12"_s, u"42"_s, kYes}},
        {"binary program", binary, {u" 5"_s, u"12"_s, u"BIN"_s, u"---"_s, u"4408"_s, kNo}},
        {"conversion error", failed, {u"!1"_s, u"7"_s, u"Фланец"_s, u"12"_s, u"---"_s, kYes}},
        {"control-sum error", stale, {u"!1"_s, u"7"_s, u"Фланец"_s, u"---"_s, u"42"_s, kYes}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList cells = CatalogRowCells(c.e, c_locale, kYes, kNo);
        ASSERT_EQ(cells.size(), kCatalogColumns);
        cells.removeLast();
        EXPECT_EQ(cells, c.expected_without_date);
    }
}

// The date cell is the locale's short date and the time as hh:mm:ss; the C locale's long time
// would add a zone, so its expected value is built from its short date and a fixed time.
TEST(CatalogRowCells, DateInTheLocaleShortDateAndLongTimeWithoutZone) {
    TDevCatalogEntry e = entry(0, 1);
    e.date = toDelphiDate(QDateTime(QDate(2024, 3, 9), QTime(7, 5, 3)));
    const QLocale locale(QLocale::Russian, QLocale::Russia);
    const QStringList cells = CatalogRowCells(e, locale, kYes, kNo);
    EXPECT_EQ(cells[6], u"09.03.2024 07:05:03"_s);
    // The C locale's long time carries a zone; the column shows none.
    EXPECT_EQ(CatalogRowCells(e, QLocale::c(), kYes, kNo)[6],
              QLocale::c().toString(QDate(2024, 3, 9), QLocale::ShortFormat) + u" 07:05:03"_s);

    // A NaN date cannot be shown: CatalogDateText returns false without touching its out
    // parameter, and the cell stays empty.
    e.date = std::numeric_limits<double>::quiet_NaN();
    QString text = u"unchanged"_s;
    EXPECT_FALSE(CatalogDateText(e.date, locale, text));
    EXPECT_EQ(text, u"unchanged"_s);
    EXPECT_TRUE(CatalogRowCells(e, locale, kYes, kNo)[6].isEmpty());
}

// Each cell, the last of a line too, is followed by a tab and each line by CR LF, so the second
// row's empty fourth cell still adds its tab.
TEST(CatalogExport, TabAfterEveryCellCrLfAfterEveryLineInWindows1251) {
    bool lossy = true;
    const QByteArray out =
        CatalogExportText({CatalogHeaderCells(), {u" 1"_s, u"5"_s, u"Вал"_s, u""_s}}, &lossy);
    EXPECT_FALSE(lossy);
    EXPECT_EQ(out, toCp1251(u"№\t№ п.\tНазвание\tРазм.текст\tРазм.обр.\tОбр.\tДата\t\r\n"
                            u" 1\t5\tВал\t\t\r\n"_s));
}

// Each character without a Windows-1251 form becomes one ?, an emoji's surrogate pair included,
// and sets lossy; a ? already in the text leaves lossy false.
TEST(CatalogExport, CharactersOutsideTheCodePageBecomeOneQuestionMark) {
    bool lossy = false;
    // A Chinese character, an emoji (two UTF-16 halves) and a real question mark.
    const QByteArray out = CatalogExportText({{u"a中b😀c?"_s}}, &lossy);
    EXPECT_TRUE(lossy);
    EXPECT_EQ(out, QByteArray("a?b?c?\t\r\n"));
    EXPECT_EQ(CatalogExportText({{u"?"_s}}, &lossy), QByteArray("?\t\r\n"));
    EXPECT_FALSE(lossy);
}

TEST(CatalogExport, FileNameTakesTheTxtExtension) {
    EXPECT_EQ(CatalogExportName(u"Проект.zvp"_s), u"Проект.txt"_s);
    EXPECT_EQ(CatalogExportName(u"/tmp/a.b/цех.ZVP"_s), u"/tmp/a.b/цех.txt"_s);
    EXPECT_EQ(CatalogExportName(u"/tmp/a.b/noext"_s), u"/tmp/a.b/noext.txt"_s);
}

// Each line is a six-digit hex offset, a colon and a space, then up to 16 bytes as two upper-case
// hex digits and a space: 8 + 16 × 3 = 56 characters. With 0x1001 full lines the last offset is
// 0x1000 × 16 = 0x10000, still six digits; zero bytes give no line.
TEST(HexView, SixteenBytesALineWithOffsets) {
    uint8_t bytes[17];
    for (int i = 0; i < 17; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    const QStringList lines = HexViewLines(bytes, 17);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], u"000000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "_s);
    EXPECT_EQ(lines[0].size(), 56);
    EXPECT_EQ(lines[1], u"000010: 10 "_s);

    const uint8_t high[] = {0xAB, 0xFF};
    EXPECT_EQ(HexViewLines(high, 2), QStringList{u"000000: AB FF "_s});
    QByteArray big(0x1001 * 16, '\x5a');
    const QStringList many =
        HexViewLines(reinterpret_cast<const uint8_t*>(big.constData()), big.size());
    ASSERT_EQ(many.size(), 0x1001);
    EXPECT_TRUE(many.last().startsWith(u"010000: 5A "_s));
    EXPECT_TRUE(HexViewLines(high, 0).isEmpty());
}
