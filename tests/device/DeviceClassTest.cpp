// Operation control of the device: time limits, refusals, completion exactly once, cancel,
// time-out, destruction with a completion pending, opening, and the USB arrival notifier.

#include "support/DeviceTestSupport.h"

#include <QBuffer>

#include <atomic>
#include <thread>

using namespace zlv;
using namespace zlv::test;
using namespace std::chrono_literals;

namespace {

// Builds a device state from the page geometry alone, with the module size as their product; for
// example, 264 × 2048 gives 540672 bytes. Fields not set here keep their defaults.
TDeviceState moduleState(int page_size, int page_all) {
    TDeviceState st;
    st.MP_page_size = page_size;
    st.MP_page_all = page_all;
    st.MP_size = page_size * page_all;
    return st;
}

// A program entry of the given size whose buffer is filled with 0x21 bytes. A size of 0 leaves
// p_buffer unset rather than empty; cat_num is -1, so the entry has no catalog slot yet.
TDevCatalogEntry programEntry(int size) {
    TDevCatalogEntry ce;
    ce.cat_num = -1;
    ce.prog_size = static_cast<uint32_t>(size);
    if (size) ce.p_buffer = std::make_shared<QByteArray>(size, '\x21');
    ce.text = std::make_shared<QStringList>();
    return ce;
}

} // namespace

// The halfway rows pin the rounding: reading 2560 bytes (2.5 KiB) rounds to 2 KiB and 3584 bytes
// rounds to 4 KiB, so their limits differ by 70 ms. Writing 660 and 924 bytes (2.5 and 3.5 pages
// of 264) differs by 60 ms. The factor multiplies the whole limit, as in 1680 = 3 × 560, but is
// ignored by the two tests.
TEST(TimeLimits, FollowTheTable) {
    struct Case {
        const char* name;
        TDevAction action;
        TDeviceState st;
        int max_prog;
        uint32_t prog_size;
        int factor;
        int64_t limit;
    };
    const Case cases[] = {
        {"read 3000-byte program, factor 3", daGetProg, moduleState(264, 2048), 100, 3000, 3, 1620},
        {"write 3000-byte program, 264-byte pages, factor 3", daBurnProg, moduleState(264, 2048),
         100, 3000, 3, 1680},
        {"read 2.5 KiB rounds down to even", daGetProg, moduleState(264, 2048), 100, 2560, 1, 505},
        {"read 3.5 KiB rounds up to even", daGetProg, moduleState(264, 2048), 100, 3584, 1, 575},
        {"write 2.5 pages rounds down to even", daBurnProg, moduleState(264, 2048), 100, 660, 1,
         290},
        {"write 3.5 pages rounds up to even", daBurnProg, moduleState(264, 2048), 100, 924, 1, 350},
        {"read catalog, 264-byte pages", daGetCat, moduleState(264, 2048), 100, 0, 1, 6500},
        {"read catalog, 1056-byte pages, factor 2", daGetCat, moduleState(1056, 8192), 987, 0, 2,
         513240},
        {"write catalog", daBurnCat, moduleState(264, 2048), 100, 0, 2, 40960},
        {"quick erase", daEraseCat, moduleState(1056, 8192), 987, 0, 5, 394800},
        {"full erase", daEraseFull, moduleState(264, 32768), 100, 0, 5, 3276800},
        // A product beyond 32 bits: the erase limits are formed in 64 bits.
        {"full erase, 64-bit product", daEraseFull, moduleState(1056, 200000), 100, 0, 1, 16000000},
        {"quick test takes no factor", daQuickTest, moduleState(264, 2048), 100, 0, 5, 100000},
        {"full test takes no factor", daFullTest, moduleState(264, 2048), 100, 0, 5, 2048000},
        {"read Brelk image", daReadImage, moduleState(264, 2048), 100, 0, 1, 18915},
        {"write image never times out", daBurnImage, moduleState(264, 2048), 100, 0, 1,
         kNoTimeLimit},
    };
    // Each row's name is streamed into the failure message, so a mismatch shows which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(OperationTimeLimit(c.action, c.st, c.max_prog, c.prog_size, c.factor), c.limit)
            << c.name;
}

