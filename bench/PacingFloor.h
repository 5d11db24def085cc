#pragma once
// Timing image reads against the worker's pacing floor: what the worker asked to sleep during a
// read is the least it can take, and the wall time is compared with it (counter "ratio").

#include "device/DeviceClass.h"
#include "platform/Thread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace zlv::bench {

class TPacingFloorTimer {
public:
    explicit TPacingFloorTimer(TDeviceClass& dev) : dev_(dev) {
        dev_.SetOnReadImageAction([this](TDeviceClass*, TDeviceError err) {
            result_ = err;
            done_ = true;
            NotifyMainThreadWaiters();
        });
    }
    TPacingFloorTimer(const TPacingFloorTimer&) = delete;
    TPacingFloorTimer& operator=(const TPacingFloorTimer&) = delete;

    // Reads the image into the device's image stream and counts its wall time and floor; false
    // (the benchmark skipped) when the read was refused.
    bool ReadImage(benchmark::State& state) {
        done_ = false;
        const int64_t slept_before = dev_.RequestedSleepMicroseconds();
        const auto t0 = std::chrono::steady_clock::now();
        if (!dev_.StartReadImage()) {
            state.SkipWithError("image read refused");
            return false;
        }
        // The main thread pumps while it waits: the worker hands progress to it.
        WaitPumping([&] { return done_.load(); });
        const auto t1 = std::chrono::steady_clock::now();
        const double wall = std::chrono::duration<double>(t1 - t0).count();
        const double floor = (dev_.RequestedSleepMicroseconds() - slept_before) / 1e6;
        state.SetIterationTime(wall);
        wall_total_ += wall;
        floor_total_ += floor;
        return true;
    }
    // The outcome of the last read.
    TDeviceError Result() const { return result_.load(); }

    // The averages per read and their ratio, and the bytes read.
    void Report(benchmark::State& state, int64_t bytes_per_read) const {
        state.counters["wall_ms"] =
            benchmark::Counter(wall_total_ * 1e3, benchmark::Counter::kAvgIterations);
        state.counters["floor_ms"] =
            benchmark::Counter(floor_total_ * 1e3, benchmark::Counter::kAvgIterations);
        state.counters["ratio"] = floor_total_ > 0 ? wall_total_ / floor_total_ : 0;
        state.SetBytesProcessed(state.iterations() * bytes_per_read);
    }

private:
    TDeviceClass& dev_;
    std::atomic<bool> done_{false};
    std::atomic<TDeviceError> result_{deOK};
    double wall_total_ = 0, floor_total_ = 0;
};

} // namespace zlv::bench
