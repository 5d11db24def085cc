// The LAN link's cost over the worker's own pacing: an image read of a whole Brelk module
// (540 672 bytes) from the emulator on loopback, loss-free and with a share of the data replies
// lost (the argument, in percent). What the worker asked to sleep during the read is its pacing
// floor; the wall time is compared with it (counter "ratio"). Goals: loss-free at most 1.1; at
// 5 % lost data replies at most twice the loss-free read.

#include "PacingFloor.h"
#include "device/DeviceSession.h"
#include "links/lan/LANDeviceUnit.h"
#include "support/EmulatorProcess.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <random>

#include <benchmark/benchmark.h>

using namespace zlv;
using namespace zlv::bench;
using namespace zlv::test;

namespace {

void BM_LanImageReadBrelk(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("ZLV_EMULATOR"))
        qputenv("ZLV_EMULATOR", QByteArrayLiteral(ZLV_EMULATOR_PATH));
    // Known contents, so every read is checked byte for byte.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("smp.bin"));
    QByteArray content(kBrelkSize, '\0');
    std::mt19937 rng(7);
    for (auto& b : content)
        b = static_cast<char>(rng());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        state.SkipWithError("cannot write the module image");
        return;
    }
    file.close();
    EmulatorProcess emu;
    QStringList args{QStringLiteral("--smp-status"), QStringLiteral("0x9C"),
                     QStringLiteral("--smp-image"), path};
    if (state.range(0) > 0)
        args << QStringLiteral("--lan-lose") << QString::number(state.range(0))
             << QStringLiteral("--lan-fault-cmd") << QStringLiteral("61");
    if (!emu.start(args)) {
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
        if (timer.Result() != deOK || image.data() != content) {
            state.SkipWithError("image read failed");
            return;
        }
    }
    timer.Report(state, kBrelkSize);
}

} // namespace

BENCHMARK(BM_LanImageReadBrelk)
    ->Arg(0)
    ->Arg(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
