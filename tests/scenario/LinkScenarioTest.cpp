// One contract, every link: the life of a device object (open, state, write and read a project,
// erase, test, image, losing the module, arrival and removal) written once and run against each
// link with the emulated device behind it.

#include "LinkRig.h"
#include "links/usb/WUSBDeviceUnit.h"
#include "support/CallbackRecorder.h"
#include "support/RandomBytes.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

using namespace zlv;
using namespace zlv::test;

namespace {

// The links keep their own waits, so an operation is given longer than on the fake device.
TDeviceError runOp(TDeviceClass& dev, TCallbackRecorder& rec, const std::string& kind,
                   const std::function<bool()>& start) {
    // Starts the operation through start and waits up to 60 s for its outcome with AwaitOp. Only
    // the error is returned.
    return AwaitOp(dev, rec, kind, start, std::chrono::seconds(60)).error;
}

class LinkScenario : public testing::TestWithParam<RigKind> {
protected:
    void SetUp() override { rig = GetParam().make(); }
    // The device object goes before the rig. The fake rig's device writes to the rig's own pointer
    // when it is destroyed, so the rig must still exist then.
    void TearDown() override {
        dev.reset();
        rig.reset();
    }

    // A device object with a module of this status byte, opened and with its state read, as the
    // window has it before a command.
    void openWithModule(uint8_t status) {
        // Starts the device with the module seated, then makes the device object. The order
        // matters: the object probes the device when it is made.
        ASSERT_TRUE(rig->startDevice(status));
        dev = rig->makeDevice();
        // The worker's own pacing shortened: the links keep their waits.
        dev->SetPacingPercent(10);
        rec.Attach(*dev);
        dev->SetMaxProgNum(100);
        ASSERT_TRUE(dev->DeviceOpen());
        ASSERT_EQ(dev->LastError(), deOK);
        ASSERT_TRUE(dev->DeviceState().MP_connected);
    }

    std::unique_ptr<LinkRig> rig;
    TDevicePtr<TDeviceClass> dev;
    TCallbackRecorder rec;
};

// Builds a program entry as if loaded from a file. StringToCatalogEntry fills in the name, and
// prog_size follows the byte count, so the entry can be burned without a further check.
TDevCatalogEntry programEntry(const QString& name, uint16_t prog_num, const QByteArray& bytes,
                              bool need_p_proc) {
    TDevCatalogEntry ce;
    ce.cat_num = -1;
    ce.prog_num = prog_num;
    StringToCatalogEntry(name, ce);
    ce.need_p_proc = need_p_proc;
    ce.p_buffer = std::make_shared<QByteArray>(bytes);
    ce.text = std::make_shared<QStringList>();
    ce.prog_size = static_cast<uint32_t>(bytes.size());
    ce.file_bin_valid = true;
    return ce;
}

// No device was started. The fake device does not answer, and the LAN rig points at closed port 9.
// Both refusals show only in the return value and LastError: no outcome callback fires.
TEST_P(LinkScenario, NoDeviceAnswers) {
    dev = rig->makeDevice();
    rec.Attach(*dev);
    EXPECT_FALSE(dev->DeviceState().connected);
    EXPECT_FALSE(dev->DeviceOpen());
    EXPECT_EQ(dev->LastError(), deNotConnected);
    EXPECT_FALSE(dev->StartReadCatalog());
    EXPECT_EQ(dev->LastError(), deNotConnected);
    dev->DeviceClose();
    PumpFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(rec.Outcomes().empty());
}

// Without a module, the device is connected but commands that need the module are refused before
// they start, with deSMPNotConnected.
TEST_P(LinkScenario, DeviceWithoutModule) {
    ASSERT_TRUE(rig->startDevice(std::nullopt));
    dev = rig->makeDevice();
    rec.Attach(*dev);
    dev->SetMaxProgNum(100);
    EXPECT_TRUE(dev->CurrentDevState().connected) << "probed at creation";
    ASSERT_TRUE(dev->DeviceOpen());
    EXPECT_EQ(dev->LastError(), deOK);
    const TDeviceState st = dev->DeviceState();
    EXPECT_TRUE(st.connected);
    EXPECT_FALSE(st.MP_connected);
    EXPECT_FALSE(dev->StartReadCatalog());
    EXPECT_EQ(dev->LastError(), deSMPNotConnected);
    EXPECT_FALSE(dev->StartReadFile(0));
    EXPECT_EQ(dev->LastError(), deSMPNotConnected);
    dev->DeviceClose();
}

// Each row pairs a status byte with the geometry the state must report. MP_size must equal
// page_size × page_all, for example 264 × 2048 = 540672 for the first row.
TEST_P(LinkScenario, EachModuleKindFromItsStatusByte) {
    struct Kind {
        uint8_t status;
        bool connected;
        TMPtype type;
        int page_size, page_all, page_bits;
    };
    const Kind kinds[] = {
        {0x9C, true, mptBrelk, 264, 2048, 9},    {0xAC, true, mptVostal, 528, 4096, 10},
        {0xBC, true, mptGrendt, 1056, 8192, 11}, {0x80, true, mptGrendt_new, 264, 32768, 9},
        {0x8C, true, mptNone, 264, 512, 9}, // a size without a name is still a module
        {0x84, false, mptNone, 0, 0, 0},    // geometry index 0: no module
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << int(k.status));
        ASSERT_TRUE(rig->startDevice(k.status));
        dev = rig->makeDevice();
        ASSERT_TRUE(dev->DeviceOpen());
        const TDeviceState st = dev->DeviceState();
        dev->DeviceClose();
        EXPECT_EQ(st.MP_connected, k.connected);
        if (k.connected) {
            EXPECT_TRUE(st.MP_ready);
            EXPECT_EQ(st.MP_type, k.type);
            EXPECT_EQ(st.MP_page_size, k.page_size);
            EXPECT_EQ(st.MP_page_all, k.page_all);
            EXPECT_EQ(st.MP_page_bits, k.page_bits);
            EXPECT_EQ(st.MP_size, k.page_size * k.page_all);
        }
        // The device object is destroyed before the device stops, so each row begins with a fresh
        // object and a fresh device.
        dev.reset();
        rig->stopDevice();
    }
}

