// How operations end when the link misbehaves around their start: a time-out inside the first
// step, a device lost before the worker took the operation up, a program without its bytes.

#include "support/DeviceTestSupport.h"
#include "support/RandomBytes.h"

#include <QBuffer>

using namespace zlv;
using namespace zlv::test;

namespace {

TDevCatalogEntry programEntry(int cat_num, const QByteArray& bytes) {
    TDevCatalogEntry ce;
    ce.cat_num = cat_num;
    ce.prog_num = static_cast<uint16_t>(cat_num + 1);
    ce.prog_size = static_cast<uint32_t>(bytes.size());
    ce.p_buffer = std::make_shared<QByteArray>(bytes);
    ce.text = std::make_shared<QStringList>();
    ce.file_bin_valid = true;
    StringToCatalogEntry(QStringLiteral("P%1").arg(cat_num), ce);
    return ce;
}

bool allErased(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) == 0xFF; });
}

} // namespace

// The time limit of a ten-page program write runs out while the worker is still inside the
// first step's link calls (the state still reads idle). The worker must count as busy until it
// has really left the operation, and it must not go on writing the other pages afterwards.
TEST(OperationEnding, TimeOutInTheFirstStepStopsTheWorkerBeforeTheCallerMovesOn) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    const int ps = dev->CurrentDevState().MP_page_size;
    auto e = programEntry(0, randomBytes(10 * ps, 7));
    ASSERT_TRUE(dev->AddCatalogEntry(e));
    ASSERT_TRUE(dev->PrepareCatalog(false, 0));
    const TDevCatalogEntry laid = dev->Catalog(0);
    // Every link call now outlasts the program write's whole time limit (530 ms).
    dev->SetLatency(std::chrono::milliseconds(800));
    ASSERT_TRUE(dev->StartBurnFile(0));
    ASSERT_TRUE(rec.WaitFor(1, std::chrono::seconds(20)));
    EXPECT_EQ(rec.Outcomes().front().kind, "BurnFile");
    EXPECT_EQ(rec.Outcomes().front().error, deOperationTimeout);
    // The first step is still in its link calls.
    EXPECT_FALSE(dev->WorkerIdle());
    ASSERT_TRUE(PumpUntil([&] { return dev->WorkerIdle(); }, std::chrono::seconds(20)));
    const QByteArray after_stop = dev->Module().Contents();
    // Once it has stopped, nothing more reaches the module.
    PumpFor(std::chrono::milliseconds(1800));
    EXPECT_TRUE(dev->WorkerIdle());
    EXPECT_TRUE(dev->Module().Contents() == after_stop);
    const qsizetype base = qsizetype(laid.first_page) * ps;
    EXPECT_TRUE(allErased(after_stop.mid(base + ps, 9 * ps)))
        << "the pages after the first step were written after the time-out";
    EXPECT_EQ(rec.Outcomes().size(), 1u);
}

// A device lost after the start was accepted but before the worker took the operation up ends
// it at once with deOperationError, even an image write, which has no time limit.
TEST(OperationEnding, DeviceLostBeforeTheWorkerTookTheStartEndsAtOnce) {
    struct Case {
        const char* kind;
        std::function<bool(TDeviceClass&)> start;
    };
    const Case cases[] = {
        {"BurnImage", [](TDeviceClass& d) { return d.StartBurnImage(); }},
        {"ReadImage", [](TDeviceClass& d) { return d.StartReadImage(); }},
        {"EraseFull", [](TDeviceClass& d) { return d.StartEraseAll(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The worker is not started yet, so the accepted start certainly waits for it.
        TDevicePtr<TFakeLink> dev(new TFakeLink(TFlashModule::kStatusBrelk));
        dev->SetPacingPercent(2);
        dev->SetMaxProgNum(100);
        ASSERT_TRUE(dev->DeviceOpen());
        dev->DeviceState();
        TCallbackRecorder rec;
        rec.Attach(*dev);
        ASSERT_TRUE(c.start(*dev));
        dev->SetModuleSeated(false);
        dev->DeviceState(); // the module is gone
        dev->AfterConstruction();
        ASSERT_TRUE(rec.WaitFor(1, std::chrono::seconds(10))) << "never ended";
        EXPECT_EQ(rec.Outcomes().front().kind, c.kind);
        EXPECT_EQ(rec.Outcomes().front().error, deOperationError);
        EXPECT_TRUE(PumpUntil([&] { return dev->WorkerIdle(); }));
        EXPECT_TRUE(allErased(dev->Module().Contents().left(8 * 264)))
            << "the lost operation still ran";
    }
}

// A program whose buffer holds fewer bytes than its size is refused instead of being completed
// at once as written; an empty program still completes at once.
TEST(OperationEnding, ProgramWriteWithoutItsBytesIsRefused) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    auto missing = programEntry(0, QByteArray(100, 'x'));
    missing.p_buffer.reset();
    auto shorter = programEntry(1, QByteArray(100, 'x'));
    shorter.prog_size = 300;
    auto empty = programEntry(2, QByteArray());
    for (auto* e : {&missing, &shorter, &empty})
        ASSERT_TRUE(dev->AddCatalogEntry(*e));
    ASSERT_TRUE(dev->PrepareCatalog(false, 0));
    for (int i : {0, 1}) {
        EXPECT_FALSE(dev->StartBurnFile(i)) << i;
        EXPECT_EQ(dev->LastError(), deWrongFileNum) << i;
    }
    EXPECT_EQ(RunOp(*dev, rec, "BurnFile", [&] { return dev->StartBurnFile(2); }), deOK);
    EXPECT_TRUE(allErased(dev->Module().Contents()));
}

// An image stream holding more than the module is refused before anything is erased; one that
// fits is accepted.
TEST(OperationEnding, ImageLargerThanTheModuleIsRefused) {
    auto dev = OpenDevice();
    TCallbackRecorder rec;
    rec.Attach(*dev);
    const qint64 size = dev->CurrentDevState().MP_size;
    QBuffer larger;
    larger.setData(QByteArray(size + 1, 'x'));
    ASSERT_TRUE(larger.open(QIODevice::ReadOnly));
    dev->SetImageStream(&larger);
    EXPECT_FALSE(dev->StartBurnImage());
    EXPECT_EQ(dev->LastError(), deOperationError);
    EXPECT_TRUE(dev->ErasedBlocks().empty());
    // Read one byte: what is left now fits exactly.
    char c;
    ASSERT_EQ(larger.read(&c, 1), 1);
    EXPECT_EQ(RunOp(*dev, rec, "BurnImage", [&] { return dev->StartBurnImage(); }), deOK);
    dev->SetImageStream(nullptr);
    EXPECT_EQ(dev->Module().Contents().left(4), QByteArray("xxxx"));
}
