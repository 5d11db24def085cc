// How each kind of link failure ends an operation: its own error, whether the device is left
// marked disconnected, and what a catalog read keeps. One row per place a failure can happen.

#include "platform/DebugLog.h"
#include "support/DeviceTestSupport.h"
#include "support/RandomBytes.h"

#include <QBuffer>

#include <atomic>

using namespace zlv;
using namespace zlv::test;
using namespace std::chrono_literals;

namespace {

// The fake link with the connection flags in view, and a hook run inside a chosen erase.
class TWatchedLink : public TFakeLink {
public:
    using TFakeLink::TFakeLink;
    bool Connected() const { return FDevState.connected; }
    bool ModuleConnected() const { return FDevState.MP_connected; }
    // The device lost as a removal or a dead link leaves it, without a call into the link.
    void Lose() {
        FDevState.connected = false;
        FDevState.MP_connected = false;
    }
    std::function<void()> on_first_erase;

protected:
    bool FEraseBlocks(int first, int count) override {
        if (first == 0 && on_first_erase) on_first_erase();
        return TFakeLink::FEraseBlocks(first, count);
    }
};

TDevicePtr<TWatchedLink> openWatched(int max_prog_num = 10) {
    auto dev = MakeDevice<TWatchedLink>(TFlashModule::kStatusBrelk);
    dev->SetPacingPercent(2);
    dev->SetMaxProgNum(max_prog_num);
    EXPECT_TRUE(dev->DeviceOpen());
    dev->DeviceState();
    return dev;
}

// Catalog slots 0, 1 and 5 in use, each naming an empty program at page 20.
void writeThreeSlots(TWatchedLink& dev, TCallbackRecorder& rec) {
    for (int slot : {0, 1, 5}) {
        TDevCatalogEntry ce;
        ce.cat_num = slot;
        ce.prog_num = static_cast<uint16_t>(slot + 1);
        ce.first_page = ce.last_page = 20;
        ce.text = std::make_shared<QStringList>();
        StringToCatalogEntry(QStringLiteral(u"S%1").arg(slot), ce);
        ASSERT_TRUE(dev.AddCatalogEntry(ce));
    }
    ASSERT_EQ(RunOp(dev, rec, "BurnCatalog", [&] { return dev.StartBurnCatalog(); }), deOK);
}

struct FailureRow {
    const char* where;
    const char* kind;
    std::function<bool(TWatchedLink&)> start;
    int fail_from;                   // first failing data call, counted from the start
    TDeviceError error;              // what the callback reports
    bool stays_available;            // false: the failure counts as a lost device or module
    std::vector<int> kept_cats = {}; // a catalog read: the catalog numbers kept after it
};

class WorkerFailure : public ::testing::TestWithParam<FailureRow> {};

bool startReadCatalog(TWatchedLink& d) {
    return d.StartReadCatalog();
}

} // namespace

TEST_P(WorkerFailure, EndsWithItsOwnErrorAndConnectionState) {
    const FailureRow& row = GetParam();
    auto dev = openWatched();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    writeThreeSlots(*dev, rec);
    // A program to read and write, and an image to write, for the rows that need them.
    TDevCatalogEntry prog;
    prog.cat_num = 2;
    prog.prog_num = 50;
    prog.first_page = 30;
    prog.last_page = 33;
    prog.prog_size = 3000;
    prog.p_buffer = std::make_shared<QByteArray>(randomBytes(3000, 4));
    prog.text = std::make_shared<QStringList>();
    prog.file_bin_valid = true;
    ASSERT_TRUE(dev->AddCatalogEntry(prog));
    QBuffer image;
    image.setData(randomBytes(20000, 2));
    image.open(QIODevice::ReadWrite); // read by an image write, written by an image read
    dev->SetImageStream(&image);

    dev->FailFromCall(row.fail_from);
    EXPECT_EQ(RunOp(*dev, rec, row.kind, [&] { return row.start(*dev); }), row.error);
    EXPECT_EQ(dev->Connected() && dev->ModuleConnected(), row.stays_available);
    if (std::string(row.kind) == "GetCatalog") {
        std::vector<int> cats;
        for (int i = 0; i < dev->CatalogCount(); ++i)
            cats.push_back(dev->Catalog(i).cat_num);
        EXPECT_EQ(cats, row.kept_cats) << "the entries read before the failure stay";
    }
}