// Three programs: 300 bytes (more than one 264-byte page), exactly one page, and 1500 bytes, with
// numbers 10 to 12. need_p_proc is off only for the second one.
TEST_P(LinkScenario, ProjectWriteReadAndErase) {
    openWithModule(0x9C);
    const QByteArray p0 = randomBytes(300, 1), p1 = randomBytes(264, 2), p2 = randomBytes(1500, 3);
    const QString names[] = {QStringLiteral(u"ПРОГ1"), QStringLiteral(u"вал"), QString()};
    const QByteArray* bytes[] = {&p0, &p1, &p2};
    for (int i = 0; i < 3; ++i) {
        TDevCatalogEntry ce = programEntry(names[i], uint16_t(10 + i), *bytes[i], i != 1);
        ASSERT_TRUE(dev->AddCatalogEntry(ce));
    }
    ASSERT_TRUE(dev->PrepareCatalog(false, 0));
    ASSERT_EQ(runOp(*dev, rec, "BurnCatalog", [&] { return dev->StartBurnCatalog(); }), deOK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(runOp(*dev, rec, "BurnFile", [&] { return dev->StartBurnFile(i); }), deOK);

    // Empties the local catalog, so the counts and contents below come from what the module holds.
    dev->CatalogClear();
    ASSERT_EQ(runOp(*dev, rec, "GetCatalog", [&] { return dev->StartReadCatalog(); }), deOK);
    ASSERT_EQ(dev->CatalogCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(runOp(*dev, rec, "GetFile", [&] { return dev->StartReadFile(i); }), deOK);
        const TDevCatalogEntry ce = dev->Catalog(i);
        // On read, cat_num becomes the position in the catalog, not the -1 the entry was built
        // with.
        EXPECT_EQ(ce.cat_num, i);
        EXPECT_EQ(ce.prog_num, 10 + i);
        EXPECT_EQ(programBytes(ce), *bytes[i]);
        EXPECT_EQ(CatalogEntryName(ce), names[i]);
        EXPECT_EQ(ce.need_p_proc, i != 1);
    }

    ASSERT_EQ(runOp(*dev, rec, "EraseCatalog", [&] { return dev->StartEraseCatalog(); }), deOK);
    ASSERT_EQ(runOp(*dev, rec, "GetCatalog", [&] { return dev->StartReadCatalog(); }), deOK);
    EXPECT_EQ(dev->CatalogCount(), 0);
    dev->DeviceClose();
}

TEST_P(LinkScenario, QuickTestImageRoundTripAndFullErase) {
    // MP_size is 512 × 264 = 135168 bytes. The image written and read back is that size.
    openWithModule(0x8C); // the smallest module: 512 pages of 264 bytes
    const int size = dev->DeviceState().MP_size;
    ASSERT_EQ(runOp(*dev, rec, "Test", [&] { return dev->StartQuickTest(); }), deOK);

    QByteArray image = randomBytes(size, 4);
    QBuffer source(&image);
    source.open(QIODevice::ReadOnly);
    dev->SetImageStream(&source);
    ASSERT_EQ(runOp(*dev, rec, "BurnImage", [&] { return dev->StartBurnImage(); }), deOK);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    dev->SetImageStream(&target);
    ASSERT_EQ(runOp(*dev, rec, "ReadImage", [&] { return dev->StartReadImage(); }), deOK);
    EXPECT_EQ(target.data(), image);

    ASSERT_EQ(runOp(*dev, rec, "EraseFull", [&] { return dev->StartEraseAll(); }), deOK);
    QBuffer erased;
    erased.open(QIODevice::WriteOnly);
    dev->SetImageStream(&erased);
    ASSERT_EQ(runOp(*dev, rec, "ReadImage", [&] { return dev->StartReadImage(); }), deOK);
    // After a full erase, every byte of the module reads as 0xFF.
    EXPECT_EQ(erased.data(), QByteArray(size, '\xFF'));
    // Detached before the QBuffers go out of scope.
    dev->SetImageStream(nullptr);
    dev->DeviceClose();
}

TEST_P(LinkScenario, LosingTheModuleEndsTheOperationWithAnError) {
    openWithModule(0x9C);
    // A full erase of this module takes seconds; the module goes away early in it.
    ASSERT_TRUE(dev->StartEraseAll());
    // The module is pulled 300 ms into a full erase. Exactly one outcome must follow, and the
    // extra 50 ms pump would catch a second one.
    PumpFor(std::chrono::milliseconds(300));
    ASSERT_TRUE(rig->pullModule());
    ASSERT_TRUE(rec.WaitFor(1, std::chrono::seconds(20)));
    PumpFor(std::chrono::milliseconds(50));
    const auto out = rec.Outcomes();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, "EraseFull");
    EXPECT_EQ(out[0].error, deOperationError);
    EXPECT_FALSE(dev->CurrentDevState().MP_connected);
}

