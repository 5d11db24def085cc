// The project transfer sequence over the fake link: the window-free part that the window's
// transfer commands and zelvane-cli share.

#include "app/core/ProjectTransfer.h"
#include "platform/MainQueue.h"
#include "support/CallbackRecorder.h"
#include "support/FakeLink.h"
#include "support/ModuleTestKit.h"

#include <gtest/gtest.h>

using namespace zlv;
using namespace zlv::test;

namespace {

// A transfer driven as its owners drive it: completions come back to this thread.
struct Driver {
    // transfer is built here with hooks that capture this. It is declared last, so queue, lines,
    // outcome and finished already exist when it is constructed, and they outlive it on
    // destruction.
    explicit Driver(TDeviceClass& d) : transfer(d, hooks()) {}
    TProjectTransfer::Hooks hooks() {
        TProjectTransfer::Hooks h;
        // Completions are queued on the MainQueue instead of running where they are posted. They
        // therefore only run while serveUntil serves the queue on the test thread.
        h.post = [this](std::function<void()> c) { queue.post(std::move(c)); };
        h.progressText = [this](const QString& t) { lines << t; };
        // finished counts calls, which lets a test check that a transfer ends exactly once.
        h.finished = [this](const TTransferOutcome& o) {
            outcome = o;
            ++finished;
        };
        return h;
    }
    bool serveUntil(const std::function<bool()>& cond, int limit_ms = 20000) {
        // Serves the queue until cond holds or limit_ms passes. The result says whether cond was
        // met.
        return ServeUntil(queue, cond, std::chrono::milliseconds(limit_ms));
    }
    void run() {
        ASSERT_TRUE(serveUntil([this] { return finished > 0; }));
    }

    MainQueue queue;
    QStringList lines;
    TTransferOutcome outcome;
    int finished = 0;
    TProjectTransfer transfer;
};

// A fake link whose module reports the given status, with room for 100 programs.
TDevicePtr<TFakeLink> openFake(uint8_t status = TFlashModule::kStatusBrelk) {
    auto d = MakeDevice<TFakeLink>(status);
    d->SetMaxProgNum(100);
    return d;
}

// When cat_num is 0 or more, the stored copy is given that number again after adding. The entry
// then ends up with it whatever AddCatalogEntry recorded.
void add(TDeviceClass& d, TDevCatalogEntry e, int cat_num = -1) {
    e.cat_num = cat_num;
    ASSERT_TRUE(d.AddCatalogEntry(e));
    if (cat_num >= 0) {
        TDevCatalogEntry stored = d.Catalog(d.CatalogCount() - 1);
        stored.cat_num = cat_num;
        d.SetCatalog(d.CatalogCount() - 1, stored);
    }
}

} // namespace

TEST(ProjectTransfer, CatalogNumberProblems) {
    struct Case {
        std::vector<int> cat_nums;
        const char* expect; // part of the message; empty: no problem
    };
    const Case cases[] = {
        {{0, 1, 99}, ""},
        {{5, 2}, ""},
        {{0, 100}, "номер в каталоге 100"},
        {{-1}, "номер в каталоге -1"},
        {{3, 7, 3}, "один и тот же номер в каталоге 3"},
    };
    for (const Case& c : cases) {
        TDeviceCatalog cat;
        cat.SetMaxProgNum(100);
        for (int n : c.cat_nums) {
            TDevCatalogEntry e = binaryEntry(QStringLiteral("P%1").arg(n), QByteArray(10, 'x'));
            // Negative numbers are added as 0 and set afterwards through SetCatalog. This puts
            // values into the catalog that AddCatalogEntry is never given.
            e.cat_num = n < 0 ? 0 : n;
            ASSERT_TRUE(cat.AddCatalogEntry(e));
            e = cat.Catalog(cat.CatalogCount() - 1);
            e.cat_num = n;
            cat.SetCatalog(cat.CatalogCount() - 1, e);
        }
        // With capacity 100 the numbers must lie in 0..99 and be unique. Their order does not
        // matter, as the {5, 2} case shows.
        const QString problem = TProjectTransfer::CatalogNumberProblem(cat);
        if (*c.expect == 0)
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.expect))) << problem.toStdString();
    }
}

TEST(ProjectTransfer, LayoutValuesOfTheFixedSlotCase) {
    struct Case {
        uint8_t status;
        bool fixed;
        int max, cat, zone;
    };
    const Case cases[] = {
        {TFlashModule::kStatusVostal, false, 100, 0, 0},
        {TFlashModule::kStatusBrelk, true, 100, 0, 0},
        {TFlashModule::kStatusVostal, true, 400, 1000, 1300},
        {TFlashModule::kStatusGrendt, true, 987, 600, 1487},
        {TFlashModule::kStatusGrendtNew, true, 987, 1800, 2687},
        {0x8C, true, 100, 0, 0}, // a module of no named kind keeps the defaults
    };
    for (const Case& c : cases) {
        auto d = openFake(c.status);
        TDeviceSession session(*d);
        ASSERT_TRUE(session.IsOpen());
        d->DeviceState();
        // Without the fixed-slot layout every status gets max 100 and zero for both numbers, as
        // the table shows.
        TProjectTransfer::SetLayoutValues(*d, c.fixed);
        EXPECT_EQ(d->MaxProgNum(), c.max) << int(c.status);
        EXPECT_EQ(d->MoreMPCatNum(), c.cat) << int(c.status);
        EXPECT_EQ(d->MoreMPZoneNum(), c.zone) << int(c.status);
    }
}

