// zelvane-cli module and scan against the emulator: the window's module commands end to end.

#include "support/ModuleTestKit.h"

#include <gtest/gtest.h>

using namespace zlv;
using namespace zlv::test;

namespace {

// Same test program as the other module tests. Its first line is a lone percent sign, and it is
// written as text and expected back in converted form.
const QStringList kProgA = {QStringLiteral("%"), QStringLiteral("N10 G90 G00 X0 Y0"),
                            QStringLiteral("N20 G01 X100 F200"), QStringLiteral("N30 M02")};

} // namespace

// Runs info on both module kinds of the fixture's emulator, then on a second emulator that reports
// no module. There info exits 1 but still prints its message on standard output.
TEST_F(ModuleCli, InfoShowsTheStatusBarTexts) {
    struct Case {
        bool wmp;
        const char* label;
    };
    // Each module kind prints only its own label before the four question marks and the space. The
    // version line and the page geometry are the same for both.
    for (const Case& c : {Case{false, "СМП-"}, Case{true, "ВМП-"}}) {
        const CliResult r = module(emu, c.wmp, {QStringLiteral("info")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Модуль Тальвек. v 1.0.0\n")))
            << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.label) + QStringLiteral("???? ")));
        // 512 pages of 264 bytes give the 135168-byte image that the other tests read and write.
        EXPECT_TRUE(r.out.contains(QStringLiteral("страниц: 512 по 264 байт")));
    }
    // A separate emulator at another loopback address, started with no options, so the fixture's
    // emulator is left as it is.
    EmulatorProcess none;
    ASSERT_TRUE(none.start({}, QStringLiteral("127.0.0.3")));
    const CliResult empty = module(none, false, {QStringLiteral("info")});
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(empty.out.contains(QStringLiteral("МП не подключен")));
}

// A project goes to each kind of module and comes back the same, binary and converted programs
// alike; erasing then leaves an empty catalog.
TEST_F(ModuleCli, ProjectRoundTripAndEraseOnEachModule) {
    // 3000 bytes is just over 11 pages of 264, so the round trip crosses page boundaries.
    const QByteArray bin = randomBytes(3000, 3);
    // Three kinds of entry: text that the write converts, bytes stored as they are, and a binary
    // of zero bytes.
    ASSERT_TRUE(saveProject(path("p.zvp"), {textEntry(QStringLiteral("PROGA"), kProgA),
                                            binaryEntry(QStringLiteral("Деталь 2"), bin),
                                            binaryEntry(QStringLiteral("EMPTY"), {})}));
    // false is the removable module and true the built-in one. The trace names which one failed.
    for (bool wmp : {false, true}) {
        SCOPED_TRACE(wmp ? "ВМП" : "СМП");
        const CliResult w = module(emu, wmp, {QStringLiteral("write-project"), path("p.zvp")});
        ASSERT_EQ(w.status, 0) << w.err.toStdString();
        // Progress goes to standard error, with each program named as its position, a dot and its
        // name.
        EXPECT_TRUE(w.err.contains(QStringLiteral("Очистка МП и запись каталога...")));
        EXPECT_TRUE(w.err.contains(QStringLiteral("2. Деталь 2")));

        const CliResult r =
            module(emu, wmp,
                   {QStringLiteral("--force"), QStringLiteral("read-project"), path("back.zvp")});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const LoadedProject back = loadProject(path("back.zvp"));
        ASSERT_TRUE(back.ok);
        ASSERT_EQ(back.entries.size(), 3u);
        EXPECT_EQ(CatalogEntryName(back.entries[0]), QStringLiteral("PROGA"));
        // A text entry does not come back as its lines but as the bytes of its converted form.
        EXPECT_EQ(programBytes(back.entries[0]), handMade2C42(kProgA)) << "the converted form";
        EXPECT_EQ(CatalogEntryName(back.entries[1]), QStringLiteral("Деталь 2"));
        EXPECT_TRUE(programBytes(back.entries[1]) == bin);
        // The zero-byte binary is kept as an entry of size 0 rather than dropped.
        EXPECT_EQ(back.entries[2].prog_size, 0u);
        for (const auto& e : back.entries)
            EXPECT_EQ(e.file_error_code, feOK);

        // erase reports on standard output. A read right after it yields a project with no
        // entries.
        const CliResult e = module(emu, wmp, {QStringLiteral("erase")});
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.out, QStringLiteral("Очистка МП завершена\n"));
        ASSERT_EQ(
            module(emu, wmp,
                   {QStringLiteral("--force"), QStringLiteral("read-project"), path("none.zvp")})
                .status,
            0);
        EXPECT_TRUE(loadProject(path("none.zvp")).entries.empty());
    }
}

