// zelvane-cli module against a failing controller: one that goes silent in the middle of an
// operation, and one that loses a tenth of its replies.

#include "support/ModuleTestKit.h"
#include "support/TestTime.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace zlv;
using namespace zlv::test;

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

const QStringList kErrorTexts = {
    QStringLiteral("Устройство не подключено"), QStringLiteral("МП не подключен"),
    QStringLiteral("Модуль памяти занят"),      QStringLiteral("Ошибка чтения каталога"),
    QStringLiteral("Ошибка чтения программы"),  QStringLiteral("Ошибка чтения файла!"),
    QStringLiteral("Ошибка записи каталога"),   QStringLiteral("Ошибка записи программы"),
};

bool cleanError(const CliResult& r) {
    if (r.status != 1) return false;
    for (const QString& t : kErrorTexts)
        if (r.err.contains(t)) return true;
    return false;
}

} // namespace

// The controller stops answering partway: each operation ends with its error, well within its
// time limit (the limits of these operations on this module are 5 s and more).
TEST(ModuleCliFault, SilentControllerEndsTheOperationWithAnError) {
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("p.zvp"));
    ASSERT_TRUE(saveProject(project, {binaryEntry(QStringLiteral("A"), randomBytes(5000, 1)),
                                      binaryEntry(QStringLiteral("B"), randomBytes(5000, 2))}));
    struct Case {
        QStringList args;
        int silent_after; // requests served before the silence: opening takes about 8
        QString message;
    };
    const Case cases[] = {
        {{QStringLiteral("read-image"), dir.filePath(QStringLiteral("i.bin"))},
         60,
         QStringLiteral("Ошибка чтения образа с МП")},
        {{QStringLiteral("write-project"), project}, 20, QStringLiteral("Ошибка записи каталога")},
        {{QStringLiteral("write-project"), project}, 45, QStringLiteral("Ошибка записи программы")},
        {{QStringLiteral("test")}, 100, QStringLiteral("МП не прошел тест!")},
    };
    for (const Case& c : cases) {
        EmulatorProcess emu;
        ASSERT_TRUE(
            emu.start({QStringLiteral("--smp-status"), QStringLiteral("0x8C"),
                       QStringLiteral("--lan-silent-after"), QString::number(c.silent_after)}));
        const auto t = Clock::now();
        const CliResult r = module(emu, false, c.args);
        EXPECT_EQ(r.status, 1) << c.args.join(u' ').toStdString() << " silent after "
                               << c.silent_after;
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_LT(secondsSince(t), 5.0 * kTimeFactor) << c.args.join(u' ').toStdString();
    }
}

// With a tenth of the replies lost, a project write and read either complete, with the programs
// intact, or end with one of the window's error messages; nothing hangs or crashes.
TEST(ModuleCliFault, LostRepliesEndCleanly) {
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("p.zvp"));
    const QByteArray a = randomBytes(3000, 7), b = randomBytes(1500, 8);
    ASSERT_TRUE(saveProject(
        project, {binaryEntry(QStringLiteral("A"), a), binaryEntry(QStringLiteral("B"), b)}));
    int completed = 0;
    for (int seed = 1; seed <= 3; ++seed) {
        EmulatorProcess emu;
        ASSERT_TRUE(emu.start({QStringLiteral("--smp-status"), QStringLiteral("0x8C"),
                               QStringLiteral("--lan-lose"), QStringLiteral("10"),
                               QStringLiteral("--seed"), QString::number(seed),
                               QStringLiteral("--lan-hold-timeout"), QStringLiteral("300")}));
        const auto t = Clock::now();
        const CliResult w = module(emu, false, {QStringLiteral("write-project"), project});
        EXPECT_TRUE(w.status == 0 || cleanError(w)) << seed << ": " << w.err.toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(350)); // a lost release lapses
        const QString back = dir.filePath(QStringLiteral("back%1.zvp").arg(seed));
        const CliResult r = module(emu, false, {QStringLiteral("read-project"), back});
        EXPECT_TRUE(r.status == 0 || cleanError(r)) << seed << ": " << r.err.toStdString();
        EXPECT_LT(secondsSince(t), 60.0 * kTimeFactor);
        if (w.status == 0 && r.status == 0) {
            const LoadedProject p = loadProject(back);
            ASSERT_EQ(p.entries.size(), 2u);
            EXPECT_TRUE(programBytes(p.entries[0]) == a);
            EXPECT_TRUE(programBytes(p.entries[1]) == b);
            ++completed;
        }
    }
    std::printf("transfers completed under 10%% loss: %d of 3\n", completed);
}

// Losses only where the link sends again (the data replies of command 61, every 25th of them,
// so a catalog read of 100 slots meets four and an image read five): every transfer completes,
// and what comes back is exactly what was written, converted program included.
TEST(ModuleCliFault, LostDataRepliesAreFetchedAgainAndNothingDiffers) {
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("p.zvp"));
    const QString image = dir.filePath(QStringLiteral("smp.bin"));
    const QStringList text = {QStringLiteral("%"), QStringLiteral("N10 G01 X100 F200"),
                              QStringLiteral("N20 M02")};
    const QByteArray a = randomBytes(3000, 7), b = randomBytes(1500, 8);
    ASSERT_TRUE(saveProject(project, {binaryEntry(QStringLiteral("A"), a),
                                      textEntry(QStringLiteral("T"), text),
                                      binaryEntry(QStringLiteral("B"), b)}));
    EmulatorProcess emu;
    ASSERT_TRUE(
        emu.start({QStringLiteral("--smp-image"), image, QStringLiteral("--smp-status"),
                   QStringLiteral("0x8C"), QStringLiteral("--lan-lose-every"), QStringLiteral("25"),
                   QStringLiteral("--lan-fault-cmd"), QStringLiteral("61")}));
    // Each lost reply costs the link its 500 ms wait; the limits get room for that.
    const QStringList slow = {QStringLiteral("--timeout-factor"), QStringLiteral("3")};
    const CliResult w =
        module(emu, false, slow + QStringList{QStringLiteral("write-project"), project});
    ASSERT_EQ(w.status, 0) << w.err.toStdString();
    const QString back = dir.filePath(QStringLiteral("back.zvp"));
    const CliResult r =
        module(emu, false, slow + QStringList{QStringLiteral("read-project"), back});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const LoadedProject p = loadProject(back);
    ASSERT_EQ(p.entries.size(), 3u);
    EXPECT_TRUE(programBytes(p.entries[0]) == a);
    EXPECT_EQ(programBytes(p.entries[1]), handMade2C42(text));
    EXPECT_TRUE(programBytes(p.entries[2]) == b);

    // A whole image read through the same losses equals the module as the emulator keeps it.
    const QString copy = dir.filePath(QStringLiteral("copy.bin"));
    const CliResult i = module(emu, false, slow + QStringList{QStringLiteral("read-image"), copy});
    ASSERT_EQ(i.status, 0) << i.err.toStdString();
    ASSERT_TRUE(emu.stop());
    EXPECT_TRUE(readFile(copy) == readFile(image));
}