// Data calls of a catalog read: 1 address of slot 0, 2 its read; then per slot s (from 0) the
// address of slot s + 1 at 3 + 2s and its read at 4 + 2s.
INSTANTIATE_TEST_SUITE_P(
    Rows, WorkerFailure,
    ::testing::Values(
        FailureRow{"first address of a catalog read",
                   "GetCatalog",
                   &startReadCatalog,
                   1,
                   deOperationError,
                   true,
                   {}},
        FailureRow{
            "first slot read", "GetCatalog", &startReadCatalog, 2, deOperationError, true, {}},
        FailureRow{"address of slot 2",
                   "GetCatalog",
                   &startReadCatalog,
                   5,
                   deOperationError,
                   false,
                   {0, 1}},
        FailureRow{
            "read of slot 2", "GetCatalog", &startReadCatalog, 6, deOperationError, true, {0, 1}},
        FailureRow{"read of slot 6",
                   "GetCatalog",
                   &startReadCatalog,
                   14,
                   deOperationError,
                   true,
                   {0, 1, 5}},
        FailureRow{"first address of a program read", "GetFile",
                   [](TWatchedLink& d) { return d.StartReadFile(3); }, 1, deOperationError, true},
        FailureRow{"later read of a program", "GetFile",
                   [](TWatchedLink& d) { return d.StartReadFile(3); }, 3, deOperationError, false},
        FailureRow{"first erase of a catalog write", "BurnCatalog",
                   [](TWatchedLink& d) { return d.StartBurnCatalog(); }, 2, deOperationError, true},
        FailureRow{"slot write of a catalog write", "BurnCatalog",
                   [](TWatchedLink& d) { return d.StartBurnCatalog(); }, 4, deOperationError,
                   false},
        FailureRow{"later page of a program write", "BurnFile",
                   [](TWatchedLink& d) { return d.StartBurnFile(3); }, 4, deOperationError, false},
        FailureRow{"first erase of a quick test", "Test",
                   [](TWatchedLink& d) { return d.StartQuickTest(); }, 2, deEraseError, true},
        FailureRow{"ready poll of a quick test", "Test",
                   [](TWatchedLink& d) { return d.StartQuickTest(); }, 3, deOperationError, false},
        FailureRow{"first erase of an image write", "BurnImage",
                   [](TWatchedLink& d) { return d.StartBurnImage(); }, 2, deEraseError, true},
        FailureRow{"later erase of an image write", "BurnImage",
                   [](TWatchedLink& d) { return d.StartBurnImage(); }, 3, deOperationError, false},
        FailureRow{"later read of an image read", "ReadImage",
                   [](TWatchedLink& d) { return d.StartReadImage(); }, 3, deOperationError, false}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.where; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A time limit that runs out after the worker has recorded an error keeps that error: the device
// is lost after the next operation was accepted but before the worker took it up.
TEST(TimeLimit, NeverOverwritesARecordedError) {
    auto dev = openWatched(7); // one erase block holds the whole catalog area
    dev->SetTimeoutFactor(5);  // the erase below gets 700 ms
    std::atomic<TDeviceError> erase_error{deOK}, read_error{deOK};
    std::atomic<int> erase_calls{0}, read_calls{0};
    std::atomic<bool> second_accepted{false};
    // Inside the erase the worker is slowed down, so that after the erase ends it sleeps (100 ms)
    // long enough for its completion to start the next operation and lose the device. (Should
    // the worker still take the read up first, the lost device ends it with the same error.)
    dev->on_first_erase = [&] { dev->SetPacingPercent(10000); };
    dev->SetOnEraseCatalogComplete([&](TDeviceClass*, TDeviceError err) {
        erase_error = err;
        dev->SetPacingPercent(2);
        dev->SetTimeoutFactor(3); // the catalog read gets 1365 ms
        second_accepted = dev->StartReadCatalog();
        dev->Lose();
        ++erase_calls;
    });
    dev->SetOnGetCatalogComplete([&](TDeviceClass*, TDeviceError err) {
        read_error = err;
        ++read_calls;
    });
    ASSERT_TRUE(dev->StartEraseCatalog());
    ASSERT_TRUE(PumpUntil([&] { return read_calls.load() > 0; }, 20s));
    EXPECT_EQ(erase_error.load(), deOK);
    ASSERT_TRUE(second_accepted.load());
    EXPECT_EQ(read_error.load(), deOperationError)
        << "the error the worker recorded, not deOperationTimeout";
    EXPECT_EQ(dev->LastError(), deOperationError);
    PumpFor(50ms);
    EXPECT_EQ(erase_calls.load(), 1);
    EXPECT_EQ(read_calls.load(), 1);
}

// A device closed while a failed operation's end is on its way to the owner (the removal notice
// of an unplugged programmer closes it from the main thread at any moment) keeps the
// operation's error: the failure is never reported as a success.
TEST(DeviceClose, WhileAFailureIsReportedKeepsItsError) {
    auto dev = openWatched();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    // The close comes in the worst place: the worker has recorded the lost device's error and
    // has not yet ended the operation.
    SetLogSink([&](const QString& text) {
        if (text == QStringLiteral(u"Неожиданное окончание по ошибке соединения"))
            dev->DeviceClose();
    });
    dev->FailFromCall(3); // the second erase: the device counts as lost
    const TDeviceError error = RunOp(*dev, rec, "EraseFull", [&] { return dev->StartEraseAll(); });
    SetLogSink({});
    EXPECT_EQ(error, deOperationError);
    EXPECT_EQ(dev->LastError(), deOperationError);
    // With nothing owed any more, a close starts afresh as before.
    dev->DeviceClose();
    EXPECT_EQ(dev->LastError(), deOK);
}
