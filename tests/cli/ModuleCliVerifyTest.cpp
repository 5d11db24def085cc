// zelvane-cli module verify-project and write-project --verify against the emulator: what the
// module holds, compared with a project as the write would store it.

#include "support/ModuleTestKit.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zlv;
using namespace zlv::test;

namespace {

// Exit status of a comparison that found differences. It is kept apart from 0 for a match, 1 for a
// failure and 2 for refused arguments.
constexpr int kDiffers = 3;

const QStringList kProgA = {QStringLiteral("%"), QStringLiteral("N10 G90 G00 X0 Y0"),
                            QStringLiteral("N20 G01 X100 F200"), QStringLiteral("N30 M02")};

// Returns a copy with its program number set. The verify report names programs by this number.
TDevCatalogEntry numbered(TDevCatalogEntry e, uint16_t prog_num) {
    e.prog_num = prog_num;
    return e;
}

// Returns a copy with the given date, which saveDated keeps instead of filling in its own.
TDevCatalogEntry dated(TDevCatalogEntry e, double date) {
    e.date = date;
    return e;
}

// Header with the device type the LAN tests save under; saveDated uses it unless given another.
TProjectHeader header2C42() {
    TProjectHeader h;
    h.DeviceType = dtSMP2C42;
    return h;
}

// Saves a project whose entries keep their dates (a fixed one each when they have none), so that
// projects made apart hold the same entries where a test means them to.
bool saveDated(const QString& file, std::vector<TDevCatalogEntry> entries,
               const TProjectHeader& header = header2C42()) {
    // Built fresh on each call, with 10000 as the largest program number.
    TDeviceCatalog catalog;
    catalog.SetMaxProgNum(10000);
    // A date of 0.0 counts as none and becomes 46000.5 plus the entry's index, so the second entry
    // gets 46001.5. Two saves of the same entries therefore carry the same dates.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].date == 0.0) entries[i].date = 46000.5 + static_cast<double>(i);
    // Succeeds only when AddCatalogEntries returns 0 and SaveProject reports ok.
    return catalog.AddCatalogEntries(entries, true) == 0 && SaveProject(file, &catalog, header).ok;
}
// Puts the options before the verb and the project path after it.
QStringList verifyArgs(const QString& project, const QStringList& options = {}) {
    return options + QStringList{QStringLiteral("verify-project"), project};
}

// The first program's first page: the compact layout puts programs after 100 catalog slots.
constexpr int kFirstProgramByte = 100 * 264;

} // namespace