// Halves go to the even neighbour (5/2 gives 2, 7/2 gives 4); other quotients round to the nearest
// (11/4 = 2.75 gives 3, 9/4 = 2.25 gives 2). A zero numerator gives 0.
TEST(TimeLimits, RoundHalfEven) {
    EXPECT_EQ(RoundHalfEven(5, 2), 2);
    EXPECT_EQ(RoundHalfEven(7, 2), 4);
    EXPECT_EQ(RoundHalfEven(11, 4), 3);
    EXPECT_EQ(RoundHalfEven(9, 4), 2);
    EXPECT_EQ(RoundHalfEven(0, 1024), 0);
}

// Three devices cover three refusals: one that never answers fails to open at all, one without a
// seated module opens but reports MP_connected false, and one that works holds a single entry.
TEST(StartOperation, RefusedWithoutDeviceModuleOrValidEntryAndNoCallbackFollows) {
    auto absent = MakeDevice<TFakeLink>();
    absent->SetAnswers(false);
    EXPECT_FALSE(absent->DeviceOpen());
    EXPECT_EQ(absent->LastError(), deNotConnected);

    auto no_module = MakeDevice<TFakeLink>();
    no_module->SetModuleSeated(false);
    EXPECT_TRUE(no_module->DeviceOpen());
    EXPECT_FALSE(no_module->DeviceState().MP_connected);

    auto dev = OpenDevice();
    auto ce = programEntry(10);
    // With one entry the only valid index is 0, so index 1 is past the end and -1 is negative.
    ASSERT_TRUE(dev->AddCatalogEntry(ce));

    struct Case {
        const char* name;
        TFakeLink* device;
        std::function<bool(TFakeLink&)> start;
        TDeviceError error;
    };
    // The no_module device has an empty catalog, so index 0 is also out of range there; the
    // expected deSMPNotConnected shows the module check comes before the index check.
    const Case cases[] = {
        {"not connected", absent.get(), [](TFakeLink& d) { return d.StartReadCatalog(); },
         deNotConnected},
        {"not connected, image", absent.get(), [](TFakeLink& d) { return d.StartBurnImage(); },
         deNotConnected},
        {"no module", no_module.get(), [](TFakeLink& d) { return d.StartEraseAll(); },
         deSMPNotConnected},
        {"no module beats an empty catalog", no_module.get(),
         [](TFakeLink& d) { return d.StartReadFile(0); }, deSMPNotConnected},
        {"entry past the end", dev.get(), [](TFakeLink& d) { return d.StartReadFile(1); },
         deWrongFileNum},
        {"negative entry", dev.get(), [](TFakeLink& d) { return d.StartBurnFile(-1); },
         deWrongFileNum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case keeps outcomes from one case out of the next.
        TCallbackRecorder rec;
        rec.Attach(*c.device);
        EXPECT_FALSE(c.start(*c.device));
        EXPECT_EQ(c.device->LastError(), c.error);
        // Pumping gives any queued callback the chance to arrive, so the empty check below means
        // none was sent, not merely that none was delivered yet.
        PumpFor(30ms);
        EXPECT_TRUE(rec.Outcomes().empty());
    }
}

TEST(StartOperation, SecondStartWhileOneRunsIsRefused) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    // A 1 ms latency on each link call keeps the erase running while the second start is tried.
    dev->SetLatency(1ms);
    ASSERT_TRUE(dev->StartEraseAll());
    // Refused without touching LastError, which belongs to the running operation.
    EXPECT_FALSE(dev->StartReadCatalog());
    EXPECT_EQ(dev->LastError(), deOK);
    // Removing the latency lets the erase finish quickly.
    dev->SetLatency(0us);
    ASSERT_TRUE(rec.WaitFor(1));
    // Extra pumping after the first callback would reveal a second completion, such as one from
    // the refused read.
    PumpFor(20ms);
    ASSERT_EQ(rec.Outcomes().size(), 1u);
    EXPECT_EQ(rec.Outcomes()[0].kind, "EraseFull");
    EXPECT_EQ(rec.Outcomes()[0].error, deOK);
}

// A device held elsewhere still opens, but reports deDeviceBusy. Closing clears LastError back to
// deOK.
TEST(DeviceOpen, BusyDeviceOpensWithDeviceBusy) {
    auto dev = MakeDevice<TFakeLink>();
    dev->SetHeldElsewhere(true);
    EXPECT_TRUE(dev->DeviceOpen());
    EXPECT_EQ(dev->LastError(), deDeviceBusy);
    dev->DeviceClose();
    EXPECT_EQ(dev->LastError(), deOK);
    // Closing keeps what the last opening found.
    EXPECT_TRUE(dev->DeviceState().connected);
}

