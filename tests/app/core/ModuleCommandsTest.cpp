// The module maintenance commands over the fake link: the window-free sequence that the window's
// erase, test and image commands and zelvane-cli share.

#include "app/core/ModuleCommands.h"
#include "platform/MainQueue.h"
#include "support/CallbackRecorder.h"
#include "support/FakeLink.h"
#include "support/RandomBytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace zlv;
using namespace zlv::test;
using namespace std::chrono_literals;
using K = TModuleCommandKind;

namespace {

// 512 pages of 264 bytes: quick to erase, test and copy.
constexpr uint8_t kSmallModule = 0x8C;
constexpr int kSmallSize = 512 * 264;

// A command driven as its owners drive it: completions come back to this thread and every hook
// is recorded.
struct Driver {
    explicit Driver(TDeviceClass& d, TDeviceType type = dtProg) : command(d, type, hooks()) {}
    TModuleCommand::Hooks hooks() {
        TModuleCommand::Hooks h;
        h.post = [this](std::function<void()> c) { queue.post(std::move(c)); };
        h.ask = [this](const TModuleQuestion& q) {
            questions.push_back(q);
            return answer;
        };
        h.chooseImageFile = [this](TModuleCommandKind) {
            ++file_requests;
            return image_path;
        };
        h.progressShow = [this](const QString& caption, const QString& text) {
            progress << caption << text;
            on_progress();
        };
        h.finished = [this](const TModuleOutcome& o) {
            outcome = o;
            ++finished;
            on_finish();
        };
        return h;
    }
    bool serveUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit = 30s) {
        return ServeUntil(queue, cond, limit);
    }
    void run() {
        ASSERT_TRUE(serveUntil([this] { return finished > 0; }));
    }
    // Lets anything that should not come arrive.
    void settle() {
        serveUntil([] { return false; }, 200ms);
    }

    MainQueue queue;
    bool answer = true;
    QString image_path;
    int file_requests = 0;
    std::vector<TModuleQuestion> questions;
    QStringList progress;
    TModuleOutcome outcome;
    int finished = 0;
    std::function<void()> on_progress = [] {};
    std::function<void()> on_finish = [] {};
    TModuleCommand command; // last: its hooks point at the members above
};

TDevicePtr<TFakeLink> fake(uint8_t status = kSmallModule) {
    auto d = MakeDevice<TFakeLink>(status);
    d->SetPacingPercent(2);
    d->SetMaxProgNum(100);
    return d;
}

