// The worker's overhead over its own pacing: an image read of a whole Brelk module (540 672
// bytes) through the fake link without link latency. The worker sleeps 1 ms a pass by design;
// what it asked to sleep during the read is its pacing floor, and the wall time is compared
// with it (counter "ratio"; the goal is at most 1.15).

#include "PacingFloor.h"
#include "device/DeviceSession.h"
#include "support/FakeLink.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

using namespace zlv;
using namespace zlv::bench;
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
    TDeviceSession session(*dev);
    if (!session.IsOpen() || !dev->DeviceState().MP_connected) {
        state.SkipWithError("fake device did not open");
        return;
    }
    Bar bar;
    if (with_bar) dev->SetProgressBar(&bar);
    TPacingFloorTimer timer(*dev);
    for (auto _ : state) {
        QBuffer image;
        image.open(QIODevice::WriteOnly);
        dev->SetImageStream(&image);
        if (!timer.ReadImage(state)) return;
        if (timer.Result() != deOK || image.size() != kBrelkSize) {
            state.SkipWithError("image read failed");
            return;
        }
        dev->SetImageStream(nullptr);
    }
    timer.Report(state, kBrelkSize);
}

} // namespace

BENCHMARK(BM_ImageReadBrelk)
    ->ArgName("progress_bar")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