// The written project against the project verified, on the removable module of a networked
// controller: each way a module can hold something other than the project. Cases that verify
// against the same written project follow each other and share its write.
TEST_F(ModuleCli, VerifyProjectReportsEachProgram) {
    // two_changed flips the lowest bit of byte 1234, so a comparison reports it differing from
    // byte 1234 on.
    const QByteArray one = randomBytes(700, 11), two = randomBytes(1500, 12);
    QByteArray two_changed = two;
    two_changed[1234] = static_cast<char>(two_changed[1234] ^ 0x01);
    // The factories return fresh entries with fixed numbers 1, 2 and 3, so the written and
    // verified sides match up by number.
    const auto a = [] { return numbered(textEntry(QStringLiteral("PROGA"), kProgA), 1); };
    const auto b = [&] { return numbered(binaryEntry(QStringLiteral("Деталь 2"), one), 2); };
    const auto c = [&](const QByteArray& bytes) {
        return numbered(binaryEntry(QStringLiteral("C"), bytes), 3);
    };
    const std::vector<TDevCatalogEntry> abc = {a(), b(), c(two)};
    // written is saved and written with write_options. change_image may then alter the image, and
    // verified is saved and compared using verify_options. The status and each of lines are
    // checked.
    struct Case {
        const char* what;
        std::vector<TDevCatalogEntry> written;
        QStringList write_options;
        std::function<void(QByteArray& image)> change_image;
        std::vector<TDevCatalogEntry> verified;
        QStringList verify_options;
        int status;
        QStringList lines;
    };
    // Most cases keep abc and no options on the write side, so the module is rewritten only when
    // that side changes. In the shorter case, 1000 bytes were written against 1500 in the project,
    // so the first difference is at byte 1000.
    const std::vector<Case> cases = {
        {"identical",
         abc,
         {},
         {},
         abc,
         {},
         0,
         {QStringLiteral("Программа 1 «PROGA»: совпадает"),
          QStringLiteral("Программа 2 «Деталь 2»: совпадает"),
          QStringLiteral("Программа 3 «C»: совпадает"),
          QStringLiteral("Модуль совпадает с проектом (программ: 3).")}},
        {"one program changed on the PC since the write",
         abc,
         {},
         {},
         {a(), b(), c(two_changed)},
         {},
         kDiffers,
         {QStringLiteral("Программа 3 «C»: отличается с байта 1234"),
          QStringLiteral("Модуль не совпадает с проектом (совпадают: 2, отличаются: 1, нет в "
                         "модуле: 0, лишние в модуле: 0).")}},
        {"renamed on the PC since the write",
         abc,
         {},
         {},
         {a(), numbered(binaryEntry(QStringLiteral("Деталь 3"), one), 2), c(two)},
         {},
         kDiffers,
         {QStringLiteral("Программа 2 «Деталь 3»: отличается: имя, надпись индикатора")}},
        {"an entry added again since the write",
         abc,
         {},
         {},
         {a(), dated(b(), 46100.25), c(two)},
         {},
         kDiffers,
         {QStringLiteral("Программа 1 «PROGA»: совпадает"),
          QStringLiteral("Программа 2 «Деталь 2»: отличается: дата")}},
        {"one missing, one extra",
         abc,
         {},
         {},
         {a(), b(), numbered(binaryEntry(QStringLiteral("D"), two), 4)},
         {},
         kDiffers,
         {QStringLiteral("Программа 1 «PROGA»: совпадает"),
          QStringLiteral("Программа 4 «D»: нет в модуле"),
          QStringLiteral("Программа 3 «C»: лишняя в модуле"),
          QStringLiteral("Модуль не совпадает с проектом (совпадают: 2, отличаются: 0, нет в "
                         "модуле: 1, лишние в модуле: 1).")}},
        {"empty project against a written module",
         abc,
         {},
         {},
         {},
         {},
         kDiffers,
         {QStringLiteral("Программа 1 «PROGA»: лишняя в модуле"),
          QStringLiteral("Программа 3 «C»: лишняя в модуле")}},
        {"a shorter version written",
         {a(), c(two.left(1000))},
         {},
         {},
         {a(), c(two)},
         {},
         kDiffers,
         {QStringLiteral("Программа 3 «C»: отличается с байта 1000 (размер в проекте 1500 байт, "
                         "в модуле 1000 байт)")}},
        // The project side is converted as the write would convert it, options included: the
        // four spaces of the text are kept on the module, deleted in the comparison.
        {"written keeping spaces, verified deleting them",
         {a()},
         {QStringLiteral("--keep-spaces")},
         {},
         {a()},
         {},
         kDiffers,
         {QStringLiteral("Программа 1 «PROGA»: отличается с байта 5 (размер в проекте 38 байт, в "
                         "модуле 46 байт)")}},
        {"written and verified keeping spaces",
         {a()},
         {QStringLiteral("--keep-spaces")},
         {},
         {a()},
         {QStringLiteral("--keep-spaces")},
         0,
         {QStringLiteral("Программа 1 «PROGA»: совпадает")}},
        // The converted program comes first on the module; its eleventh byte is flipped, which
        // its stored control sum also shows.
        {"a byte changed on the module",
         {a(), b()},
         {},
         [](QByteArray& image) { image[kFirstProgramByte + 10] ^= 0x20; },
         {a(), b()},
         {},
         kDiffers,
         {QStringLiteral("Программа 1 «PROGA»: отличается с байта 10; отличаются также: "
                         "контрольная сумма в модуле"),
          QStringLiteral("Программа 2 «Деталь 2»: совпадает"),
          QStringLiteral("Модуль не совпадает с проектом (совпадают: 1, отличаются: 1, нет в "
                         "модуле: 0, лишние в модуле: 0).")}},
        {"empty project against an empty catalog",
         {},
         {},
         {},
         {},
         {},
         0,
         {QStringLiteral("Модуль совпадает с проектом (программ: 0).")}},
    };
    // Holds the bytes of w.zvp as last written. It is cleared when the image is altered, so the
    // next case writes again.
    QByteArray on_module; // the project file the module was last written from, as it was
    // The write options go with those bytes, since the same project written with other options
    // stores other bytes.
    QStringList on_module_options;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // saveDated yields the same bytes for the same entries, and the check below relies on that
        // to skip a write.
        ASSERT_TRUE(saveDated(path("w.zvp"), k.written));
        // Rewrites only when the project bytes or the write options differ from those of the last
        // write.
        if (readFile(path("w.zvp")) != on_module || k.write_options != on_module_options) {
            const CliResult w = module(
                emu, false,
                k.write_options + QStringList{QStringLiteral("write-project"), path("w.zvp")});
            ASSERT_EQ(w.status, 0) << w.err.toStdString();
            on_module = readFile(path("w.zvp"));
            on_module_options = k.write_options;
        }
        // Altering the image needs the emulator stopped and restarted on the changed file.
        if (k.change_image) {
            ASSERT_TRUE(emu.stop());
            QByteArray image = readFile(smp);
            k.change_image(image);
            ASSERT_TRUE(writeFile(smp, image));
            ASSERT_TRUE(start());
            on_module.clear();
        }
        ASSERT_TRUE(saveDated(path("v.zvp"), k.verified));
        // Every case verifies on the removable module.
        const CliResult r = module(emu, false, verifyArgs(path("v.zvp"), k.verify_options));
        EXPECT_EQ(r.status, k.status) << r.out.toStdString() << r.err.toStdString();
        // Splitting drops the empty piece after the final newline, so the last element is the
        // summary line.
        const QStringList out = r.out.split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : k.lines)
            EXPECT_TRUE(out.contains(line)) << line.toStdString() << "\nin:\n"
                                            << r.out.toStdString();
        // One line per program of both sides, then the summary.
        EXPECT_TRUE(!out.isEmpty() && out.last().startsWith(QStringLiteral("Модуль ")));
    }
}

