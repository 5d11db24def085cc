// zelvane-cli module --usb against the emulator program's programmer: the same verbs as over the
// LAN, with what differs for the programmer (its version, its one module kind).

#include "support/EmulatorProcess.h"
#include "support/ModuleTestKit.h"

#include <gtest/gtest.h>

using namespace zlv;
using namespace zlv::test;

namespace {

// Same program as the LAN round trip, so its converted bytes can be checked the same way.
const QStringList kProgA = {QStringLiteral("%"), QStringLiteral("N10 G90 G00 X0 Y0"),
                            QStringLiteral("N20 G01 X100 F200"), QStringLiteral("N30 M02")};

} // namespace

// Walks three states: no emulator at all, an emulator with old firmware and no module, and an
// emulator with a module.
TEST_F(ModuleCliUsb, InfoShowsTheProgrammer) {
    // No emulator runs yet, so nothing is at the fixture's socket path and info exits 1.
    const CliResult none = usb({QStringLiteral("info")});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.out.contains(QStringLiteral("Устройство не подключено")));
    // What was tried and what is wrong: no socket at the programmer's path.
    EXPECT_TRUE(none.err.contains(QStringLiteral("программатор не найден: нет сокета ") + socket))
        << none.err.toStdString();

    // Firmware version 210 is shown as 2.1.0 and brings the update notice. With no module
    // inserted, info still exits 1.
    ASSERT_TRUE(start({QStringLiteral("--usb-firmware-version"), QStringLiteral("210")}));
    const CliResult empty = usb({QStringLiteral("info")});
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(empty.out.startsWith(QStringLiteral("Программатор. v 2.1.0\n")))
        << empty.out.toStdString();
    EXPECT_TRUE(empty.out.contains(QStringLiteral("Необходимо обновление ПО программатора.")));
    EXPECT_TRUE(empty.out.contains(QStringLiteral("МП не подключен")));

    // Restarts with a module inserted. The programmer then shows 2.1.5 with no update notice,
    // followed by the label of its one module kind.
    ASSERT_TRUE(startWithModule());
    const CliResult r = usb({QStringLiteral("info")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Программатор. v 2.1.5\nСМП-???? \n")))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("обновление")));
}

TEST_F(ModuleCliUsb, ProjectRoundTripEraseAndImage) {
    ASSERT_TRUE(startWithModule());
    const QByteArray bin = randomBytes(3000, 5);
    ASSERT_TRUE(saveProject(path("p.zvp"), {textEntry(QStringLiteral("PROGA"), kProgA),
                                            binaryEntry(QStringLiteral("Деталь 2"), bin)}));
    const CliResult w = usb({QStringLiteral("write-project"), path("p.zvp")});
    ASSERT_EQ(w.status, 0) << w.err.toStdString();
    const CliResult r = usb({QStringLiteral("read-project"), path("back.zvp")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    LoadedProject back = loadProject(path("back.zvp"));
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(CatalogEntryName(back.entries[0]), QStringLiteral("PROGA"));
    EXPECT_EQ(programBytes(back.entries[0]), handMade2C42(kProgA)) << "the converted form";
    EXPECT_TRUE(programBytes(back.entries[1]) == bin);

    // The module's image holds what was written; written back after an erase it restores it.
    ASSERT_EQ(usb({QStringLiteral("read-image"), path("img.bin")}).status, 0);
    // The image read is the whole module: 512 pages of 264 bytes.
    EXPECT_EQ(readFile(path("img.bin")).size(), 135168);
    // After a full erase the catalog reads back empty. Writing the saved image then brings both
    // programs back.
    ASSERT_EQ(usb({QStringLiteral("erase"), QStringLiteral("--full")}).status, 0);
    ASSERT_EQ(usb({QStringLiteral("read-project"), path("empty.zvp")}).status, 0);
    EXPECT_TRUE(loadProject(path("empty.zvp")).entries.empty());
    ASSERT_EQ(usb({QStringLiteral("write-image"), path("img.bin")}).status, 0);
    ASSERT_EQ(usb({QStringLiteral("read-project"), path("again.zvp")}).status, 0);
    back = loadProject(path("again.zvp"));
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_TRUE(programBytes(back.entries[1]) == bin);

    // What the emulator saved at exit is the module as written.
    emu.stop();
    // On stop the emulator saves its module to m.bin. Since the image was written back, that file
    // must equal the image read before the erase.
    EXPECT_EQ(readFile(path("m.bin")), readFile(path("img.bin")));
}

// Each case is refused as arguments with exit 2: no transport given, both --usb and --lan, --wmp
// with the programmer's one module kind, and --nc31 over the LAN.
TEST_F(ModuleCliUsb, WrongArgumentsAreRefused) {
    const QStringList cases[] = {
        {QStringLiteral("module"), QStringLiteral("info")},
        {QStringLiteral("module"), QStringLiteral("--usb"), QStringLiteral("--lan"),
         QStringLiteral("127.0.0.1"), QStringLiteral("info")},
        {QStringLiteral("module"), QStringLiteral("--usb"), QStringLiteral("--wmp"),
         QStringLiteral("info")},
        {QStringLiteral("module"), QStringLiteral("--lan"), QStringLiteral("127.0.0.1"),
         QStringLiteral("--nc31"), QStringLiteral("info")},
    };
    for (const QStringList& args : cases) {
        // runCli takes the whole command line, including the module verb, unlike the usb() and
        // module() helpers.
        const CliResult r = runCli(args);
        EXPECT_EQ(r.status, 2) << args.join(u' ').toStdString();
    }
}
