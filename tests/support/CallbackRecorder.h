#pragma once
// Driving a device object from a test's main thread: every completion callback recorded, and
// waits that pump the main thread (the worker hands its progress to it).

#include "device/DeviceClass.h"
#include "platform/MainQueue.h"
#include "platform/Thread.h"
#include "support/TestTime.h"

#include <gtest/gtest.h>

#include <chrono>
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
    // Pumps the main thread until n outcomes are in or the time (stretched in slow builds) is up.
    bool WaitFor(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + scaled(limit);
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

// Pumps until pred holds or the time (stretched in slow builds) is up.
inline bool PumpUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + scaled(limit);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        CheckSynchronize(1);
    }
    return true;
}

// Serves the worker's hand-overs and the calls posted to queue until cond holds or the time is
// up (stretched in slow builds; so a fault shows as a failure, not a hang).
inline bool ServeUntil(MainQueue& queue, const std::function<bool()>& cond,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + scaled(limit);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        queue.runPending();
        CheckSynchronize(2);
    }
    return true;
}

struct TOpResult {
    TDeviceError error;
    bool completed; // an outcome came: the start was accepted and did not run out of time
};

// Starts an operation and waits up to limit for its one outcome; fails the test on anything but
// exactly one callback of the expected kind.
inline TOpResult AwaitOp(TDeviceClass& dev, TCallbackRecorder& rec, const std::string& kind,
                         const std::function<bool()>& start, std::chrono::milliseconds limit) {
    rec.Clear();
    if (!start()) {
        ADD_FAILURE() << kind << " refused with error " << int(dev.LastError());
        return {dev.LastError(), false};
    }
    if (!rec.WaitFor(1, limit)) {
        ADD_FAILURE() << kind << " never completed";
        return {deOperationTimeout, false};
    }
    PumpFor(std::chrono::milliseconds(5));
    const auto out = rec.Outcomes();
    EXPECT_EQ(out.size(), 1u) << kind << ": more than one callback";
    EXPECT_EQ(out.front().kind, kind);
    return {out.front().error, true};
}

} // namespace zlv::test