// The same comparison on the built-in module, and right after the write it checks.
TEST_F(ModuleCli, WriteProjectVerifyReadsBack) {
    // Three entries, including a zero-byte binary, which must also count as matching.
    ASSERT_TRUE(
        saveDated(path("p.zvp"), {textEntry(QStringLiteral("PROGA"), kProgA),
                                  binaryEntry(QStringLiteral("Деталь 2"), randomBytes(3000, 21)),
                                  binaryEntry(QStringLiteral("EMPTY"), {})}));
    const CliResult w = module(
        emu, true, {QStringLiteral("--verify"), QStringLiteral("write-project"), path("p.zvp")});
    EXPECT_EQ(w.status, 0) << w.err.toStdString();
    // With --verify the write prints its count, then the same report that verify-project prints,
    // line for line.
    EXPECT_EQ(w.out, QStringLiteral("Записано программ: 3\n"
                                    "Программа 1 «PROGA»: совпадает\n"
                                    "Программа 2 «Деталь 2»: совпадает\n"
                                    "Программа 3 «EMPTY»: совпадает\n"
                                    "Модуль совпадает с проектом (программ: 3).\n"));
    // The read-back announces itself on standard error, leaving standard output to the report.
    EXPECT_TRUE(w.err.contains(QStringLiteral("Чтение для сравнения...")));
    // A later verify of the same project on the same module still matches.
    const CliResult v = module(emu, true, verifyArgs(path("p.zvp")));
    EXPECT_EQ(v.status, 0) << v.out.toStdString() << v.err.toStdString();
    // The removable module was never written: everything is missing there.
    const CliResult other = module(emu, false, verifyArgs(path("p.zvp")));
    EXPECT_EQ(other.status, kDiffers);
    // Each of the three entries is reported once as missing.
    EXPECT_EQ(other.out.count(QStringLiteral(": нет в модуле")), 3);
}

