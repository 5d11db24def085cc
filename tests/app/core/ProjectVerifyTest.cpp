/*
 * Checks VerifyProject, which pairs project entries with module entries by program number and
 * gives one verdict for each. A verdict is Same; Different, with the differing fields as vf flags
 * and the first differing byte; Missing from the module; or Extra on it. ModuleHoldsProject is
 * true only when every verdict is Same, and VerdictLine and VerifySummary turn verdicts into
 * Russian text. The last tests tie verification to CatalogEntries snapshots, which keep their own
 * bytes, and to the form PrepareForWrite leaves. The case tables list which module-side
 * differences count and which are ignored.
 */
#include "app/core/ProjectVerify.h"

#include "app/core/ProjectTransfer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zlv;
using namespace Qt::StringLiterals;

namespace {

// Each program gets its own copy of the bytes, a valid binary, processing on and a fixed nonzero
// date, so each case changes only what it names. cat_num defaults to 0.
TDevCatalogEntry entry(uint16_t prog_num, const QString& name, const QByteArray& bytes,
                       int cat_num = 0) {
    TDevCatalogEntry e;
    e.prog_num = prog_num;
    e.cat_num = cat_num;
    StringToCatalogEntry(name, e);
    e.p_buffer = std::make_shared<QByteArray>(bytes);
    e.prog_size = static_cast<uint32_t>(bytes.size());
    e.need_p_proc = true;
    e.date = 46000.25;
    e.file_bin_valid = true;
    return e;
}

// The module's copy of an entry: what a read gives back, its own buffer and no text.
TDevCatalogEntry onModule(const TDevCatalogEntry& p) {
    // The buffer is copied, not shared, so a case that edits m's bytes in place leaves p's bytes
    // intact. With a shared buffer both sides would change together and every byte case would
    // compare equal.
    TDevCatalogEntry m = p;
    m.p_buffer = std::make_shared<QByteArray>(*p.p_buffer);
    m.text = std::make_shared<QStringList>();
    return m;
}

// A short program text as bytes. Cases index into it up to offset 17, so it must stay at least 18
// bytes long.
const QByteArray kBytes = QByteArrayLiteral("%\nN10G90G00X0Y0\nN20G01X100F200\nN30M02\n");

} // namespace

