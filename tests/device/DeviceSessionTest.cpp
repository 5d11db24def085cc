// The device guard: a device opened for a command is closed exactly once on every way out, and
// never under a worker that is still inside an operation.

#include "device/DeviceSession.h"
#include "support/CallbackRecorder.h"
#include "support/FakeLink.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace zlv;
using namespace zlv::test;
using namespace std::chrono_literals;

TEST(DeviceSession, ClosesOnceWhateverTheOpeningFound) {
    struct Case {
        const char* name;
        bool answers;
        bool held_elsewhere;
        bool expect_open; // the guard holds the device and closes it
        TDeviceError error_after_open;
    };
    const Case cases[] = {
        {"opens", true, false, true, deOK},
        {"module held by another party", true, true, true, deDeviceBusy},
        {"device does not answer", false, false, false, deNotConnected},
    };
    for (const Case& c : cases) {
        auto dev = MakeDevice<TFakeLink>();
        dev->SetAnswers(c.answers);
        dev->SetHeldElsewhere(c.held_elsewhere);
        {
            TDeviceSession session(*dev);
            EXPECT_EQ(session.IsOpen(), c.expect_open) << c.name;
            EXPECT_EQ(dev->LastError(), c.error_after_open) << c.name;
            EXPECT_EQ(dev->Closes(), 0) << c.name;
            session.Close();
            EXPECT_FALSE(session.IsOpen()) << c.name;
            session.Close(); // a second close does nothing
        }                    // nor does leaving the scope after closing
        EXPECT_EQ(dev->Closes(), c.expect_open ? 1 : 0) << c.name;
    }
}

TEST(DeviceSession, LeavingTheScopeCloses) {
    auto dev = MakeDevice<TFakeLink>();
    {
        TDeviceSession session(*dev);
        ASSERT_TRUE(session.IsOpen());
        EXPECT_EQ(session.Device(), dev.get());
    }
    EXPECT_EQ(dev->Closes(), 1);
}

TEST(DeviceSession, MovingHandsTheHoldOver) {
    auto first = MakeDevice<TFakeLink>();
    auto second = MakeDevice<TFakeLink>();
    {
        TDeviceSession a(*first);
        TDeviceSession b(std::move(a));
        EXPECT_FALSE(a.IsOpen());
        EXPECT_TRUE(b.IsOpen());
        TDeviceSession c(*second);
        // Taking another hold closes what c held.
        c = std::move(b);
        EXPECT_EQ(second->Closes(), 1);
        EXPECT_EQ(first->Closes(), 0);
        EXPECT_EQ(c.Device(), first.get());
    }
    EXPECT_EQ(first->Closes(), 1);
    EXPECT_EQ(second->Closes(), 1);
}

// A time-out is reported while the worker is still inside a slow link call; closing then would
// pull the link from under it.
TEST(DeviceSession, AfterATimeOutClosesOnlyOnceTheWorkerIsIdle) {
    auto dev = MakeDevice<TFakeLink>();
    dev->SetPacingPercent(2);
    dev->SetMaxProgNum(3); // catalog read limit round(3 * 65) = 195 ms
    TDeviceSession session(*dev);
    ASSERT_TRUE(session.IsOpen());
    dev->DeviceState();
    dev->SetLatency(150ms);
    std::atomic<int> calls{0};
    std::atomic<TDeviceError> reported{deOK};
    dev->SetOnGetCatalogComplete([&](TDeviceClass*, TDeviceError err) {
        reported = err;
        ++calls;
    });
    ASSERT_TRUE(dev->StartReadCatalog());
    ASSERT_TRUE(PumpUntil([&] { return calls.load() > 0; }));
    EXPECT_EQ(reported.load(), deOperationTimeout);
    session.Close();
    EXPECT_EQ(dev->CurrentState(), dwsIDLE);
    EXPECT_EQ(dev->Closes(), 1);
    EXPECT_EQ(dev->ClosesWhileBusy(), 0);
}