// A cell that does not keep what is written: the write itself reports success, the read-back
// does not.
TEST_F(ModuleCli, WriteProjectVerifyCatchesAWornCell) {
    // Byte 10 of the first program lands on image offset kFirstProgramByte + 10 = 26410, which the
    // emulator below is started to treat as stuck.
    QByteArray bin = randomBytes(600, 22);
    bin[10] = 0x5A;
    ASSERT_TRUE(
        start({QStringLiteral("--smp-stuck-byte"), QString::number(kFirstProgramByte + 10)}));
    ASSERT_TRUE(
        saveDated(path("p.zvp"), {binaryEntry(QStringLiteral("ONE"), bin),
                                  binaryEntry(QStringLiteral("TWO"), randomBytes(90, 23))}));
    // A plain write exits 0 even though the cell did not keep the byte.
    const CliResult plain = module(emu, false, {QStringLiteral("write-project"), path("p.zvp")});
    EXPECT_EQ(plain.status, 0) << "a write without read-back cannot see it";
    // --verify is accepted after the verb as well as before it.
    const CliResult w = module(
        emu, false, {QStringLiteral("write-project"), QStringLiteral("--verify"), path("p.zvp")});
    // The mismatch exits with kDiffers, and standard error says the write was not confirmed.
    EXPECT_EQ(w.status, kDiffers);
    EXPECT_TRUE(w.out.contains(QStringLiteral("Программа 1 «ONE»: отличается с байта 10; "
                                              "отличаются также: контрольная сумма в модуле\n"
                                              "Программа 2 «TWO»: совпадает\n")))
        << w.out.toStdString();
    EXPECT_TRUE(w.err.contains(QStringLiteral("запись не подтверждена"))) << w.err.toStdString();
    // A separate verify sees the same difference, so it lies on the module and not in the
    // read-back alone.
    EXPECT_EQ(module(emu, false, verifyArgs(path("p.zvp"))).status, kDiffers);
}

