// The worker's overhead over its own pacing: an image read of a whole Brelk module (540 672
// bytes) through the fake link without link latency. The worker sleeps 1 ms a pass by design;
// what it asked to sleep during the read is its pacing floor, and the wall time is compared
// with it (counter "ratio"; the goal is at most 1.15).

#include "device/FakeLink.h"

#include "platform/Thread.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

using namespace zlv;
using namespace zlv::test;

namespace {

struct Bar : TProgress {
    int position = 0;
    void SetPosition(int p) override { position = p; }
};

void BM_ImageReadBrelk(benchmark::State& state) {
    const bool with_bar = state.range(0) != 0;
    auto dev = MakeDevice<TFakeLink>(TFlashModule::kStatusBrelk);
    dev->SetMaxProgNum(100);
    if (!dev->DeviceOpen() || !dev->DeviceState().MP_connected) {
        state.SkipWithError("fake device did not open");
        return;
    }
    Bar bar;
    if (with_bar) dev->SetProgressBar(&bar);
    std::atomic<bool> done{false};
    std::atomic<TDeviceError> result{deOK};
    dev->SetOnReadImageAction([&](TDeviceClass*, TDeviceError err) {
        result = err;
        done = true;
        NotifyMainThreadWaiters();
    });

    double wall_total = 0, floor_total = 0;
    for (auto _ : state) {
        QBuffer image;
        image.open(QIODevice::WriteOnly);
        dev->SetImageStream(&image);
        done = false;
        const int64_t slept_before = dev->RequestedSleepMicroseconds();
        const auto t0 = std::chrono::steady_clock::now();
        if (!dev->StartReadImage()) {
            state.SkipWithError("image read refused");
            return;
        }
        // The main thread pumps while it waits: the worker hands progress to it.
        WaitPumping([&] { return done.load(); });
        const auto t1 = std::chrono::steady_clock::now();
        const double wall = std::chrono::duration<double>(t1 - t0).count();
        const double floor = (dev->RequestedSleepMicroseconds() - slept_before) / 1e6;
        state.SetIterationTime(wall);
        wall_total += wall;
        floor_total += floor;
        if (result.load() != deOK || image.size() != kBrelkSize) {
            state.SkipWithError("image read failed");
            return;
        }
        dev->SetImageStream(nullptr);
    }
    state.counters["wall_ms"] =
        benchmark::Counter(wall_total * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["floor_ms"] =
        benchmark::Counter(floor_total * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor_total > 0 ? wall_total / floor_total : 0;
    state.SetBytesProcessed(state.iterations() * int64_t(kBrelkSize));
}

} // namespace

BENCHMARK(BM_ImageReadBrelk)
    ->ArgName("progress_bar")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
