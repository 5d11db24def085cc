/*
 * Recorder sets one lambda on each of the device's ten completion setters, and each lambda appends
 * a kind name and an error under a mutex. That way callbacks and the test's reads of outcomes_
 * never overlap. waitFor and pumpFor spin on CheckSynchronize(2), which is what lets handed-over
 * progress reach the main thread while the test waits. runOp combines them: clear, start, wait up
 * to 60 seconds for the first outcome, pump 5 ms more, then check the count and kind.
 */
#pragma once
// Driving a device object from a test's main thread: every completion callback recorded, and
// waits that pump the main thread (the worker hands its progress to it).

#include "device/DeviceClass.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zlv::test {

struct Outcome {
    std::string kind;
    TDeviceError error;
};

class Recorder {
public:
    void attach(TDeviceClass& dev) {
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
    std::vector<Outcome> outcomes() const {
        std::lock_guard lock(m_);
        return outcomes_;
    }
    void clear() {
        std::lock_guard lock(m_);
        outcomes_.clear();
    }
    // The count is checked before the deadline, so a count already reached returns true even with
    // a zero limit.
    bool waitFor(size_t n, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            {
                std::lock_guard lock(m_);
                if (outcomes_.size() >= n) return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) return false;
            CheckSynchronize(2);
        }
    }

private:
    TNotifyResult record(const char* kind) {
        // The lambda captures this, so the Recorder must outlive every device it was attached to.
        return [this, kind](TDeviceClass*, TDeviceError err) {
            std::lock_guard lock(m_);
            outcomes_.push_back({kind, err});
        };
    }
    mutable std::mutex m_;
    std::vector<Outcome> outcomes_;
};

inline void pumpFor(std::chrono::milliseconds t) {
    const auto deadline = std::chrono::steady_clock::now() + t;
    while (std::chrono::steady_clock::now() < deadline)
        CheckSynchronize(2);
}

// Starts an operation and waits for its outcome; anything but exactly one callback of the
// expected kind fails the test.
inline TDeviceError runOp(TDeviceClass& dev, Recorder& rec, const std::string& kind,
                          const std::function<bool()>& start) {
    rec.clear();
    if (!start()) {
        ADD_FAILURE() << kind << " refused with error " << int(dev.LastError());
        return dev.LastError();
    }
    // deOperationTimeout is returned here by the test itself, not reported by the device.
    if (!rec.waitFor(1, std::chrono::seconds(60))) {
        ADD_FAILURE() << kind << " never completed";
        return deOperationTimeout;
    }
    // These extra 5 ms let a second, unwanted callback arrive before the count is checked.
    pumpFor(std::chrono::milliseconds(5));
    const auto out = rec.outcomes();
    EXPECT_EQ(out.size(), 1u) << kind << ": more than one callback";
    EXPECT_EQ(out.front().kind, kind);
    return out.front().error;
}

} // namespace zlv::test