// Cancel with nothing running reports success but sends no Cancel callback.
TEST(Cancel, WhileIdleDoesNothing) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    EXPECT_TRUE(dev->CancelAction());
    PumpFor(30ms);
    EXPECT_TRUE(rec.Outcomes().empty());
    // And the next operation runs normally.
    EXPECT_EQ(RunOp(*dev, rec, "EraseCatalog", [&] { return dev->StartEraseCatalog(); }), deOK);
}

namespace {
// name labels the generated test through the suffix lambda of the instantiation; start begins one
// operation.
struct CancelCase {
    const char* name;
    std::function<bool(TFakeLink&)> start;
};
class CancelDuring : public ::testing::TestWithParam<CancelCase> {};
} // namespace

// Every operation is given something to do: a 20000-byte entry placed by PrepareCatalog for the
// file operations, and a 540672-byte image stream (264 × 2048) for the image write.
TEST_P(CancelDuring, GivesOneCancelCallbackAndNoOperationCallback) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    auto ce = programEntry(20000);
    ASSERT_TRUE(dev->AddCatalogEntry(ce));
    ASSERT_TRUE(dev->PrepareCatalog(false, 0));
    QBuffer image;
    image.setData(QByteArray(540672, '\x11'));
    image.open(QIODevice::ReadWrite);
    dev->SetImageStream(&image);
    // A 2 ms latency per link call keeps the operation in progress long enough for the cancel to
    // land.
    dev->SetLatency(2ms);

    ASSERT_TRUE(GetParam().start(*dev));
    // Cancelling before the state leaves dwsIDLE would take the idle path, which sends no callback
    // at all.
    ASSERT_TRUE(PumpUntil([&] { return dev->CurrentState() != dwsIDLE; }));
    EXPECT_TRUE(dev->CancelAction());
    ASSERT_TRUE(rec.WaitFor(1));
    // Pumping after the Cancel callback would reveal a late completion callback from the cancelled
    // operation.
    PumpFor(50ms);
    const auto out = rec.Outcomes();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, "Cancel");
    EXPECT_EQ(out[0].error, deOK);
    EXPECT_EQ(dev->CurrentState(), dwsIDLE);

    // The device takes the next operation as usual.
    dev->SetLatency(0us);
    EXPECT_EQ(RunOp(*dev, rec, "EraseCatalog", [&] { return dev->StartEraseCatalog(); }), deOK);
}