// One project program against what the module holds of it, for every way the module's copy can
// differ from it.
TEST(ProjectVerify, OneProgramAgainstEachKindOfModuleCopy) {
    struct Case {
        const char* what;
        std::function<void(TDevCatalogEntry& p, TDevCatalogEntry& m)> change;
        bool fixed_slot;
        TVerifyKind kind;
        // vf flags of the fields found different, 0 when the verdict is Same.
        unsigned fields;
        // Byte offset of the first difference in the program bytes, or -1 when the bytes agree.
        int64_t first_difference;
    };
    // Replaces the bytes and the size field together, so the two stay in step.
    auto setBytes = [](TDevCatalogEntry& e, QByteArray b) {
        e.prog_size = static_cast<uint32_t>(b.size());
        e.p_buffer = std::make_shared<QByteArray>(std::move(b));
    };
    const std::vector<Case> cases = {
        {"identical", [](auto&, auto&) {}, false, TVerifyKind::Same, 0, -1},
        {"one byte changed in the middle", [](auto&, auto& m) { (*m.p_buffer)[17] = 'Y'; }, false,
         TVerifyKind::Different, vfBytes, 17},
        {"first byte changed", [](auto&, auto& m) { (*m.p_buffer)[0] = '#'; }, false,
         TVerifyKind::Different, vfBytes, 0},
        {"last byte changed", [&](auto&, auto& m) { (*m.p_buffer)[kBytes.size() - 1] = 'Z'; },
         false, TVerifyKind::Different, vfBytes, kBytes.size() - 1},
        {"module copy cut short", [&](auto&, auto& m) { setBytes(m, kBytes.left(20)); }, false,
         TVerifyKind::Different, vfBytes | vfSize, 20},
        {"module copy longer",
         [&](auto&, auto& m) { setBytes(m, kBytes + QByteArrayLiteral("\xff\xff")); }, false,
         TVerifyKind::Different, vfBytes | vfSize, kBytes.size()},
        {"module copy empty", [&](auto&, auto& m) { setBytes(m, {}); }, false,
         TVerifyKind::Different, vfBytes | vfSize, 0},
        {"both empty",
         [&](auto& p, auto& m) {
             // Two empty programs compare as Same.
             setBytes(p, {});
             setBytes(m, {});
         },
         false, TVerifyKind::Same, 0, -1},
        // The module's size field says more than the buffer holds: only real bytes count.
        {"buffer shorter than its size", [](auto&, auto& m) { m.p_buffer->chop(5); }, false,
         TVerifyKind::Different, vfBytes | vfSize, kBytes.size() - 5},
        {"name changed", [](auto&, auto& m) { StringToCatalogEntry(u"VAL-2"_s, m); }, false,
         TVerifyKind::Different, vfName | vfIndicator, -1},
        {"name changed, indicator kept",
         [](auto&, auto& m) {
             // Keeping the old indicator isolates the name change, so only vfName should be set.
             const auto indic = m.indic;
             StringToCatalogEntry(u"VAL 1 ДРУГОЙ"_s, m);
             m.indic = indic;
         },
         false, TVerifyKind::Different, vfName, -1},
        {"indicator changed", [](auto&, auto& m) { m.indic[3] ^= 0x01; }, false,
         TVerifyKind::Different, vfIndicator, -1},
        {"indicator's closing byte is not kept", [](auto&, auto& m) { m.indic[16] = 'x'; }, false,
         TVerifyKind::Same, 0, -1},
        // A slot keeps 127 bytes of a name: the 128th cannot be on any module.
        {"name longer than the module keeps",
         [](auto& p, auto& m) {
             StringToCatalogEntry(QString(128, u'Ж'), p);
             m.code = p.code;
             m.indic = p.indic;
             // Zeroing byte 127 on the module side still gives Same, which shows that byte is not
             // compared.
             m.code[127] = 0;
         },
         false, TVerifyKind::Same, 0, -1},
        {"name differing in its 127th byte",
         [](auto& p, auto& m) {
             StringToCatalogEntry(QString(128, u'Ж'), p);
             m.code = p.code;
             m.indic = p.indic;
             // Byte 126 is the last name byte compared, so a change there counts.
             m.code[126] = 'A';
         },
         false, TVerifyKind::Different, vfName, -1},
        {"bytes after the name's end do not count", [](auto&, auto& m) { m.code[100] = 'q'; },
         false, TVerifyKind::Same, 0, -1},
        {"processing flag changed", [](auto&, auto& m) { m.need_p_proc = false; }, false,
         TVerifyKind::Different, vfProcessing, -1},
        {"date changed", [](auto&, auto& m) { m.date += 1.0 / 86400; }, false,
         TVerifyKind::Different, vfDate, -1},
        // The module gives the time of reading for an entry written without a date.
        {"project entry without a date",
         [](auto& p, auto& m) {
             p.date = 0.0;
             m.date = 46001.5;
         },
         false, TVerifyKind::Same, 0, -1},
        {"other slot, compact layout", [](auto&, auto& m) { m.cat_num = 7; }, false,
         TVerifyKind::Same, 0, -1},
        {"other slot, fixed-slot layout", [](auto&, auto& m) { m.cat_num = 7; }, true,
         TVerifyKind::Different, vfSlot, -1},
        {"same slot, fixed-slot layout", [](auto&, auto&) {}, true, TVerifyKind::Same, 0, -1},
        {"module's control sum does not match its bytes",
         [](auto&, auto& m) { m.file_error_code = feCSError; }, false, TVerifyKind::Different,
         vfControlSum, -1},
        // What the catalog only knows on the PC side is not on a module and never counts.
        {"PC-side state differs",
         [](auto& p, auto& m) {
             // Text, the valid flags, the control sum field and the page range all differ here,
             // and none of them takes part in the comparison.
             p.text = std::make_shared<QStringList>(QStringList{u"%"_s});
             p.file_txt_valid = true;
             m.file_bin_valid = false;
             p.control_sum = 12345;
             m.first_page = 300;
             m.last_page = 301;
         },
         false, TVerifyKind::Same, 0, -1},
        {"bytes, size and name at once",
         [&](auto&, auto& m) {
             // These five bytes match the first five of kBytes, so the first difference is at 5.
             // The new name also changes the indicator.
             setBytes(m, QByteArrayLiteral("%\nN10"));
             StringToCatalogEntry(u"OTHER"_s, m);
         },
         false, TVerifyKind::Different, vfBytes | vfSize | vfName | vfIndicator, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from program 12 in slot 4 and a module copy of it.
        TDevCatalogEntry p = entry(12, u"VAL 1"_s, kBytes, 4);
        TDevCatalogEntry m = onModule(p);
        c.change(p, m);
        // fixed_slot selects the layout in which the catalog number must match too.
        const auto verdicts = VerifyProject({p}, {m}, c.fixed_slot);
        ASSERT_EQ(verdicts.size(), 1u);
        const TProgramVerdict& v = verdicts[0];
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.fields, c.fields);
        EXPECT_EQ(v.first_difference, c.first_difference);
        EXPECT_EQ(v.prog_num, 12);
        // The sizes in a verdict are the real buffer lengths. The chopped-buffer case therefore
        // reports kBytes.size() - 5 for the module, although its size field was left unchanged.
        EXPECT_EQ(v.project_size, programBytes(p).size());
        EXPECT_EQ(v.module_size, programBytes(m).size());
        // ModuleHoldsProject must agree with the single verdict.
        EXPECT_EQ(ModuleHoldsProject(verdicts), c.kind == TVerifyKind::Same);
    }
}

