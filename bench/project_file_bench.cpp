// Opening project files: a 1 MB file inflating to a gigabyte must be refused in well under a
// second and within 100 MB; a sound project of 100 000 entries must load in under a second.
// Each run reports the peak resident memory it reached (peak_MB).

#include "app/core/ProjectFile.h"
#include "support/ProjectBombs.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

using namespace zlv;
using namespace zlv::test;

namespace {

class TestCatalog : public TDeviceCatalog {
public:
    explicit TestCatalog(int capacity) { SetMaxProgNum(capacity); }
};

// Resets the kernel's peak-memory mark of this process (Linux: clear_refs 5).
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMemoryMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void openOnce(benchmark::State& state, const QString& path, int capacity, bool expect_ok) {
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto cat = std::make_unique<TestCatalog>(capacity);
        resetPeakMemory();
        state.ResumeTiming();
        TProjectHeader header;
        const bool ok = OpenProject(path, *cat, header).ok;
        state.PauseTiming();
        peak = std::max(peak, peakMemoryMB());
        if (ok != expect_ok) state.SkipWithError("unexpected outcome");
        cat.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
}

void BM_RefuseBomb(benchmark::State& state) {
    static QTemporaryDir dir;
    const auto kind = static_cast<Bomb>(state.range(0));
    const QString path = dir.filePath(QStringLiteral("bomb%1.zvp").arg(state.range(0)));
    const QByteArray bomb = projectBomb(kind);
    if (!writeBytes(path, bomb)) state.SkipWithError("cannot write the bomb");
    state.counters["file_MB"] = bomb.size() / 1048576.0;
    openOnce(state, path, 100000, false);
}
BENCHMARK(BM_RefuseBomb)
    ->Arg(int(Bomb::Zeros))
    ->Arg(int(Bomb::HugeText))
    ->Arg(int(Bomb::ManyPrograms))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_LoadManyEntries(benchmark::State& state) {
    static QTemporaryDir dir;
    const int n = static_cast<int>(state.range(0));
    const QString path = dir.filePath(QStringLiteral("many%1.zvp").arg(n));
    if (!writeBytes(path, manyEntriesProject(n))) state.SkipWithError("cannot write");
    openOnce(state, path, n, true);
}
BENCHMARK(BM_LoadManyEntries)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