// Refused writes change nothing on the module: every case leaves the image file as it was.
TEST_F(ModuleCli, RefusedWritesLeaveTheModuleUntouched) {
    // 135168 bytes is the whole image, 512 pages of 264. Random content here is what every refused
    // write must leave byte for byte.
    const QByteArray before = randomBytes(135168, 9);
    // The image file is replaced only while the emulator is stopped; start() brings it back up on
    // the new content.
    ASSERT_TRUE(emu.stop());
    ASSERT_TRUE(writeFile(smp, before));
    ASSERT_TRUE(start());
    struct Case {
        const char* name;
        std::vector<TDevCatalogEntry> entries;
        std::vector<int> cat_nums;
        QString message;
    };
    const QByteArray small = randomBytes(500, 1);
    // In the first case 264 × 420 bytes fill 420 pages, more than the 412 pages that follow the
    // first 100 of the 512. In the second, B's number 150 is refused while A's 0 passes. In the
    // third, both programs claim 4.
    const std::vector<Case> cases = {
        {"too big for the module",
         {binaryEntry(QStringLiteral("BIG"), randomBytes(264 * 420, 2))},
         {},
         QStringLiteral("В МП недостаточно места для записи проекта.")},
        {"catalog number out of range",
         {binaryEntry(QStringLiteral("A"), small), binaryEntry(QStringLiteral("B"), small)},
         {0, 150},
         QStringLiteral("Программа \"B\" имеет номер в каталоге 150")},
        {"catalog number taken twice",
         {binaryEntry(QStringLiteral("A"), small), binaryEntry(QStringLiteral("B"), small)},
         {4, 4},
         QStringLiteral("Программы \"A\" и \"B\" имеют один и тот же номер в каталоге 4")},
        {"text that does not convert",
         {binaryEntry(QStringLiteral("A"), small),
          textEntry(QStringLiteral("BAD"), {QStringLiteral("%"), QStringLiteral("N10 G01 Ж")})},
         {},
         QStringLiteral("2. BAD: Неверный символ «Ж»: строка 2, столбец 9")},
    };
    // The cases reuse one file name, each save replacing the last, and all of them go to the
    // removable module.
    for (const Case& c : cases) {
        ASSERT_TRUE(saveProject(path("bad.zvp"), c.entries, c.cat_nums)) << c.name;
        const CliResult r = module(emu, false, {QStringLiteral("write-project"), path("bad.zvp")});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_TRUE(r.err.contains(c.message)) << c.name << ": " << r.err.toStdString();
    }
    // Stopping makes the emulator leave its image in the file, which must still equal the random
    // content.
    ASSERT_TRUE(emu.stop());
    EXPECT_TRUE(readFile(smp) == before);
}

TEST_F(ModuleCli, ControlSumErrorIsReportedPerProgram) {
    // Two 700-byte programs, each spanning three pages, so the first one's damage stays away from
    // the second.
    ASSERT_TRUE(
        saveProject(path("p.zvp"), {binaryEntry(QStringLiteral("ONE"), randomBytes(700, 4)),
                                    binaryEntry(QStringLiteral("TWO"), randomBytes(700, 5))}));
    // The write must succeed, so that the catalog holds both control sums before the image is
    // altered.
    ASSERT_EQ(module(emu, false, {QStringLiteral("write-project"), path("p.zvp")}).status, 0);
    ASSERT_TRUE(emu.stop());
    // The first program starts on page 100 (the compact layout follows 100 catalog slots).
    QByteArray image = readFile(smp);
    // 100 × 264 + 10 = 26410 is the eleventh byte of ONE. XOR with the nonzero 0x5A always changes
    // it, while the catalog's stored sum stays as written.
    image[100 * 264 + 10] = static_cast<char>(image[100 * 264 + 10] ^ 0x5A);
    ASSERT_TRUE(writeFile(smp, image));
    ASSERT_TRUE(start());

    // With no stop option the read goes on past ONE, so TWO is still read and checked, and the run
    // exits 1.
    const CliResult r = module(emu, false, {QStringLiteral("read-project"), path("back.zvp")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Ошибка чтения файла! 1. ONE")))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("Ошибка чтения файла! 2. TWO")));
    const LoadedProject back = loadProject(path("back.zvp"));
    ASSERT_EQ(back.entries.size(), 2u);
    // The project keeps what was read, with the module's control sum that it does not match.
    auto sum = [](const TDevCatalogEntry& e) {
        uint32_t s = 0;
        for (char c : programBytes(e))
            s += static_cast<uint8_t>(c);
        return s;
    };
    EXPECT_NE(sum(back.entries[0]), back.entries[0].control_sum);
    EXPECT_EQ(sum(back.entries[1]), back.entries[1].control_sum);

    // A read stopped at the error is not complete: OUT.zvp is not written, and what was read goes
    // only where --keep-partial asks.
    const CliResult stop =
        module(emu, false,
               {QStringLiteral("--stop-on-cs-error"), QStringLiteral("--keep-partial"),
                path("partial.zvp"), QStringLiteral("read-project"), path("stop.zvp")});
    EXPECT_EQ(stop.status, 1);
    EXPECT_FALSE(QFile::exists(path("stop.zvp")));
    // The partial project still lists the second entry, but its bytes are not marked valid.
    EXPECT_FALSE(loadProject(path("partial.zvp")).entries.at(1).file_bin_valid);
}