// Faults on the replies that carry module data: a link either recovers and delivers the module's
// bytes exactly, or ends the read with a clean error having handed on only correct bytes.
TEST_P(LinkScenario, ImageReadUnderReplyFaults) {
    if (!rig->hasFaultPlan()) GTEST_SKIP() << "this link's device has no fault plan";
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("module.bin"));
    // 135168 bytes fill the 0x8C module exactly, so the read covers the whole image.
    const QByteArray content = randomBytes(135168, 21); // 512 pages of 264 bytes
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
    }
    struct Case {
        const char* name;
        TReplyFault fault;
    };
    const Case cases[] = {{"late", TReplyFault::Late},
                          {"lost", TReplyFault::Lost},
                          {"corrupted", TReplyFault::Corrupted},
                          {"device vanishing", TReplyFault::Vanish}};
    // Each fault runs on a freshly started device and a new device object. The rig says whether
    // the read must recover or end with an error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rig->startFaultyDevice(0x8C, image, c.fault));
        dev = rig->makeDevice();
        dev->SetPacingPercent(10);
        rec.Attach(*dev);
        ASSERT_TRUE(dev->DeviceOpen());
        ASSERT_EQ(dev->LastError(), deOK);
        ASSERT_TRUE(dev->DeviceState().MP_connected);
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        dev->SetImageStream(&target);
        const TDeviceError error =
            runOp(*dev, rec, "ReadImage", [&] { return dev->StartReadImage(); });
        dev->SetImageStream(nullptr);
        dev->DeviceClose();
        EXPECT_EQ(error, rig->outcomeUnder(c.fault));
        if (error == deOK)
            EXPECT_TRUE(target.data() == content);
        else
            EXPECT_TRUE(content.startsWith(target.data())) << target.data().size() << " bytes";
        dev.reset();
        rig->stopDevice();
    }
}

TEST_P(LinkScenario, ArrivalAndRemovalReprobeTheDevice) {
    // With a notifier, DeliverDeviceChange reprobes the device before it returns, so the state is
    // checked right after the call.
    if (rig->hasNotifier()) {
        dev = rig->makeDevice();
        EXPECT_FALSE(dev->CurrentDevState().connected);
        ASSERT_TRUE(rig->startDevice(0xAC));
        TUSBDetector::DeliverDeviceChange(doInsert, kUSBProgrammerGUID);
        EXPECT_TRUE(dev->CurrentDevState().connected);
        EXPECT_TRUE(dev->CurrentDevState().MP_connected);
        EXPECT_EQ(dev->CurrentDevState().MP_type, mptVostal);
        // The probe closed the device again: another user may open it now.
        rig->stopDevice();
        TUSBDetector::DeliverDeviceChange(doRemove, kUSBProgrammerGUID);
        EXPECT_FALSE(dev->CurrentDevState().connected);
        EXPECT_FALSE(dev->CurrentDevState().MP_connected);
    } else {
        // A device without a notifier does not care about programmers coming and going.
        ASSERT_TRUE(rig->startDevice(0xAC));
        dev = rig->makeDevice();
        ASSERT_TRUE(dev->CurrentDevState().connected);
        // With no notifier, the notices change nothing. The state stays connected even after the
        // device has stopped, because nothing reprobes it.
        TUSBDetector::DeliverDeviceChange(doRemove, kUSBProgrammerGUID);
        EXPECT_TRUE(dev->CurrentDevState().connected);
        rig->stopDevice();
        TUSBDetector::DeliverDeviceChange(doInsert, kUSBProgrammerGUID);
        EXPECT_TRUE(dev->CurrentDevState().connected);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, LinkScenario,
                         testing::Values(RigKind{"Fake", MakeFakeRig}, RigKind{"USB", MakeUsbRig},
                                         RigKind{"LAN", MakeLanRig}),
                         [](const testing::TestParamInfo<RigKind>& info) {
                             // The rig's name becomes the test name suffix, for example
                             // Links/LinkScenario.NoDeviceAnswers/USB.
                             return info.param.name;
                         });

} // namespace
