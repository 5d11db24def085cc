#pragma once
// Helpers for driving a device from a test's main thread: a recorder of every completion
// callback, waiting that pumps the main thread (the worker hands progress to it), and an opened
// fake device.

#include "device/FakeLink.h"

#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zlv::test {

struct TOutcome {
    std::string kind; // which callback: "GetCatalog", "GetFile", ..., "Cancel"
    TDeviceError error;
};

class TCallbackRecorder {
public:
    void Attach(TDeviceClass& dev) {
        dev.SetOnGetCatalogComplete(record("GetCatalog"));
        dev.SetOnGetFileComplete(record("GetFile"));
        dev.SetOnBurnCatalogComplete(record("BurnCatalog"));
        dev.SetOnBurnFileComplete(record("BurnFile"));
        dev.SetOnEraseCatalogComplete(record("EraseCatalog"));
        dev.SetOnEraseFullComplete(record("EraseFull"));
        dev.SetOnTestComplete(record("Test"));
        dev.SetOnReadImageAction(record("ReadImage"));
        dev.SetOnBurnImageAction(record("BurnImage"));
        dev.SetOnCancelAction(record("Cancel"));
    }
    std::vector<TOutcome> Outcomes() const {
        std::lock_guard lock(m_);
        return outcomes_;
    }
    void Clear() {
        std::lock_guard lock(m_);
        outcomes_.clear();
    }
    // Pumps the main thread until n outcomes are in or the time is up.
    bool WaitFor(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(m_);
                if (outcomes_.size() >= n) return true;
            }
            CheckSynchronize(2);
        }
        std::lock_guard lock(m_);
        return outcomes_.size() >= n;
    }

private:
    TNotifyResult record(const char* kind) {
        return [this, kind](TDeviceClass*, TDeviceError err) {
            std::lock_guard lock(m_);
            outcomes_.push_back({kind, err});
        };
    }
    mutable std::mutex m_;
    std::vector<TOutcome> outcomes_;
};

// Pumps the main thread for a while (to let anything that should not come arrive).
inline void PumpFor(std::chrono::milliseconds t) {
    const auto deadline = std::chrono::steady_clock::now() + t;
    while (std::chrono::steady_clock::now() < deadline)
        CheckSynchronize(2);
}

// Pumps until pred holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        CheckSynchronize(1);
    }
    return true;
}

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
    rec.Clear();
    if (!start()) {
        ADD_FAILURE() << kind << " refused with error " << int(dev.LastError());
        return dev.LastError();
    }
    if (!rec.WaitFor(1)) {
        ADD_FAILURE() << kind << " never completed";
        return deOperationTimeout;
    }
    PumpFor(std::chrono::milliseconds(5));
    const auto out = rec.Outcomes();
    EXPECT_EQ(out.size(), 1u) << kind << ": more than one callback";
    EXPECT_EQ(out.front().kind, kind);
    // The worker is idle again once the completion has been reported.
    EXPECT_TRUE(PumpUntil([&] { return dev.CurrentState() == dwsIDLE; }));
    return out.front().error;
}

} // namespace zlv::test