// Creates one instance for each of the ten start methods, named after CancelCase::name.
INSTANTIATE_TEST_SUITE_P(
    EachOperation, CancelDuring,
    ::testing::Values(CancelCase{"ReadCatalog", [](TFakeLink& d) { return d.StartReadCatalog(); }},
                      CancelCase{"ReadFile", [](TFakeLink& d) { return d.StartReadFile(0); }},
                      CancelCase{"BurnCatalog", [](TFakeLink& d) { return d.StartBurnCatalog(); }},
                      CancelCase{"BurnFile", [](TFakeLink& d) { return d.StartBurnFile(0); }},
                      CancelCase{"EraseCatalog",
                                 [](TFakeLink& d) { return d.StartEraseCatalog(); }},
                      CancelCase{"EraseAll", [](TFakeLink& d) { return d.StartEraseAll(); }},
                      CancelCase{"QuickTest", [](TFakeLink& d) { return d.StartQuickTest(); }},
                      CancelCase{"FullTest", [](TFakeLink& d) { return d.StartFullTest(); }},
                      CancelCase{"ReadImage", [](TFakeLink& d) { return d.StartReadImage(); }},
                      CancelCase{"BurnImage", [](TFakeLink& d) { return d.StartBurnImage(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Besides the Timeout report, the test checks that a restart from inside the callback is refused,
// that no second report follows, and that the device accepts work again once idle.
TEST(TimeOut, WhileRunningReportsTimeoutOnceAndTheWorkerStops) {
    auto dev = OpenDevice(TFlashModule::kStatusBrelk, 3); // limit round(3 * 65) = 195 ms
    TCallbackRecorder rec;
    rec.Attach(*dev);
    // The start step takes 300 ms, so the limit passes while the worker is inside a link call.
    dev->SetLatency(150ms);
    // These are atomics because the callback writes them while the main thread reads them. A
    // restart value of -1 means the callback never ran.
    std::atomic<int> restart{-1};
    std::atomic<TDeviceError> reported{deOK};
    std::atomic<int> calls{0};
    // This handler takes the catalog-read completion, so the recorder attached above sees no
    // outcome from it.
    dev->SetOnGetCatalogComplete([&](TDeviceClass* sender, TDeviceError err) {
        reported = err;
        // A start made at once is refused: the worker has not left the operation yet.
        restart = sender->StartEraseAll() ? 1 : 0;
        ++calls;
    });
    ASSERT_TRUE(dev->StartReadCatalog());
    ASSERT_TRUE(PumpUntil([&] { return calls.load() > 0; }));
    EXPECT_EQ(reported.load(), deOperationTimeout);
    EXPECT_EQ(restart.load(), 0);
    ASSERT_TRUE(PumpUntil([&] { return dev->CurrentState() == dwsIDLE; }));
    // 400 ms is longer than the 300 ms start step, so a completion sent when the worker finally
    // returns would arrive in this window.
    PumpFor(400ms);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(rec.Outcomes().empty());

    dev->SetLatency(0us);
    EXPECT_EQ(RunOp(*dev, rec, "EraseCatalog", [&] { return dev->StartEraseCatalog(); }), deOK);
}

// The recorder outlives the device, so a completion sent after destruction would still be recorded
// and fail the check below.
TEST(Destruction, WithACompletionPendingNoCallbackEverArrives) {
    TCallbackRecorder rec;
    {
        auto dev = OpenDevice();
        rec.Attach(*dev);
        dev->SetLatency(5ms);
        ASSERT_TRUE(dev->StartEraseAll());
        // Waiting until the erase is running makes the device be destroyed with an operation in
        // progress rather than while idle.
        ASSERT_TRUE(PumpUntil([&] { return dev->CurrentState() != dwsIDLE; }));
    }
    PumpFor(100ms);
    EXPECT_TRUE(rec.Outcomes().empty());
}

// The callback sleeps for 150 ms, and reset() must not return until it has finished, so finished
// is already true on the next line.
TEST(Destruction, WaitsOutACompletionCallbackThatIsRunning) {
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    auto dev = OpenDevice();
    dev->SetOnEraseCatalogComplete([&](TDeviceClass* sender, TDeviceError) {
        started = true;
        std::this_thread::sleep_for(150ms);
        // The device is still whole while its callback runs.
        EXPECT_EQ(sender->LastError(), deOK);
        finished = true;
    });
    ASSERT_TRUE(dev->StartEraseCatalog());
    ASSERT_TRUE(PumpUntil([&] { return started.load(); }));
    // Destruction happens while the callback is still sleeping.
    dev.reset();
    EXPECT_TRUE(finished.load());
}

TEST(Destruction, WorkerWaitingForTheMainThreadDoesNotDeadlock) {
    struct Bar : TProgress {
        void SetPosition(int) override {}
    } bar;
    auto dev = OpenDevice();
    // With a progress bar set, the image read reports its position through the main thread.
    dev->SetProgressBar(&bar);
    ASSERT_TRUE(dev->StartReadImage());
    // No pumping here: the worker soon waits in Synchronize; destruction must still finish.
    std::this_thread::sleep_for(20ms);
    dev.reset();
    // Reaching this point is the whole check: a deadlock would hang the test instead.
    SUCCEED();
}

// The detector is created only because a class GUID is given. Opens and Closes count the link's
// open and close calls, and the connected flags follow each probe.
TEST(USBNotifier, ProbesAtCreationAndOnArrivalAndForgetsOnRemoval) {
    const TGUID cls = TGUID::fromString(QStringLiteral(u"{7D2247BB-E25D-47E4-B1D2-6CC697ED32A2}"));
    ASSERT_FALSE(cls.isNull());
    auto dev = MakeDevice<TFakeLink>(TFlashModule::kStatusVostal, cls);
    ASSERT_NE(dev->USBDetector(), nullptr);
    // The probe at creation already ran the link's own operations, and closed it again.
    EXPECT_EQ(dev->Opens(), 1);
    EXPECT_EQ(dev->Closes(), 1);
    TDeviceState st = dev->CurrentDevState();
    EXPECT_TRUE(st.connected);
    EXPECT_TRUE(st.MP_connected);
    EXPECT_EQ(st.MP_type, mptVostal);

    // A removal of the watched class clears both connected flags without any probe.
    TUSBDetector::DeliverDeviceChange(doRemove, cls);
    EXPECT_FALSE(dev->CurrentDevState().connected);
    EXPECT_FALSE(dev->CurrentDevState().MP_connected);

    // Another class is not watched.
    const TGUID other =
        TGUID::fromString(QStringLiteral(u"{00000000-0000-0000-0000-000000000001}"));
    // An arrival of a different class leaves the state and the open count unchanged.
    TUSBDetector::DeliverDeviceChange(doInsert, other);
    EXPECT_FALSE(dev->CurrentDevState().connected);
    EXPECT_EQ(dev->Opens(), 1);

    // An arrival of the watched class probes again: one more open, and one more close after the
    // probe.
    TUSBDetector::DeliverDeviceChange(doInsert, cls);
    EXPECT_TRUE(dev->CurrentDevState().connected);
    EXPECT_EQ(dev->Opens(), 2);
    EXPECT_EQ(dev->Closes(), 3); // the removal closed it too

    // When the link stops answering, the probe on arrival fails and connected goes back to false.
    dev->SetAnswers(false);
    TUSBDetector::DeliverDeviceChange(doInsert, cls);
    EXPECT_FALSE(dev->CurrentDevState().connected);
}

// A null GUID creates no detector, so no delivery, whether for a null GUID or for the class used
// above, changes the state or opens the link.
TEST(USBNotifier, DeviceWithoutNotifierIgnoresPlugging) {
    auto dev = MakeDevice<TFakeLink>(TFlashModule::kStatusBrelk, TGUID{});
    EXPECT_EQ(dev->USBDetector(), nullptr);
    ASSERT_TRUE(dev->DeviceOpen());
    TUSBDetector::DeliverDeviceChange(doRemove, TGUID{});
    TUSBDetector::DeliverDeviceChange(
        doRemove, TGUID::fromString(QStringLiteral(u"{7D2247BB-E25D-47E4-B1D2-6CC697ED32A2}")));
    EXPECT_TRUE(dev->CurrentDevState().connected);
    EXPECT_EQ(dev->Opens(), 1);
}

// Two detectors watch the same class. The exception from the first must not keep the second from
// being notified.
TEST(USBNotifier, AFailingHandlerDoesNotStopTheOthers) {
    const TGUID cls = TGUID::fromString(QStringLiteral(u"7D2247BB-E25D-47E4-B1D2-6CC697ED32A2"));
    TUSBDetector failing(cls);
    failing.SetOnChange([](TUSBDetector*, TDeviceOperation) { throw std::runtime_error("boom"); });
    TUSBDetector watching(cls);
    std::vector<TDeviceOperation> seen;
    watching.SetOnChange([&](TUSBDetector* s, TDeviceOperation op) {
        EXPECT_EQ(s, &watching);
        seen.push_back(op);
    });
    TUSBDetector::DeliverDeviceChange(doInsert, cls);
    TUSBDetector::DeliverDeviceChange(doRemove, cls);
    // After Close, watching is no longer notified, so the third delivery adds nothing to seen.
    watching.Close();
    TUSBDetector::DeliverDeviceChange(doInsert, cls);
    EXPECT_EQ(seen, (std::vector<TDeviceOperation>{doInsert, doRemove}));
    // A record of another device type is not a device-interface change.
    watching.Open();
    TDevBroadcastDeviceInterface rec;
    rec.dbcc_devicetype = 2;
    rec.dbcc_classguid = cls;
    // This overload takes a raw broadcast record; the record carries the watched class, but its
    // device type is filtered out.
    TUSBDetector::DeliverDeviceChange(DBT_DEVICEARRIVAL, rec);
    EXPECT_EQ(seen.size(), 2u);
}

// D1 comes from the first group, and D4 holds the eight bytes of the last two groups in order (B1
// first, A2 last). toString gives back the same braced uppercase text, and text that does not
// parse yields a null GUID.
TEST(Guid, ParsesAndPrintsTheRegistryForm) {
    const QString text = QStringLiteral(u"{7D2247BB-E25D-47E4-B1D2-6CC697ED32A2}");
    const TGUID g = TGUID::fromString(text);
    EXPECT_EQ(g.D1, 0x7D2247BBu);
    EXPECT_EQ(g.D4[0], 0xB1);
    EXPECT_EQ(g.D4[7], 0xA2);
    EXPECT_EQ(g.toString(), text);
    EXPECT_TRUE(TGUID::fromString(QStringLiteral(u"not a guid")).isNull());
}
