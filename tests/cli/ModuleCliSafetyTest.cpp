// zelvane-cli module against the emulator: writes that must be refused before anything on the
// module changes, and text written in the controllers' code page.

#include "app/core/SettingsFile.h"
#include "support/ModuleTestKit.h"
#include "usb_dll/UsbWire.h"

#include <QDir>

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

using namespace zlv;
using namespace zlv::test;

namespace {

// A program given with its size but without its binary form, as a damaged project holds it.
TDevCatalogEntry withoutItsBytes(const QString& name, uint32_t size) {
    TDevCatalogEntry e = binaryEntry(name, {});
    e.p_buffer.reset();
    e.prog_size = size;
    e.file_bin_valid = false;
    return e;
}

bool saveUnprocessed(const QString& path, std::vector<TDevCatalogEntry> entries) {
    TDeviceCatalog catalog;
    catalog.SetMaxProgNum(100);
    for (auto& e : entries)
        if (!catalog.AddCatalogEntry(e)) return false;
    TProjectHeader header;
    header.DeviceType = dtProg;
    header.need_proc = false;
    return SaveProject(path, &catalog, header).ok;
}

} // namespace

// Each bad project is refused with a message naming what is wrong, and the project already on
// the module reads back whole afterwards.
TEST_F(ModuleCli, BadProjectsAreRefusedAndTheModuleKeepsItsProject) {
    const QByteArray kept = randomBytes(2000, 9);
    ASSERT_TRUE(saveProject(path("good.zvp"), {binaryEntry(QStringLiteral("KEPT"), kept)}));
    const CliResult w = module(emu, false, {QStringLiteral("write-project"), path("good.zvp")});
    ASSERT_EQ(w.status, 0) << w.err.toStdString();

    const struct {
        const char* what;
        std::vector<TDevCatalogEntry> entries;
        const char* message_part;
    } cases[] = {
        {"a program with its size but no bytes",
         {binaryEntry(QStringLiteral("FIRST"), randomBytes(300, 1)),
          withoutItsBytes(QStringLiteral("HOLLOW"), 600)},
         "\"HOLLOW\""},
        {"a program whose pages run past 16 bits",
         {binaryEntry(QStringLiteral("HUGE"), QByteArray(17288404, '\0'))},
         "В МП недостаточно места для записи проекта."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(saveProject(path("bad.zvp"), c.entries));
        const CliResult bad =
            module(emu, false, {QStringLiteral("write-project"), path("bad.zvp")});
        EXPECT_EQ(bad.status, 1);
        EXPECT_TRUE(bad.err.contains(QString::fromUtf8(c.message_part))) << bad.err.toStdString();
        EXPECT_FALSE(bad.out.contains(QStringLiteral("Записано")));

        const CliResult r =
            module(emu, false,
                   {QStringLiteral("--force"), QStringLiteral("read-project"), path("back.zvp")});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const LoadedProject back = loadProject(path("back.zvp"));
        ASSERT_EQ(back.entries.size(), 1u);
        EXPECT_TRUE(programBytes(back.entries[0]) == kept);
    }
}

// Processing off on the programmer: a Cyrillic text reaches the module in Windows-1251, and a
// character without a Windows-1251 form refuses the write naming program and line.
TEST(ModuleCliUsbText, ProcessingOffWritesWindows1251) {
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("usb.sock"));
    qputenv(usbwire::kSocketEnv, socket.toLocal8Bit());
    EmulatorProcess emu;
    ASSERT_TRUE(
        emu.launch({QStringLiteral("--usb-socket"), socket, QStringLiteral("--usb-module-image"),
                    dir.filePath(QStringLiteral("m.bin")), QStringLiteral("--usb-module-status"),
                    QStringLiteral("0x8C")})
            .startsWith(QStringLiteral("usb listening")));
    auto usb = [](const QStringList& args) {
        return runCli(QStringList{QStringLiteral("module"), QStringLiteral("--usb")} + args);
    };
    const QString in = dir.filePath(QStringLiteral("text.zvp"));
    const QString back = dir.filePath(QStringLiteral("back.zvp"));

    ASSERT_TRUE(
        saveUnprocessed(in, {textEntry(QStringLiteral("ДЕТАЛЬ"), {QStringLiteral("ДЕТАЛЬ")})}));
    const CliResult w = usb({QStringLiteral("write-project"), in});
    ASSERT_EQ(w.status, 0) << w.err.toStdString();
    const CliResult r = usb({QStringLiteral("read-project"), back});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const LoadedProject got = loadProject(back);
    ASSERT_EQ(got.entries.size(), 1u);
    EXPECT_EQ(programBytes(got.entries[0]), QByteArray("\xc4\xc5\xd2\xc0\xcb\xdc\r\n"));

    ASSERT_TRUE(saveUnprocessed(
        in, {textEntry(QStringLiteral("SNOW"), {QStringLiteral("N1"), QStringLiteral("N2 ☃")})}));
    const CliResult refused = usb({QStringLiteral("write-project"), in});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("\"SNOW\""))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("строке 2")));
    const CliResult still = usb({QStringLiteral("--force"), QStringLiteral("read-project"), back});
    ASSERT_EQ(still.status, 0) << still.err.toStdString();
    const LoadedProject kept = loadProject(back);
    ASSERT_EQ(kept.entries.size(), 1u);
    EXPECT_EQ(CatalogEntryName(kept.entries[0]), QStringLiteral("ДЕТАЛЬ"));
}