TEST(ProjectTransfer, TextAsBytesTakesTheLowByteOfEachCharacter) {
    // Each line is followed by CR LF.
    EXPECT_EQ(TProjectTransfer::TextAsBytes({QStringLiteral("12345678")}),
              QByteArray("12345678\r\n"));
    // Ж is U+0416, so its low byte is 0x16.
    EXPECT_EQ(TProjectTransfer::TextAsBytes({QStringLiteral("A"), QStringLiteral("Ж")}),
              QByteArray("A\r\n\x16\r\n"));
    EXPECT_TRUE(TProjectTransfer::TextAsBytes({}).isEmpty());
}

// With processing off, a text without a binary form is written as its characters; reading the
// module back gives the same project, with the program lines shown on the way.
TEST(ProjectTransfer, WriteWithoutProcessingThenReadBack) {
    auto d = openFake();
    TDevCatalogEntry text = textEntry(QStringLiteral("TXT"), {QStringLiteral("12345678")});
    add(*d, text);
    add(*d, binaryEntry(QStringLiteral("BIN"), randomBytes(600, 2)));
    {
        Driver w(*d);
        TTransferOutcome refused;
        TConversionSettings off;
        // With need_proc off, the text entry's characters are sent instead of a converted form.
        off.need_proc = false;
        ASSERT_TRUE(w.transfer.StartWrite(false, off, {}, refused))
            << refused.message.toStdString();
        w.run();
        EXPECT_TRUE(w.outcome.ok);
        EXPECT_TRUE(w.outcome.project_changed);
        EXPECT_EQ(w.finished, 1);
        EXPECT_EQ(w.lines, (QStringList{QStringLiteral("Очистка МП и запись каталога..."),
                                        QStringLiteral("1. TXT"), QStringLiteral("2. BIN")}));
        // 10 = the eight characters plus CR LF.
        EXPECT_EQ(d->Catalog(0).prog_size, 10u);
    }
    const QByteArray written_bin = programBytes(d->Catalog(1));
    // Clearing the catalog makes the read rebuild it from the module alone.
    d->CatalogClear();
    Driver r(*d);
    TTransferOutcome refused;
    ASSERT_TRUE(r.transfer.StartRead(false, refused));
    r.run();
    EXPECT_TRUE(r.outcome.ok);
    ASSERT_EQ(d->CatalogCount(), 2);
    EXPECT_EQ(programBytes(d->Catalog(0)), QByteArray("12345678\r\n"));
    EXPECT_TRUE(programBytes(d->Catalog(1)) == written_bin);
    EXPECT_TRUE(d->Catalog(1).file_bin_valid);
    EXPECT_EQ(r.lines.first(), QStringLiteral("Чтение каталога..."));
}

// A transfer cancelled while it runs ends once, through the cancel path.
TEST(ProjectTransfer, CancelEndsTheTransferOnce) {
    auto d = openFake();
    for (int i = 0; i < 3; ++i)
        add(*d, binaryEntry(QStringLiteral("P%1").arg(i), randomBytes(20000, i)));
    // Latency slows the fake, so the write is still running when it is cancelled.
    d->SetLatency(std::chrono::microseconds(300));
    Driver w(*d);
    TTransferOutcome refused;
    ASSERT_TRUE(w.transfer.StartWrite(false, {}, {}, refused));
    // Cancel once the worker has the catalog write under way.
    ASSERT_TRUE(w.serveUntil([&] { return d->CurrentState() != dwsIDLE; }));
    d->CancelAction();
    w.run();
    // Nothing more arrives afterwards.
    w.serveUntil([] { return false; }, 200);
    EXPECT_EQ(w.finished, 1);
    EXPECT_TRUE(w.outcome.cancelled);
    EXPECT_EQ(w.outcome.message, QStringLiteral("Текущее действие отменено"));
}

// No module: refused before anything happens, with the window's message.
TEST(ProjectTransfer, RefusedWithoutAModule) {
    auto d = openFake();
    // With no module seated, StartRead refuses at once: refused carries the message and caption,
    // and finished is never called.
    d->SetModuleSeated(false);
    Driver w(*d);
    TTransferOutcome refused;
    EXPECT_FALSE(w.transfer.StartRead(false, refused));
    EXPECT_EQ(refused.message, QStringLiteral("МП не подключен"));
    EXPECT_EQ(refused.caption, QStringLiteral("Прочитать проект из МП"));
    EXPECT_EQ(w.finished, 0);
}
