// The USB programmer link itself: flash addresses, the state it reads, versions and the loader,
// and the hot-plug signal reaching the device object through the arrival notifier.

#include "emulator/FlashModule.h"
#include "links/usb/WUSBDeviceUnit.h"
#include "platform/Thread.h"
#include "support/UsbTestSupport.h"

#include <gtest/gtest.h>

using namespace zlv;
using namespace zlv::test;

namespace {

// Exposes the link operations the window never calls directly.
class ProbedLink : public TWUSBDeviceClass {
public:
    using TWUSBDeviceClass::FSetReadAddr;
};

} // namespace

TEST(WUSBDevice, FlashAddressOfAByteAddress) {
    struct Case {
        int addr, page_size, page_bits;
        uint32_t flash;
    };
    const Case cases[] = {
        {0, 264, 9, 0},
        {264, 264, 9, 512}, // page 1, offset 0
        {264 * 5 + 10, 264, 9, (5u << 9) | 10},
        {528 * 3 + 527, 528, 10, (3u << 10) | 527},
        {1056 * 8191 + 1055, 1056, 11, (8191u << 11) | 1055},
        {264 * 32767 + 263, 264, 9, (32767u << 9) | 263}, // the last byte of a newer Grendt
    };
    for (const Case& c : cases)
        EXPECT_EQ(TWUSBDeviceClass::FlashAddress(c.addr, c.page_size, c.page_bits), c.flash)
            << c.addr;
}

TEST(WUSBDevice, StateWithAndWithoutModule) {
    UsbProgrammerOptions o;
    o.firmware_version = 213;
    EmulatedProgrammer prog(o);
    auto dev = MakeDevice<ProbedLink>();
    EXPECT_TRUE(dev->CurrentDevState().connected);
    EXPECT_FALSE(prog.face->snapshot().claimed) << "the creation probe closes again";

    ASSERT_TRUE(dev->DeviceOpen());
    EXPECT_EQ(dev->LastError(), deOK) << "a programmer is never busy";
    EXPECT_TRUE(prog.face->snapshot().claimed);
    TDeviceState st = dev->DeviceState();
    EXPECT_EQ(st.version, 213);
    EXPECT_FALSE(st.MP_connected);

    ASSERT_TRUE(prog.face->insertModule(TFlashModule::kStatusGrendtNew));
    st = dev->DeviceState();
    EXPECT_TRUE(st.MP_connected);
    EXPECT_EQ(st.MP_type, mptGrendt_new);
    prog.face->setFirmwareVersion(214);
    EXPECT_EQ(dev->DeviceState().version, 214) << "refreshed on every read";

    // A programmer that no longer answers the configuration read shows no module.
    ASSERT_TRUE(dev->FSetReadAddr(264));
    prog.face->stop();
    st = dev->DeviceState();
    EXPECT_FALSE(st.MP_connected);
    EXPECT_FALSE(st.MP_ready);
    EXPECT_FALSE(dev->FSetReadAddr(0));
    dev->DeviceClose();
}

TEST(WUSBDevice, ReadAddressNeedsAKnownPageSize) {
    EmulatedProgrammer prog; // no module: the state has no page size
    auto dev = MakeDevice<ProbedLink>();
    ASSERT_TRUE(dev->DeviceOpen());
    dev->DeviceState();
    EXPECT_FALSE(dev->FSetReadAddr(264)) << "no division by a zero page size";
    dev->DeviceClose();
}

TEST(WUSBDevice, VersionsAndTheFirmwareLoader) {
    {
        QTemporaryDir none;
        ::setenv(usbwire::kSocketEnv, none.filePath(QStringLiteral("x")).toLocal8Bit(), 1);
        auto dev = MakeDevice<TWUSBDeviceClass>();
        EXPECT_EQ(dev->GetFullVersion(), 0u);
        EXPECT_FALSE(dev->SetBootMode());
    }
    UsbProgrammerOptions o;
    o.firmware_version = 210;
    EmulatedProgrammer prog(o);
    auto dev = MakeDevice<TWUSBDeviceClass>();
    EXPECT_EQ(dev->GetFullVersion(), UsbProgrammerFace::fullVersionOf(210));
    EXPECT_EQ(dev->CurrentDevState().version, 210) << "read by the creation probe";
    ASSERT_TRUE(dev->DeviceOpen());
    EXPECT_EQ(dev->DeviceState().version, 210);
    dev->DeviceClose();

    ASSERT_TRUE(dev->SetBootMode());
    EXPECT_EQ(prog.face->snapshot().mode, usbwire::modeLoader);
    EXPECT_EQ(dev->GetFullVersion(), UsbProgrammerFace::kLoaderFullVersion);
    ASSERT_TRUE(dev->StartUpdate());
    EXPECT_FALSE(prog.face->snapshot().claimed);
    // Nothing was sent, so closing leaves the programmer in its loader.
    EXPECT_EQ(prog.face->snapshot().mode, usbwire::modeLoader);
}

TEST(WUSBDevice, HotPlugReprobesTheDeviceObject) {
    ensureApp();
    EmulatedProgrammer prog(withModule(TFlashModule::kStatusBrelk), /*start=*/false);
    auto dev = MakeDevice<TWUSBDeviceClass>();
    EXPECT_FALSE(dev->CurrentDevState().connected);

    auto pump = [&](const std::function<bool()>& pred) {
        return pumpUntil([&] {
            CheckSynchronize(0);
            return pred();
        });
    };
    ASSERT_TRUE(prog.face->start());
    ASSERT_TRUE(pump([&] { return dev->CurrentDevState().connected; }));
    EXPECT_TRUE(dev->CurrentDevState().MP_connected);
    EXPECT_EQ(dev->CurrentDevState().MP_type, mptBrelk);
    EXPECT_FALSE(prog.face->snapshot().claimed);

    prog.face->stop();
    ASSERT_TRUE(pump([&] { return !dev->CurrentDevState().connected; }));
    EXPECT_FALSE(dev->CurrentDevState().MP_connected);

    // Plugged in again, now without a module.
    prog.face->removeModule();
    ASSERT_TRUE(prog.face->start());
    ASSERT_TRUE(pump([&] { return dev->CurrentDevState().connected; }));
    EXPECT_FALSE(dev->CurrentDevState().MP_connected);
}

TEST(WUSBDevice, UnpluggedDuringAnOperation) {
    ensureApp();
    EmulatedProgrammer prog(withModule(TFlashModule::kStatusBrelk));
    auto dev = MakeDevice<TWUSBDeviceClass>();
    std::atomic<int> calls{0};
    std::atomic<TDeviceError> result{deOK};
    dev->SetOnEraseFullComplete([&](TDeviceClass*, TDeviceError e) {
        result = e;
        ++calls;
    });
    ASSERT_TRUE(dev->DeviceOpen());
    ASSERT_TRUE(dev->DeviceState().MP_connected);
    ASSERT_TRUE(dev->StartEraseAll());
    pumpUntil(
        [&] {
            CheckSynchronize(0);
            return false;
        },
        200);
    // The programmer goes away: the worker's next call fails, and the removal notice closes the
    // device on the main thread while the worker may still be using it.
    prog.face->stop();
    ASSERT_TRUE(pumpUntil([&] {
        CheckSynchronize(0);
        return calls.load() > 0;
    }));
    pumpUntil(
        [&] {
            CheckSynchronize(0);
            return false;
        },
        100);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(result.load(), deOperationError);
    EXPECT_FALSE(dev->CurrentDevState().connected);
}
