// zelvane-cli module against the emulator: writes that must be refused before anything on the
// module changes, and text written in the controllers' code page.

#include "support/ModuleTestKit.h"
#include "usb_dll/UsbWire.h"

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
        EXPECT_FALSE(bad.out.contains(QStringLiteral("written")));

        const CliResult r = module(emu, false, {QStringLiteral("read-project"), path("back.zvp")});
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
    const CliResult still = usb({QStringLiteral("read-project"), back});
    ASSERT_EQ(still.status, 0) << still.err.toStdString();
    const LoadedProject kept = loadProject(back);
    ASSERT_EQ(kept.entries.size(), 1u);
    EXPECT_EQ(CatalogEntryName(kept.entries[0]), QStringLiteral("ДЕТАЛЬ"));
}