namespace {

QStringList files(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// A read that does not complete never touches OUT.zvp; what was read goes only to the file
// --keep-partial names. An existing OUT.zvp is replaced only with --force.
TEST_F(ModuleCli, FailedReadKeepsTheOutputFile) {
    std::vector<TDevCatalogEntry> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back(binaryEntry(QStringLiteral("P%1").arg(i), randomBytes(20000, i)));
    ASSERT_TRUE(saveProject(path("p.zvp"), entries));
    ASSERT_EQ(module(emu, false, {QStringLiteral("write-project"), path("p.zvp")}).status, 0);
    ASSERT_TRUE(saveProject(path("out.zvp"), {binaryEntry(QStringLiteral("MINE"), "mine")}));
    const QByteArray before = readFile(path("out.zvp"));

    const CliResult refused = module(emu, false, {QStringLiteral("read-project"), path("out.zvp")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--force"))) << refused.err.toStdString();
    EXPECT_FALSE(refused.err.contains(QStringLiteral("Чтение каталога")))
        << "refused only after reading";

    // The controller goes silent in the middle of the programs.
    ASSERT_TRUE(emu.stop());
    ASSERT_TRUE(start({QStringLiteral("--lan-silent-after"), QStringLiteral("160")}));
    const CliResult cut =
        module(emu, false,
               {QStringLiteral("--force"), QStringLiteral("--keep-partial"), path("partial.zvp"),
                QStringLiteral("read-project"), path("out.zvp")});
    EXPECT_EQ(cut.status, 1) << cut.err.toStdString();
    EXPECT_TRUE(readFile(path("out.zvp")) == before) << "the output file was overwritten";
    const LoadedProject partial = loadProject(path("partial.zvp"));
    EXPECT_TRUE(partial.ok);
    EXPECT_GE(partial.entries.size(), 1u);
    EXPECT_EQ(files(dir), (QStringList{QStringLiteral("out.zvp"), QStringLiteral("p.zvp"),
                                       QStringLiteral("partial.zvp"), QStringLiteral("smp.bin"),
                                       QStringLiteral("wmp.bin")}));
}

// write-image: an image larger than the module is refused; a smaller one (or a project file) is
// refused without --force; both before anything is erased, naming the sizes.
TEST_F(ModuleCli, WriteImageRefusesWhatDoesNotFit) {
    const QByteArray kept = randomBytes(3000, 21);
    ASSERT_TRUE(saveProject(path("p.zvp"), {binaryEntry(QStringLiteral("KEPT"), kept)}));
    ASSERT_EQ(module(emu, false, {QStringLiteral("write-project"), path("p.zvp")}).status, 0);
    const qsizetype size = 512 * 264;
    ASSERT_TRUE(writeFile(path("large.bin"), QByteArray(size + 1, 'L')));
    ASSERT_TRUE(writeFile(path("small.bin"), QByteArray(1000, 'S')));
    const struct {
        QStringList args;
        QString sizes;
    } cases[] = {
        {{QStringLiteral("write-image"), path("large.bin")},
         QStringLiteral("%1 байт, а МП вмещает %2 байт").arg(size + 1).arg(size)},
        {{QStringLiteral("--force"), QStringLiteral("write-image"), path("large.bin")},
         QStringLiteral("%1 байт, а МП вмещает %2 байт").arg(size + 1).arg(size)},
        {{QStringLiteral("write-image"), path("small.bin")},
         QStringLiteral("1000 байт, а МП вмещает %1 байт").arg(size)},
        {{QStringLiteral("write-image"), path("p.zvp")}, QStringLiteral("МП вмещает")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult r = module(emu, false, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(c.sizes)) << r.err.toStdString();
    }
    const CliResult back = module(
        emu, false, {QStringLiteral("--force"), QStringLiteral("read-project"), path("back.zvp")});
    ASSERT_EQ(back.status, 0) << back.err.toStdString();
    const LoadedProject got = loadProject(path("back.zvp"));
    ASSERT_EQ(got.entries.size(), 1u);
    EXPECT_TRUE(programBytes(got.entries[0]) == kept);
}

// Ctrl+C during a slow image read: exit 130, no file and no temporary left, and the module is
// released at once (another command may take it straight away).
TEST_F(ModuleCli, InterruptCancelsReleasesAndCleansUp) {
    ASSERT_TRUE(emu.stop());
    ASSERT_TRUE(start({QStringLiteral("--lan-delay"), QStringLiteral("100"),
                       QStringLiteral("--lan-delay-ms"), QStringLiteral("20")}));
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        ChildProcess cli;
        ASSERT_TRUE(cli.start(qEnvironmentVariable("ZLV_CLI"),
                              {QStringLiteral("module"), QStringLiteral("--lan"), emu.addressPort(),
                               QStringLiteral("read-image"), path("img.bin")}));
        // Once the read is under way (its progress shows), interrupt it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!cli.allErrors().contains("10%") && std::chrono::steady_clock::now() < until)
            cli.waitFor(20);
        ASSERT_TRUE(cli.allErrors().contains("10%")) << cli.allErrors().toStdString();
        ::kill(cli.pid(), sig);
        ASSERT_TRUE(cli.waitFor(20000));
        EXPECT_EQ(cli.exitStatus(), 130) << cli.allErrors().toStdString();
        EXPECT_EQ(files(dir), (QStringList{QStringLiteral("smp.bin"), QStringLiteral("wmp.bin")}));
        const CliResult info = module(emu, false, {QStringLiteral("info")});
        EXPECT_EQ(info.status, 0) << info.err.toStdString();
    }
}

// module write-project converts a 2С42 text as convert (and the window) do by default; the
// opt-out flags and a settings file give the same bytes as convert's flags.
TEST_F(ModuleCli, WriteProjectConvertsWithTheWindowsDefaults) {
    const QStringList text = {QStringLiteral("%"), QStringLiteral("N10 G90  X0 Y0"), QString(),
                              QStringLiteral("N20 G01 X100 F200"), QStringLiteral("N30 M02")};
    ASSERT_TRUE(saveProject(path("t.zvp"), {textEntry(QStringLiteral("T"), text)}));
    ASSERT_TRUE(writeFile(path("t.txt"), text.join(QStringLiteral("\r\n")).toUtf8() + "\r\n"));
    QFile settings(path("Zelvane.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Options]\n");
    settings.close();
    TSettingsValues keep;
    keep.del_space = false;
    keep.del_empty_string = false;
    ASSERT_TRUE(WriteSettingsFile(path("Zelvane.ini"), keep));
    const struct {
        QStringList module_flags;
        QStringList convert_flags;
    } cases[] = {
        {{}, {}},
        {{QStringLiteral("--keep-spaces"), QStringLiteral("--keep-empty-lines")},
         {QStringLiteral("--keep-spaces"), QStringLiteral("--keep-empty-lines")}},
        {{QStringLiteral("--settings"), path("Zelvane.ini")},
         {QStringLiteral("--keep-spaces"), QStringLiteral("--keep-empty-lines")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module_flags.join(u' ').toStdString());
        const CliResult conv =
            runCli(QStringList{QStringLiteral("convert"), QStringLiteral("--format"),
                               QStringLiteral("2c42"), QStringLiteral("--to-binary"), path("t.txt"),
                               path("t.bin"), QStringLiteral("--force")} +
                   c.convert_flags);
        ASSERT_EQ(conv.status, 0) << conv.err.toStdString();
        const CliResult w =
            module(emu, false,
                   c.module_flags + QStringList{QStringLiteral("write-project"), path("t.zvp")});
        ASSERT_EQ(w.status, 0) << w.err.toStdString();
        const CliResult r =
            module(emu, false,
                   {QStringLiteral("--force"), QStringLiteral("read-project"), path("back.zvp")});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const LoadedProject got = loadProject(path("back.zvp"));
        ASSERT_EQ(got.entries.size(), 1u);
        EXPECT_TRUE(programBytes(got.entries[0]) == readFile(path("t.bin")));
    }
}

// read-image on a disk that fills up (the command may write only 100 000 bytes): a failure, and
// the old image file stays exactly as it was, with no temporary left.
TEST_F(ModuleCli, ReadImageOnAFullDiskKeepsTheOldFile) {
    const QByteArray old(3000, 'o');
    ASSERT_TRUE(writeFile(path("img.bin"), old));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* old_handler = std::signal(SIGXFSZ, SIG_IGN); // inherited by the command
    rlimit small = saved;
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const CliResult r = module(
        emu, false, {QStringLiteral("--force"), QStringLiteral("read-image"), path("img.bin")});
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.out.contains(QStringLiteral("Образ считан"))) << r.out.toStdString();
    EXPECT_TRUE(readFile(path("img.bin")) == old);
    EXPECT_EQ(files(dir), (QStringList{QStringLiteral("img.bin"), QStringLiteral("smp.bin"),
                                       QStringLiteral("wmp.bin")}));
}