bool allErased(const QByteArray& b) {
    return b.count('\xFF') == b.size();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ModuleCommand, EraseAndTestRunWithTheOperatorsTexts) {
    struct Case {
        K kind;
        const char* question;
        const char* caption; // the command's, on its question
        const char* progress;
        const char* outcome_caption;
        const char* outcome_message;
    };
    const Case cases[] = {
        {K::EraseCatalog, "Очистить МП?", "Быстрая очистка МП", "Быстрая очистка МП...",
         "Очистка МП", "Очистка МП завершена"},
        {K::EraseAll, "Очистить МП?", "Полная очистка МП", "Полная очистка МП...", "Очистка МП",
         "Очистка МП завершена"},
        {K::QuickTest, "Тестировать МП?", "Быстрая проверка МП", "Быстрый тест МП...", "Тест МП",
         "Тест МП завершен. Ошибок нет."},
        {K::FullTest, "Тестировать МП?", "Полная проверка МП", "Полный тест МП...", "Тест МП",
         "Тест МП завершен. Ошибок нет."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        auto d = fake();
        ASSERT_TRUE(d->Module().SetContents(0, randomBytes(kSmallSize, 7)));
        Driver w(*d);
        TModuleOutcome refused;
        ASSERT_TRUE(w.command.Start(c.kind, refused)) << refused.message.toStdString();
        EXPECT_TRUE(w.command.Running());
        w.run();
        w.settle();
        ASSERT_EQ(w.questions.size(), 1u);
        EXPECT_EQ(w.questions[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(w.questions[0].text, QString::fromUtf8(c.question));
        EXPECT_FALSE(w.questions[0].overwrite);
        EXPECT_EQ(w.progress,
                  (QStringList{QString::fromUtf8(c.progress), QStringLiteral("СМП-???? ")}));
        EXPECT_EQ(w.finished, 1);
        EXPECT_TRUE(w.outcome.ok);
        EXPECT_FALSE(w.outcome.warning);
        EXPECT_EQ(w.outcome.caption, QString::fromUtf8(c.outcome_caption));
        EXPECT_EQ(w.outcome.message, QString::fromUtf8(c.outcome_message));
        EXPECT_FALSE(w.command.Running());
        // Closed once, after the worker was done.
        EXPECT_EQ(d->Opens(), 1);
        EXPECT_EQ(d->Closes(), 1);
        EXPECT_EQ(d->ClosesWhileBusy(), 0);
        const QByteArray after = d->Module().Contents();
        if (c.kind == K::EraseAll) {
            EXPECT_TRUE(allErased(after));
        }
        if (c.kind == K::EraseCatalog) {
            EXPECT_TRUE(allErased(after.left(264))); // the catalog's first slot
            EXPECT_EQ(after.right(264), randomBytes(kSmallSize, 7).right(264));
        }
    }
}

// The label names the module by the window's device type and the module's size.
TEST(ModuleCommand, ModuleLabels) {
    struct Case {
        TDeviceType type;
        int32_t size;
        const char* label;
    };
    const Case cases[] = {
        {dtProg, kVostalSize, "СМП-2М "},    {dtSMP2C42, kVostalSize, "СМП-2М "},
        {dtWMP2C42, kVostalSize, "ВМП-2М "}, {dtProg, kBrelkSize, "СМП-528К "},
        {dtSMP2C42, kGrendtSize, "СМП-8М "}, {dtWMP2C42, 12345, "ВМП-???? "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModuleLabel(c.type, c.size), QString::fromUtf8(c.label)) << c.label;

    // In a run, from the module the device reports.
    auto d = fake(TFlashModule::kStatusVostal);
    Driver w(*d, dtWMP2C42);
    TModuleOutcome refused;
    ASSERT_TRUE(w.command.Start(K::EraseCatalog, refused));
    w.run();
    ASSERT_EQ(w.progress.size(), 2);
    EXPECT_EQ(w.progress[1], QStringLiteral("ВМП-2М "));
}

TEST(ModuleCommand, FailuresGiveTheirMessages) {
    struct Case {
        K kind;
        const char* caption;
        const char* message;
    };
    const Case cases[] = {
        {K::EraseCatalog, "Очистка МП", "Операция завершена с ошибкой"},
        {K::EraseAll, "Очистка МП", "Операция завершена с ошибкой"},
        {K::QuickTest, "Тест МП", "МП не прошел тест!"},
        {K::FullTest, "Тест МП", "МП не прошел тест!"},
        {K::ReadImage, "Ошибка", "Ошибка чтения образа с МП"},
        {K::BurnImage, "Ошибка", "Ошибка записи образа на МП"},
    };
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    writeFile(source, randomBytes(kSmallSize, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto d = fake();
        Driver w(*d);
        w.image_path = c.kind == K::BurnImage
                           ? source
                           : dir.filePath(QStringLiteral("out%1.bin").arg(int(c.kind)));
        // The link fails a few calls into the operation.
        w.on_progress = [&] { d->FailFromCall(3); };
        TModuleOutcome refused;
        ASSERT_TRUE(w.command.Start(c.kind, refused)) << refused.message.toStdString();
        w.run();
        w.settle();
        EXPECT_EQ(w.finished, 1);
        EXPECT_FALSE(w.outcome.ok);
        EXPECT_FALSE(w.outcome.cancelled);
        EXPECT_NE(w.outcome.error, deOK);
        EXPECT_TRUE(w.outcome.warning);
        EXPECT_EQ(w.outcome.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(w.outcome.message, QString::fromUtf8(c.message));
        EXPECT_EQ(d->Closes(), 1);
        EXPECT_EQ(d->ImageStream(), nullptr);
    }
}

// Every way out before an operation starts leaves the device as it was found, closed, the module
// untouched and nothing reported later.
TEST(ModuleCommand, RefusalsLeaveTheDeviceClosed) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("existing.bin"));
    writeFile(existing, QByteArray("keep"));
    struct Case {
        const char* name;
        K kind;
        std::function<void(TFakeLink&, Driver&)> setup;
        const char* caption;
        const char* message;
        bool declined;
        bool opened;
        int closes;
        size_t questions;
    };
    const Case cases[] = {
        {"device does not answer", K::QuickTest, [](TFakeLink& d, Driver&) { d.SetAnswers(false); },
         "", "", false, false, 0, 0},
        {"module held elsewhere", K::EraseCatalog,
         [](TFakeLink& d, Driver&) { d.SetHeldElsewhere(true); }, "Быстрая очистка МП",
         "Модуль памяти занят", false, false, 1, 0},
        {"no module", K::FullTest, [](TFakeLink& d, Driver&) { d.SetModuleSeated(false); },
         "Полная проверка МП", "МП не подключен", false, false, 1, 0},
        {"no module for an image", K::ReadImage,
         [](TFakeLink& d, Driver&) { d.SetModuleSeated(false); }, "Прочитать образ из МП",
         "МП не подключен", false, false, 1, 0},
        {"erase declined", K::EraseAll, [](TFakeLink&, Driver& w) { w.answer = false; }, "", "",
         true, true, 1, 1},
        {"test declined", K::QuickTest, [](TFakeLink&, Driver& w) { w.answer = false; }, "", "",
         true, true, 1, 1},
        {"no image file chosen", K::BurnImage, [](TFakeLink&, Driver&) {}, "", "", true, true, 1,
         0},
        {"overwrite declined", K::ReadImage,
         [&](TFakeLink&, Driver& w) {
             w.image_path = existing;
             w.answer = false;
         },
         "", "", true, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = fake();
        ASSERT_TRUE(d->Module().SetContents(0, randomBytes(kSmallSize, 5)));
        Driver w(*d);
        c.setup(*d, w);
        TModuleOutcome refused;
        EXPECT_FALSE(w.command.Start(c.kind, refused));
        EXPECT_FALSE(w.command.Running());
        EXPECT_EQ(refused.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(refused.message, QString::fromUtf8(c.message));
        EXPECT_EQ(refused.warning, !refused.message.isEmpty());
        EXPECT_EQ(refused.declined, c.declined);
        EXPECT_EQ(refused.opened, c.opened);
        EXPECT_EQ(d->Closes(), c.closes);
        EXPECT_EQ(w.questions.size(), c.questions);
        EXPECT_TRUE(w.progress.isEmpty());
        w.settle();
        EXPECT_EQ(w.finished, 0);
        EXPECT_EQ(d->Module().Contents(), randomBytes(kSmallSize, 5));
        EXPECT_EQ(d->ImageStream(), nullptr);
    }
    EXPECT_EQ(readFile(existing), QByteArray("keep"));
}

TEST(ModuleCommand, OverwriteQuestionAndAMissingImage) {
    QTemporaryDir dir;
    auto d = fake();
    {
        // An image file that does not exist cannot be written to the module.
        Driver w(*d);
        w.image_path = dir.filePath(QStringLiteral("missing.bin"));
        TModuleOutcome refused;
        EXPECT_FALSE(w.command.Start(K::BurnImage, refused));
        EXPECT_TRUE(refused.opened);
        EXPECT_FALSE(refused.declined);
        EXPECT_TRUE(refused.warning);
        EXPECT_TRUE(refused.message.contains(w.image_path)) << refused.message.toStdString();
        EXPECT_EQ(d->Closes(), 1);
        EXPECT_EQ(w.file_requests, 1);
    }
    {
        // Overwriting asks first, with the exclamation icon.
        const QString existing = dir.filePath(QStringLiteral("old.bin"));
        writeFile(existing, QByteArray("old"));
        Driver w(*d);
        w.image_path = existing;
        TModuleOutcome refused;
        ASSERT_TRUE(w.command.Start(K::ReadImage, refused));
        w.run();
        ASSERT_EQ(w.questions.size(), 1u);
        EXPECT_EQ(w.questions[0].caption, QStringLiteral("Чтение образа"));
        EXPECT_EQ(w.questions[0].text, QStringLiteral("Такой файл существует. Перезаписать?"));
        EXPECT_TRUE(w.questions[0].warning);
        EXPECT_TRUE(w.questions[0].overwrite);
        EXPECT_TRUE(w.outcome.ok);
        EXPECT_EQ(readFile(existing), d->Module().Contents());
    }
}

// An image written to the module reads back byte for byte; neither run asks anything or shows
// a message, and the progress text is the file name without its folder.
TEST(ModuleCommand, ImageWrittenAndReadBack) {
    QTemporaryDir dir;
    const QByteArray image = randomBytes(kSmallSize, 11);
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    const QString copy = dir.filePath(QStringLiteral("copy.bin"));
    writeFile(source, image);
    auto d = fake();
    struct Run {
        K kind;
        QString path;
        const char* progress;
    };
    for (const Run& r : {Run{K::BurnImage, source, "Запись образа на МП..."},
                         Run{K::ReadImage, copy, "Чтение образа с МП..."}}) {
        Driver w(*d);
        w.image_path = r.path;
        TModuleOutcome refused;
        ASSERT_TRUE(w.command.Start(r.kind, refused)) << refused.message.toStdString();
        w.run();
        EXPECT_TRUE(w.outcome.ok);
        EXPECT_TRUE(w.outcome.message.isEmpty());
        EXPECT_TRUE(w.questions.empty());
        EXPECT_EQ(w.progress,
                  (QStringList{QString::fromUtf8(r.progress), QFileInfo(r.path).fileName()}));
        EXPECT_EQ(w.command.ImagePath(), r.path);
        EXPECT_EQ(d->ImageStream(), nullptr);
    }
    EXPECT_EQ(d->Module().Contents(), image);
    EXPECT_EQ(readFile(copy), image);
    EXPECT_EQ(d->Closes(), 2);
}

TEST(ModuleCommand, CancelEndsTheRunOnceAndLetsGoOfTheImage) {
    QTemporaryDir dir;
    auto d = fake();
    d->SetLatency(300us);
    Driver w(*d);
    w.image_path = dir.filePath(QStringLiteral("part.bin"));
    TModuleOutcome refused;
    ASSERT_TRUE(w.command.Start(K::ReadImage, refused));
    ASSERT_TRUE(w.serveUntil([&] { return d->CurrentState() != dwsIDLE; }));
    d->CancelAction();
    w.run();
    w.settle();
    EXPECT_EQ(w.finished, 1);
    EXPECT_TRUE(w.outcome.cancelled);
    EXPECT_FALSE(w.outcome.ok);
    EXPECT_FALSE(w.outcome.warning);
    EXPECT_EQ(w.outcome.caption, QStringLiteral("Отмена"));
    EXPECT_EQ(w.outcome.message, QStringLiteral("Текущее действие отменено"));
    EXPECT_EQ(d->ImageStream(), nullptr);
    EXPECT_EQ(d->Closes(), 1);
    EXPECT_EQ(d->ClosesWhileBusy(), 0);
    EXPECT_LT(QFileInfo(w.image_path).size(), kSmallSize); // partly written
}

// A time-out is reported while the worker is still inside a slow link call: the run ends once,
// the device is closed only when the worker is idle, and completions arriving late, or kept from
// an earlier run, change nothing.
TEST(ModuleCommand, TimeOutIsOneOutcomeAndLateCompletionsAreIgnored) {
    auto d = fake(TFlashModule::kStatusBrelk);
    d->SetMaxProgNum(3); // quick erase limit 3 * 20 = 60 ms
    Driver w(*d);
    bool idle_at_finish = false;
    int closes_at_finish = -1;
    w.on_progress = [&] { d->SetLatency(150ms); };
    w.on_finish = [&] {
        idle_at_finish = d->CurrentState() == dwsIDLE;
        closes_at_finish = d->Closes();
    };
    TModuleOutcome refused;
    ASSERT_TRUE(w.command.Start(K::EraseCatalog, refused));
    w.run();
    EXPECT_EQ(w.outcome.error, deOperationTimeout);
    EXPECT_EQ(w.outcome.message, QStringLiteral("Операция завершена с ошибкой"));
    EXPECT_TRUE(idle_at_finish);
    EXPECT_EQ(closes_at_finish, 1);
    EXPECT_EQ(d->ClosesWhileBusy(), 0);

    // The same completion once more, as a late signal would bring it.
    const TNotifyResult first_run = d->OnEraseCatalogComplete();
    ASSERT_TRUE(first_run);
    first_run(d.get(), deOK);
    w.settle();
    EXPECT_EQ(w.finished, 1);
    EXPECT_EQ(w.outcome.error, deOperationTimeout);

    // A completion of the first run arriving while the second runs does not end the second.
    w.on_progress = [&] { d->SetLatency(0us); };
    d->SetMaxProgNum(100);
    ASSERT_TRUE(w.command.Start(K::EraseCatalog, refused));
    first_run(d.get(), deOperationError);
    ASSERT_TRUE(w.serveUntil([&] { return w.finished == 2; }));
    w.settle();
    EXPECT_EQ(w.finished, 2);
    EXPECT_TRUE(w.outcome.ok) << int(w.outcome.error);
}

// A start the device refuses (here: an operation of someone else still runs) is reported with
// no message, after the progress was shown; the device is closed only once that worker is idle.
TEST(ModuleCommand, StartRefusedByTheDevice) {
    auto d = fake();
    Driver w(*d);
    w.on_progress = [&] {
        d->SetLatency(200us);
        ASSERT_TRUE(d->StartEraseAll());
    };
    TModuleOutcome refused;
    EXPECT_FALSE(w.command.Start(K::QuickTest, refused));
    EXPECT_TRUE(refused.opened);
    EXPECT_FALSE(refused.declined);
    EXPECT_TRUE(refused.message.isEmpty());
    EXPECT_EQ(w.progress.size(), 2);
    EXPECT_FALSE(w.command.Running());
    EXPECT_TRUE(d->WorkerIdle());
    EXPECT_EQ(d->Closes(), 1);
    EXPECT_EQ(d->ClosesWhileBusy(), 0);
    // A second start while one runs is refused without touching the running one.
    d->SetLatency(0us);
    w.on_progress = [] {};
    ASSERT_TRUE(w.command.Start(K::QuickTest, refused));
    TModuleOutcome second;
    EXPECT_FALSE(w.command.Start(K::EraseAll, second));
    w.run();
    w.settle();
    EXPECT_EQ(w.finished, 1);
    EXPECT_TRUE(w.outcome.ok);
    EXPECT_EQ(w.outcome.caption, QStringLiteral("Тест МП"));
}

// Destroying a command while it runs cancels the operation and waits for the worker before the
// image file goes; nothing is reported afterwards. (The owner's post target outlives the command.)
TEST(ModuleCommand, DestroyedWhileRunning) {
    QTemporaryDir dir;
    auto d = fake();
    d->SetLatency(300us);
    MainQueue queue;
    int reported = 0;
    TModuleCommand::Hooks h;
    h.post = [&](std::function<void()> c) { queue.post(std::move(c)); };
    h.chooseImageFile = [&](TModuleCommandKind) {
        return dir.filePath(QStringLiteral("gone.bin"));
    };
    h.finished = [&](const TModuleOutcome&) { ++reported; };
    {
        TModuleCommand command(*d, dtProg, h);
        TModuleOutcome refused;
        ASSERT_TRUE(command.Start(K::ReadImage, refused));
        ASSERT_TRUE(PumpUntil([&] { return d->CurrentState() != dwsIDLE; }));
    }
    EXPECT_EQ(d->CurrentState(), dwsIDLE);
    EXPECT_EQ(d->ImageStream(), nullptr);
    EXPECT_EQ(d->Closes(), 1);
    EXPECT_EQ(d->ClosesWhileBusy(), 0);
    ServeUntil(
        queue, [] { return false; }, 200ms);
    EXPECT_EQ(reported, 0);
}