// Programs are paired by program number, never by position or catalog number.
TEST(ProjectVerify, PairsProgramsByProgramNumber) {
    const QByteArray a = QByteArrayLiteral("AAAA"), b = QByteArrayLiteral("BBBB"),
                     c = QByteArrayLiteral("CCCC"), d = QByteArrayLiteral("DDDD");
    struct Case {
        const char* what;
        std::vector<TDevCatalogEntry> project, module;
        // Verdict kinds with program numbers, in the order VerifyProject returns them. In these
        // cases the project's programs come first and module extras after them.
        std::vector<std::pair<TVerifyKind, uint16_t>> expected;
    };
    const std::vector<Case> cases = {
        {"empty project, empty module", {}, {}, {}},
        {"same programs in another order, other catalog numbers",
         {entry(1, u"A"_s, a, 0), entry(2, u"B"_s, b, 1), entry(3, u"C"_s, c, 2)},
         {entry(3, u"C"_s, c, 0), entry(1, u"A"_s, a, 5), entry(2, u"B"_s, b, 9)},
         {{TVerifyKind::Same, 1}, {TVerifyKind::Same, 2}, {TVerifyKind::Same, 3}}},
        {"one missing, one extra",
         {entry(1, u"A"_s, a), entry(2, u"B"_s, b)},
         {entry(1, u"A"_s, a), entry(4, u"D"_s, d)},
         {{TVerifyKind::Same, 1}, {TVerifyKind::Missing, 2}, {TVerifyKind::Extra, 4}}},
        {"empty module",
         {entry(1, u"A"_s, a), entry(2, u"B"_s, b)},
         {},
         {{TVerifyKind::Missing, 1}, {TVerifyKind::Missing, 2}}},
        {"empty project",
         {},
         {entry(7, u"A"_s, a), entry(8, u"B"_s, b)},
         {{TVerifyKind::Extra, 7}, {TVerifyKind::Extra, 8}}},
        // Same bytes under another number are still another program.
        {"same bytes, other number",
         {entry(1, u"A"_s, a)},
         {entry(2, u"A"_s, a)},
         {{TVerifyKind::Missing, 1}, {TVerifyKind::Extra, 2}}},
        {"a number twice on the module: the first pairs, the second is extra",
         {entry(5, u"E"_s, a)},
         {entry(5, u"E"_s, a), entry(5, u"E"_s, b)},
         {{TVerifyKind::Same, 5}, {TVerifyKind::Extra, 5}}},
        {"a number twice on the module, the first one differing",
         {entry(5, u"E"_s, a)},
         {entry(5, u"E"_s, b), entry(5, u"E"_s, a)},
         {{TVerifyKind::Different, 5}, {TVerifyKind::Extra, 5}}},
        {"one of three different",
         {entry(1, u"A"_s, a), entry(2, u"B"_s, b), entry(3, u"C"_s, c)},
         {entry(1, u"A"_s, a), entry(2, u"B"_s, d), entry(3, u"C"_s, c)},
         {{TVerifyKind::Same, 1}, {TVerifyKind::Different, 2}, {TVerifyKind::Same, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The compact layout is used, so only program numbers decide the pairing.
        const auto verdicts = VerifyProject(c.project, c.module, false);
        std::vector<std::pair<TVerifyKind, uint16_t>> got;
        for (const auto& v : verdicts)
            got.emplace_back(v.kind, v.prog_num);
        EXPECT_EQ(got, c.expected);
        // An empty list counts as all Same, matching the empty case in which the module holds the
        // project.
        const bool all_same = std::all_of(c.expected.begin(), c.expected.end(),
                                          [](auto& e) { return e.first == TVerifyKind::Same; });
        EXPECT_EQ(ModuleHoldsProject(verdicts), all_same);
    }
}

TEST(ProjectVerify, LinesAndSummarySayWhatDiffers) {
    const QByteArray a = QByteArrayLiteral("0123456789");
    // The module copy holds only the first 4 of the 10 bytes.
    TDevCatalogEntry longer = entry(2, u"ВАЛ"_s, a.left(4));
    TDevCatalogEntry renamed = entry(3, u"C"_s, a);
    // Renaming changes both the name and the indicator, as the verdict line for program 3 shows.
    StringToCatalogEntry(u"D"_s, renamed);
    TDevCatalogEntry flagged = entry(6, u"F"_s, a);
    // Processing is off and the date differs: two fields, named in that order in its line.
    flagged.need_p_proc = false;
    flagged.date = 1.0;
    // The last byte is changed and the control sum is in error. The line gives the byte offset
    // first, then the other fields.
    TDevCatalogEntry summed = entry(8, u"S"_s, a.left(9) + 'x');
    summed.file_error_code = feCSError;
    // Program 4 is missing from the module and 9 is extra; the lines follow the verdict order.
    const auto verdicts = VerifyProject(
        {entry(1, u"A"_s, a), entry(2, u"ВАЛ"_s, a), entry(3, u"C"_s, a), entry(4, u"B"_s, a),
         entry(6, u"F"_s, a), entry(8, u"S"_s, a)},
        {entry(1, u"A"_s, a), longer, renamed, flagged, summed, entry(9, u"X"_s, a)}, false);
    QStringList lines;
    for (const auto& v : verdicts)
        lines << VerdictLine(v);
    EXPECT_EQ(lines, (QStringList{
                         u"Программа 1 «A»: совпадает"_s,
                         u"Программа 2 «ВАЛ»: отличается с байта 4 (размер в проекте 10 байт, в "
                         u"модуле 4 байт)"_s,
                         u"Программа 3 «C»: отличается: имя, надпись индикатора"_s,
                         u"Программа 4 «B»: нет в модуле"_s,
                         u"Программа 6 «F»: отличается: признак обработки, дата"_s,
                         u"Программа 8 «S»: отличается с байта 9; отличаются также: контрольная "
                         u"сумма в модуле"_s,
                         u"Программа 9 «X»: лишняя в модуле"_s,
                     }));
    // The counts are 1 same (program 1), 4 different (programs 2, 3, 6 and 8), 1 missing (4) and 1
    // extra (9).
    EXPECT_EQ(VerifySummary(verdicts),
              u"Модуль не совпадает с проектом (совпадают: 1, отличаются: 4, нет в модуле: 1, "
              u"лишние в модуле: 1)."_s);
    // The order of programs on the module does not change the summary.
    EXPECT_EQ(VerifySummary(VerifyProject({entry(1, u"A"_s, a), entry(2, u"B"_s, a)},
                                          {entry(2, u"B"_s, a), entry(1, u"A"_s, a)}, false)),
              u"Модуль совпадает с проектом (программ: 2)."_s);
    // No verdicts at all count as a match with 0 programs.
    EXPECT_EQ(VerifySummary({}), u"Модуль совпадает с проектом (программ: 0)."_s);
    // A name holding "%1" stays as it is.
    EXPECT_EQ(VerdictLine(VerifyProject({entry(1, u"%1 %2"_s, a)}, {}, false)[0]),
              u"Программа 1 «%1 %2»: нет в модуле"_s);
}

// The snapshot of a catalog keeps its bytes when the catalog is filled again, as a read does.
TEST(ProjectVerify, CatalogEntriesOutliveTheCatalogsNextContents) {
    TDeviceCatalog catalog;
    catalog.SetMaxProgNum(100);
    TDevCatalogEntry e = entry(1, u"A"_s, kBytes);
    e.cat_num = -1;
    ASSERT_TRUE(catalog.AddCatalogEntry(e));
    // The snapshot has to keep its own bytes. Next the catalog's buffer is changed in place, then
    // the catalog is cleared.
    const auto snapshot = CatalogEntries(catalog);
    // Changing the stored buffer in place, then replacing the whole catalog.
    catalog.Catalog(0).p_buffer->fill('z');
    catalog.CatalogClear();
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(programBytes(snapshot[0]), kBytes);
}

// What a verification compares on the project side is what the write's preparation leaves: the
// converted form for a text, the text in Windows-1251 with processing off, the binary as it is.
TEST(ProjectVerify, ProjectSideIsTheWritesPreparedForm) {
    // A single text entry with processing on; each case converts a fresh copy of it.
    TDeviceCatalog project;
    project.SetMaxProgNum(100);
    TDevCatalogEntry text;
    text.cat_num = -1;
    text.prog_num = 1;
    StringToCatalogEntry(u"T"_s, text);
    text.need_p_proc = true;
    text.text = std::make_shared<QStringList>(QStringList{u"%"_s, u"N1 G01 X1"_s});
    text.file_txt_valid = true;
    ASSERT_TRUE(project.AddCatalogEntry(text));

    struct Case {
        const char* what;
        TConversionSettings settings;
        // The bytes the module is made to hold. A Same verdict then proves that the prepared
        // project side has exactly these bytes.
        QByteArray module_bytes;
    };
    // 2С42: even parity in bit 7, a line feed after each line.
    const QByteArray spaces_deleted = QByteArrayLiteral("\xa5\x0a\x4e\xb1\x47\x30\xb1\xd8\xb1\x0a");
    const QByteArray spaces_kept =
        QByteArrayLiteral("\xa5\x0a\x4e\xb1\xa0\x47\x30\xb1\xa0\xd8\xb1\x0a");
    TConversionSettings del;
    del.del_space = true;
    TConversionSettings keep;
    // Default settings keep spaces and leave processing on, unlike the other two cases.
    TConversionSettings raw;
    raw.need_proc = false;
    const std::vector<Case> cases = {
        {"spaces deleted", del, spaces_deleted},
        {"spaces kept", keep, spaces_kept},
        {"processing off: the text in the controllers' code page", raw,
         QByteArrayLiteral("%\r\nN1 G01 X1\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDeviceCatalog copy;
        copy.SetMaxProgNum(100);
        // entries is copied out of project, so PrepareForWrite on copy never changes project
        // between cases.
        std::vector<TDevCatalogEntry> entries = CatalogEntries(project);
        ASSERT_EQ(copy.AddCatalogEntries(entries, true), 0);
        TTransferOutcome refused;
        // PrepareForWrite converts the text in copy with the case's settings. On refusal it fills
        // refused, whose message is printed when the assertion fails.
        ASSERT_TRUE(TProjectTransfer::PrepareForWrite(copy, false, c.settings,
                                                      ProjectTypeConverter(c.settings), refused))
            << refused.message.toStdString();
        // The module copy takes the prepared entry's metadata and only its bytes are replaced, so
        // the bytes are the only thing left to differ.
        TDevCatalogEntry m = onModule(copy.Catalog(0));
        m.p_buffer = std::make_shared<QByteArray>(c.module_bytes);
        m.prog_size = static_cast<uint32_t>(c.module_bytes.size());
        // The project side is the prepared copy, as CatalogEntries snapshots it.
        const auto verdicts = VerifyProject(CatalogEntries(copy), {m}, false);
        ASSERT_EQ(verdicts.size(), 1u);
        EXPECT_EQ(verdicts[0].kind, TVerifyKind::Same)
            << VerdictLine(verdicts[0]).toStdString() << " got "
            << programBytes(copy.Catalog(0)).toHex().toStdString();
    }
}
