// The LAN link's cost over the worker's own pacing: an image read of a whole Brelk module
// (540 672 bytes) from the emulator on loopback. What the worker asked to sleep during the read
// is its pacing floor; the wall time is compared with it (counter "ratio"; the goal is at most
// 1.3).

#include "PacingFloor.h"
#include "device/DeviceSession.h"
#include "links/lan/LANDeviceUnit.h"
#include "support/EmulatorProcess.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

using namespace zlv;
using namespace zlv::bench;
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
    TPacingFloorTimer timer(*dev);
    for (auto _ : state) {
        TDeviceSession session(*dev);
        if (!session.IsOpen() || dev->LastError() != deOK || !dev->DeviceState().MP_connected) {
            state.SkipWithError("the emulated module did not open");
            return;
        }
        QBuffer image;
        image.open(QIODevice::WriteOnly);
        dev->SetImageStream(&image);
        if (!timer.ReadImage(state)) return;
        dev->SetImageStream(nullptr);
        session.Close();
        if (timer.Result() != deOK || image.size() != kBrelkSize) {
            state.SkipWithError("image read failed");
            return;
        }
    }
    timer.Report(state, kBrelkSize);
}

} // namespace

BENCHMARK(BM_LanImageReadBrelk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