// When no comparison can be made the status says so, never "differs" nor "same".
TEST_F(ModuleCli, VerifyErrorsAreNotDifferences) {
    ASSERT_TRUE(saveDated(path("p.zvp"), {binaryEntry(QStringLiteral("A"), randomBytes(10, 1))}));
    ASSERT_TRUE(writeFile(path("junk.zvp"), QByteArrayLiteral("not a project")));
    ASSERT_TRUE(saveDated(
        path("bad.zvp"),
        {textEntry(QStringLiteral("BAD"), {QStringLiteral("%"), QStringLiteral("N10 G01 Ж")})}));
    // A second emulator at its own address, started with --lan-silent-after 0, for the case that
    // expects a silent controller.
    EmulatorProcess silent;
    ASSERT_TRUE(silent.start({QStringLiteral("--lan-silent-after"), QStringLiteral("0")},
                             QStringLiteral("127.0.0.4")));
    // device is a reference, so each case runs against an emulator that outlives the loop.
    struct Case {
        const char* what;
        const EmulatorProcess& device;
        QStringList args;
        int status;
        QString err;
    };
    // Status 2 is for refused arguments and 1 for a project or device that cannot be compared.
    // Where err is given, standard error must contain it, such as the path of a project that
    // failed to load.
    const std::vector<Case> cases = {
        {"no project named", emu, {QStringLiteral("verify-project")}, 2, {}},
        {"two projects named",
         emu,
         {QStringLiteral("verify-project"), path("p.zvp"), path("p.zvp")},
         2,
         {}},
        {"--verify on another verb",
         emu,
         {QStringLiteral("--verify"), QStringLiteral("read-project"), path("out.zvp")},
         2,
         QStringLiteral("--verify относится к write-project")},
        {"no such project", emu, verifyArgs(path("none.zvp")), 1, path("none.zvp")},
        {"not a project", emu, verifyArgs(path("junk.zvp")), 1, path("junk.zvp")},
        {"a text that does not convert", emu, verifyArgs(path("bad.zvp")), 1,
         QStringLiteral("Неверный символ")},
        {"controller silent", silent, verifyArgs(path("p.zvp")), 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult r = module(c.device, false, c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        // No case may print the match summary, whatever its status.
        EXPECT_FALSE(r.out.contains(QStringLiteral("Модуль совпадает"))) << r.out.toStdString();
    }
    // A conversion failure names the program, the character and its place, as the write does.
    const CliResult bad = module(emu, false, verifyArgs(path("bad.zvp")));
    EXPECT_TRUE(
        bad.err.contains(QStringLiteral("1. BAD: Неверный символ «Ж»: строка 2, столбец 9")))
        << bad.err.toStdString();
}

namespace {

// Fixture for programmer tests that need a module from the start. A fatal failure in SetUp keeps
// the test body from running.
class ModuleCliVerifyUsb : public ModuleCliUsb {
protected:
    void SetUp() override {
        ModuleCliUsb::SetUp();
        ASSERT_TRUE(startWithModule());
    }
};

// An НЦ-31 project: programs in fixed slots, given by their catalog numbers.
bool saveNc31Project(const QString& file, const std::vector<int>& slot_nums,
                     const QByteArray& bytes) {
    // Every entry gets the same bytes. Each is named P1, P2 and so on by position, with its slot
    // from slot_nums and a program number counting from 1.
    std::vector<TDevCatalogEntry> entries;
    for (size_t i = 0; i < slot_nums.size(); ++i) {
        TDevCatalogEntry e = binaryEntry(QStringLiteral("P%1").arg(i + 1), bytes);
        e.cat_num = slot_nums[i];
        e.prog_num = static_cast<uint16_t>(i + 1);
        entries.push_back(e);
    }
    // Saved as a dtProg project with processor_type 1. The dates come from saveDated, so two such
    // projects differ only in their slots.
    TProjectHeader header;
    header.DeviceType = dtProg;
    header.processor_type = 1;
    return saveDated(file, entries, header);
}

} // namespace

// Writes and verifies through the programmer. The second project flips every bit of the binary's
// first byte, so the report points at byte 0.
TEST_F(ModuleCliVerifyUsb, VerifyOnTheProgrammersModule) {
    const QByteArray bin = randomBytes(2000, 31);
    ASSERT_TRUE(saveDated(path("p.zvp"), {textEntry(QStringLiteral("PROGA"), kProgA),
                                          binaryEntry(QStringLiteral("Деталь 2"), bin)}));
    const CliResult w =
        usb({QStringLiteral("write-project"), QStringLiteral("--verify"), path("p.zvp")});
    EXPECT_EQ(w.status, 0) << w.err.toStdString();
    EXPECT_TRUE(w.out.contains(QStringLiteral("Модуль совпадает с проектом (программ: 2).")))
        << w.out.toStdString();

    QByteArray other = bin;
    other[0] = static_cast<char>(other[0] ^ 0xFF);
    ASSERT_TRUE(saveDated(path("q.zvp"), {textEntry(QStringLiteral("PROGA"), kProgA),
                                          binaryEntry(QStringLiteral("Деталь 2"), other)}));
    const CliResult v = usb(verifyArgs(path("q.zvp")));
    EXPECT_EQ(v.status, kDiffers);
    EXPECT_TRUE(v.out.contains(QStringLiteral("Программа 1 «PROGA»: совпадает\n"
                                              "Программа 2 «Деталь 2»: отличается с байта 0\n")))
        << v.out.toStdString();
}

// In fixed slots the slot is part of what the module holds: the same program in another slot
// differs.
TEST_F(ModuleCliVerifyUsb, FixedSlotsCompareTheSlot) {
    const QByteArray bin = randomBytes(900, 41);
    // The projects hold the same bytes, names and dates, with the second program in slot 1 in one
    // and slot 2 in the other.
    ASSERT_TRUE(saveNc31Project(path("w.zvp"), {0, 1}, bin));
    ASSERT_TRUE(saveNc31Project(path("moved.zvp"), {0, 2}, bin));
    const CliResult w =
        usb({QStringLiteral("--verify"), QStringLiteral("write-project"), path("w.zvp")});
    ASSERT_EQ(w.status, 0) << w.out.toStdString() << w.err.toStdString();
    EXPECT_EQ(usb(verifyArgs(path("w.zvp"))).status, 0);
    const CliResult moved = usb(verifyArgs(path("moved.zvp")));
    // The slot alone differs, and that is enough for the module to differ from the project.
    EXPECT_EQ(moved.status, kDiffers);
    EXPECT_TRUE(
        moved.out.contains(QStringLiteral("Программа 2 «P2»: отличается: место в каталоге")))
        << moved.out.toStdString();
}
