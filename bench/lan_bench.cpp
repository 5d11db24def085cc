// The LAN link's cost over the worker's own pacing: an image read of a whole Brelk module
// (540 672 bytes) from the emulator on loopback. What the worker asked to sleep during the read
// is its pacing floor; the wall time is compared with it (counter "ratio"; the goal is at most
// 1.3).

#include "links/EmulatorProcess.h"
#include "links/LANDeviceUnit.h"
#include "platform/Thread.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

using namespace zlv;
using namespace zlv::test;

namespace {

void BM_LanImageReadBrelk(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("ZLV_EMULATOR"))
        qputenv("ZLV_EMULATOR", QByteArrayLiteral(ZLV_EMULATOR_PATH));
    EmulatorProcess emu;
    if (!emu.start({QStringLiteral("--smp-status"), QStringLiteral("0x9C")})) {
        state.SkipWithError("the emulator did not start");
        return;
    }
    auto dev = MakeDevice<TLANDeviceClass>(emu.address(), emu.port());
    dev->SetDevSubtype(dstSMP);
    dev->SetMaxProgNum(100);
    std::atomic<bool> done{false};
    std::atomic<TDeviceError> result{deOK};
    dev->SetOnReadImageAction([&](TDeviceClass*, TDeviceError err) {
        result = err;
        done = true;
        NotifyMainThreadWaiters();
    });

    double wall_total = 0, floor_total = 0;
    for (auto _ : state) {
        if (!dev->DeviceOpen() || dev->LastError() != deOK || !dev->DeviceState().MP_connected) {
            state.SkipWithError("the emulated module did not open");
            return;
        }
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
        WaitPumping([&] { return done.load(); });
        const auto t1 = std::chrono::steady_clock::now();
        const double wall = std::chrono::duration<double>(t1 - t0).count();
        const double floor = (dev->RequestedSleepMicroseconds() - slept_before) / 1e6;
        state.SetIterationTime(wall);
        wall_total += wall;
        floor_total += floor;
        dev->SetImageStream(nullptr);
        dev->DeviceClose();
        if (result.load() != deOK || image.size() != kBrelkSize) {
            state.SkipWithError("image read failed");
            return;
        }
    }
    state.counters["wall_ms"] =
        benchmark::Counter(wall_total * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["floor_ms"] =
        benchmark::Counter(floor_total * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor_total > 0 ? wall_total / floor_total : 0;
    state.SetBytesProcessed(state.iterations() * int64_t(kBrelkSize));
}

} // namespace

BENCHMARK(BM_LanImageReadBrelk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
