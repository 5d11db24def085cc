// How long the main window's event loop can go without running while the selected device is
// silent: a networked controller that takes every request and never answers, and a USB
// programmer that is not plugged in. The status tick probes it every 250 ms; the loop's longest
// gap between two 2 ms timer wake-ups is reported (goal: under 50 ms).

#include "app/MainForm.h"
#include "platform/Thread.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "window_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QApplication(argc, argv);
        zlv::HookSynchronizeToEventLoop();
        return made;
    }();
    return *a;
}

// A UDP socket on ip:30000 that receives everything and answers nothing.
struct SilentController {
    int fd = -1;
    explicit SilentController(const char* ip) {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(30000);
        ::inet_pton(AF_INET, ip, &a.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~SilentController() {
        if (fd >= 0) ::close(fd);
    }
};

struct Gaps {
    double longest_ms = 0;
    double p99_ms = 0; // the machine's load shows in the longest gap; this one is steadier
};

// Runs the loop for ms and measures the gaps between wake-ups of a 2 ms timer.
Gaps loopGaps(int ms) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    std::vector<qint64> gaps;
    QTimer beat;
    beat.setInterval(2);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(now - last);
        last = now;
    });
    beat.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    Gaps g;
    if (gaps.empty()) return g;
    std::sort(gaps.begin(), gaps.end());
    g.longest_ms = static_cast<double>(gaps.back()) / 1e6;
    g.p99_ms = static_cast<double>(gaps[gaps.size() * 99 / 100]) / 1e6;
    return g;
}

void report(benchmark::State& state, int ms) {
    Gaps worst;
    for (auto _ : state) {
        const Gaps g = loopGaps(ms);
        worst.longest_ms = std::max(worst.longest_ms, g.longest_ms);
        worst.p99_ms = std::max(worst.p99_ms, g.p99_ms);
    }
    state.counters["longest_gap_ms"] = worst.longest_ms;
    state.counters["p99_gap_ms"] = worst.p99_ms;
}

std::unique_ptr<zlv::TZLV_main_form> window(QTemporaryDir& dir) {
    auto w = std::make_unique<zlv::TZLV_main_form>(
        zlv::TZLV_main_form::TEnvironment{dir.filePath(QStringLiteral("Zelvane.ini")),
                                          dir.filePath(QStringLiteral("Zelvane.log")), nullptr});
    return w;
}

void BM_LoopGapWithSilentController(benchmark::State& state) {
    app();
    SilentController silent("127.231.0.7");
    if (silent.fd < 0) {
        state.SkipWithError("cannot bind the silent controller");
        return;
    }
    QTemporaryDir dir;
    auto w = window(dir);
    w->NetDevices = {{QStringLiteral("127.231.0.7"), QStringLiteral("silent")}};
    w->FillCombo();
    w->Timer1Timer(); // first tick: the programmer
    w->ComboBox1->setCurrentIndex(1);
    w->ComboBox1Change();
    // What one probe of the silent controller takes: how long each tick would freeze the
    // window if it probed on the window's thread.
    QElapsedTimer probe;
    probe.start();
    w->MemDevice->DeviceOpen();
    w->MemDevice->DeviceClose();
    state.counters["blocking_probe_ms"] = static_cast<double>(probe.elapsed());
    report(state, 2000);
}
BENCHMARK(BM_LoopGapWithSilentController)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_LoopGapWithProgrammerUnplugged(benchmark::State& state) {
    app();
    QTemporaryDir dir;
    qputenv("ZLV_USB_SOCKET", dir.filePath(QStringLiteral("absent.sock")).toLocal8Bit());
    auto w = window(dir);
    w->Timer1Timer(); // first tick: the programmer
    report(state, 2000);
}
BENCHMARK(BM_LoopGapWithProgrammerUnplugged)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The same loop without any window: what the machine itself gives.
void BM_LoopGapIdle(benchmark::State& state) {
    app();
    report(state, 2000);
}
BENCHMARK(BM_LoopGapIdle)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
