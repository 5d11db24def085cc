// zelvane-cli module and scan against the emulator: module test, images, a busy module and the
// network search.

#include "support/ModuleTestKit.h"

#include <gtest/gtest.h>

using namespace zlv;
using namespace zlv::test;

// Each module passes the quick test and takes an image back as it was written: a whole one on
// the removable module, a short one (4 pages, the rest left erased) on the built-in one.
TEST_F(ModuleCli, QuickTestAndImageRoundTripOnEachModule) {
    struct Case {
        bool wmp;
        qsizetype size;
    };
    for (const Case& c : {Case{false, 135168}, Case{true, 1000}}) {
        SCOPED_TRACE(c.wmp ? "ВМП" : "СМП");
        const CliResult t = module(emu, c.wmp, {QStringLiteral("test")});
        EXPECT_EQ(t.status, 0) << t.err.toStdString();
        EXPECT_EQ(t.out, QStringLiteral("Тест МП завершен. Ошибок нет.\n"));

        const QByteArray content = randomBytes(c.size, unsigned(c.size));
        const QString in = path(c.wmp ? "wmp-in.bin" : "smp-in.bin");
        const QString out = path(c.wmp ? "wmp-out.bin" : "smp-out.bin");
        ASSERT_TRUE(writeFile(in, content));
        // A short image leaves the rest of the module erased: only when asked.
        const CliResult w =
            module(emu, c.wmp, {QStringLiteral("--force"), QStringLiteral("write-image"), in});
        ASSERT_EQ(w.status, 0) << w.err.toStdString();
        const CliResult r = module(emu, c.wmp, {QStringLiteral("read-image"), out});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QByteArray back = readFile(out);
        ASSERT_EQ(back.size(), 135168);
        EXPECT_TRUE(back.left(c.size) == content);
        const qsizetype written = (c.size + 263) / 264 * 264;
        EXPECT_TRUE(back.mid(written) == QByteArray(135168 - written, char(0xFF)));
        // An existing file is only overwritten on request.
        EXPECT_EQ(module(emu, c.wmp, {QStringLiteral("read-image"), out}).status, 1);
        EXPECT_EQ(module(emu, c.wmp, {QStringLiteral("--force"), QStringLiteral("read-image"), out})
                      .status,
                  0);
    }
}

TEST_F(ModuleCli, BusyModuleIsRefused) {
    // Another party takes the removable module and keeps it.
    UdpSocket other("127.0.0.1");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(emu.port());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    other.sendTo(to, makePacket(kMsgCommand, kCmdTake, 1, {1, 0, 0, 0, 0, 0, 0, 0}));
    Bytes reply;
    sockaddr_in from{};
    ASSERT_TRUE(other.receive(reply, from, 1000));

    // Busy, not absent: the controller answers and another party holds its module.
    const QString held = QStringLiteral("Модуль памяти занят: контроллер %1 отвечает, но его СМП "
                                        "держит другая сторона")
                             .arg(emu.addressPort());
    const CliResult info = module(emu, false, {QStringLiteral("info")});
    EXPECT_EQ(info.status, 1);
    EXPECT_TRUE(info.out.contains(QStringLiteral("Устройство не подключено")));
    EXPECT_TRUE(info.err.contains(held)) << info.err.toStdString();
    const CliResult read = module(emu, false, {QStringLiteral("read-project"), path("x.zvp")});
    EXPECT_EQ(read.status, 1);
    EXPECT_TRUE(read.err.contains(held)) << read.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("x.zvp")));
    EXPECT_EQ(module(emu, true, {QStringLiteral("info")}).status, 0);
}

TEST(ModuleCliScan, FindsTheControllersThatAnswer) {
    EmulatorProcess a, b;
    ASSERT_TRUE(a.start({}, QStringLiteral("127.0.0.2")));
    bool both = false;
    for (int attempt = 0; attempt < 5 && !both; ++attempt) {
        both = b.start({}, QStringLiteral("127.0.0.4"), a.port());
        if (!both) {
            ASSERT_TRUE(a.start({}, QStringLiteral("127.0.0.2")));
        }
    }
    ASSERT_TRUE(both) << "no common free port";
    const QString port = QString::number(a.port());
    const CliResult r = runCli({QStringLiteral("scan"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("127.0.0.5"), QStringLiteral("--port"), port});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("127.0.0.2\n127.0.0.4\n"));
    const CliResult one = runCli({QStringLiteral("scan"), QStringLiteral("127.0.0.4"),
                                  QStringLiteral("127.0.0.4"), QStringLiteral("--port"), port});
    EXPECT_EQ(one.out, QStringLiteral("127.0.0.4\n"));
    const CliResult reversed =
        runCli({QStringLiteral("scan"), QStringLiteral("127.0.0.5"), QStringLiteral("127.0.0.1"),
                QStringLiteral("--port"), port});
    EXPECT_EQ(reversed.status, 2);
    EXPECT_TRUE(reversed.err.contains(QStringLiteral("Неверный диапазон поиска.")));
    // Where nothing answers: no address printed, no progress off a terminal, and a failure.
    const CliResult none = runCli({QStringLiteral("scan"), QStringLiteral("127.0.0.5"),
                                   QStringLiteral("127.0.0.6"), QStringLiteral("--port"), port});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, QString());
    EXPECT_EQ(none.err.count(u'\n'), 1) << none.err.toStdString();
    EXPECT_TRUE(none.err.contains(QStringLiteral("Ни одно устройство не ответило")));
    EXPECT_EQ(r.err, QString()) << "progress is for a terminal only";
}
