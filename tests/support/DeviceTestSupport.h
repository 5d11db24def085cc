#pragma once
// Helpers for driving a device from a test's main thread: the callback recorder and an opened
// fake device.

#include "support/CallbackRecorder.h"
#include "support/FakeLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace zlv::test {

// A fake device, opened and with its module state read, as the window has it before a command.
inline TDevicePtr<TFakeLink> OpenDevice(uint8_t status = TFlashModule::kStatusBrelk,
                                        int max_prog_num = 100) {
    auto dev = MakeDevice<TFakeLink>(status);
    dev->SetPacingPercent(2);
    dev->SetMaxProgNum(max_prog_num);
    EXPECT_TRUE(dev->DeviceOpen());
    dev->DeviceState();
    return dev;
}

// Starts an operation and waits for its one outcome; fails the test on anything but exactly one
// callback of the expected kind.
inline TDeviceError RunOp(TDeviceClass& dev, TCallbackRecorder& rec, const std::string& kind,
                          const std::function<bool()>& start) {
    const TOpResult r = AwaitOp(dev, rec, kind, start, std::chrono::seconds(30));
    // The worker is idle again once the completion has been reported.
    if (r.completed) {
        EXPECT_TRUE(PumpUntil([&] { return dev.CurrentState() == dwsIDLE; }));
    }
    return r.error;
}

} // namespace zlv::test
