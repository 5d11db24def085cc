// Throughput of each converter in MB/s of its input: a 1 MiB 2С42 program and its binary form;
// the largest НЦ-31 and ВЗ-20х programs their images hold (the formats allow no more). A no-op
// progress indicator is attached, as the window attaches its progress bar.

#include "converters/Processors.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <stdexcept>

namespace {

using namespace zlv;

struct NoProgress : TProgress {
    void SetPosition(int percent) override { benchmark::DoNotOptimize(percent); }
};

qsizetype joinedLength(const QStringList& lines) {
    qsizetype n = 0;
    for (const QString& l : lines)
        n += l.size() + 2;
    return n;
}

// A turning program as an operator writes it: leader, roughing passes, tool changes, trailer.
const QStringList& program2C42() {
    static const QStringList text = [] {
        QStringList t;
        qsizetype length = 0;
        auto add = [&](const QString& line) {
            t << line;
            length += line.size() + 2;
        };
        add(QStringLiteral("^^^^^^^^^^^^^^^^^^^^"));
        add(QStringLiteral("%"));
        for (int n = 1; length < (1 << 20) - 64; ++n) {
            if (n % 200 == 1)
                add(QStringLiteral("N%1 T%2 M06").arg(n).arg(n / 200 % 8 + 1));
            else if (n % 50 == 0)
                add(QStringLiteral("N%1 G00 X200 Z5 M05").arg(n));
            else
                add(QStringLiteral("N%1 G01 X%2.%3 Z-%4.%5 F0.%6")
                        .arg(n)
                        .arg(n % 180)
                        .arg(n % 1000, 3, 10, QChar(u'0'))
                        .arg(n % 97)
                        .arg((n * 7) % 1000, 3, 10, QChar(u'0'))
                        .arg(n % 9 + 1));
        }
        t << QStringLiteral("M30") << QStringLiteral("^^^^^^^^^^^^^^^^^^^^");
        return t;
    }();
    return text;
}

// Every one of the 1100 slots used, in frames of four words, written one frame per line.
const QStringList& programNC31() {
    static const QStringList text = [] {
        QStringList t{QStringLiteral("%"), QStringLiteral("(SHAFT 2)")};
        for (int s = 0; s < kNC31Slots; s += 4)
            t << QStringLiteral("N%1 G1 X%2 Z-%3 F%4")
                     .arg(s)
                     .arg(s * 37 % 90000)
                     .arg(s * 11 % 40000)
                     .arg(s % 300 + 20);
        return t;
    }();
    return text;
}

// Lines of up to 30 characters up to the 7360 coded bytes the image holds.
const QStringList& programVZ() {
    static const QStringList text = [] {
        QStringList t;
        for (int n = 1; n <= 230; ++n)
            t << QStringLiteral(u"N%1 G1 X%2 Z-%3 F%4 ПУСК")
                     .arg(n)
                     .arg(n * 37 % 900)
                     .arg(n % 400)
                     .arg(n % 30 + 1);
        return t;
    }();
    return text;
}

QByteArray encoded(const TConversionResult& r) {
    if (!r.ok) throw std::runtime_error("benchmark input does not convert");
    return r.data;
}

const uint8_t* u8(const QByteArray& b) {
    return reinterpret_cast<const uint8_t*>(b.constData());
}

void BM_Write2C42(benchmark::State& state) {
    const QStringList& text = program2C42();
    NoProgress progress;
    for (auto _ : state)
        benchmark::DoNotOptimize(Encode2C42(text, true, true, &progress));
    state.SetBytesProcessed(state.iterations() * joinedLength(text));
}

void BM_Read2C42(benchmark::State& state) {
    const QByteArray binary = encoded(Encode2C42(program2C42(), false, false, nullptr));
    NoProgress progress;
    for (auto _ : state)
        benchmark::DoNotOptimize(Decode2C42(u8(binary), binary.size(), &progress));
    state.SetBytesProcessed(state.iterations() * binary.size());
}

// As the window calls it: through the process-wide buffer, copied out.
void BM_Write2C42ToBuffer(benchmark::State& state) {
    const QStringList& text = program2C42();
    NoProgress progress;
    QByteArray out(2 * joinedLength(text), Qt::Uninitialized);
    for (auto _ : state) {
        int size = 0;
        Write2C42(text, true, true, &progress, size);
        CopyConversionResult(reinterpret_cast<uint8_t*>(out.data()), size);
    }
    state.SetBytesProcessed(state.iterations() * joinedLength(text));
}

void BM_WriteNC31(benchmark::State& state) {
    const QStringList& text = programNC31();
    NoProgress progress;
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeNC31(text, &progress));
    state.SetBytesProcessed(state.iterations() * joinedLength(text));
}

void BM_ReadNC31(benchmark::State& state) {
    const QByteArray image = encoded(EncodeNC31(programNC31(), nullptr));
    const bool merge = state.range(0) != 0;
    NoProgress progress;
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeNC31(u8(image), image.size(), merge, &progress));
    state.SetBytesProcessed(state.iterations() * image.size());
}

void BM_WriteVZ(benchmark::State& state) {
    const QStringList& text = programVZ();
    NoProgress progress;
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeVZ(text, true, &progress));
    state.SetBytesProcessed(state.iterations() * joinedLength(text));
}

void BM_ReadVZ(benchmark::State& state) {
    const QByteArray stored = encoded(EncodeVZ(programVZ(), true, nullptr));
    NoProgress progress;
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeVZ(u8(stored), stored.size(), &progress));
    state.SetBytesProcessed(state.iterations() * stored.size());
}

// The editor's lines as the editor hands them over: split from its text, each line its own.
QStringList ownLines(const QStringList& text) {
    QStringList lines;
    lines.reserve(text.size());
    for (const QString& l : text)
        lines << QString(l.constData(), l.size());
    return lines;
}

// The operations that renumber stop at the first blank, so the text has no leader here.
template <void (*Operation)(QStringList&, TProgress*)> void BM_Frames(benchmark::State& state) {
    const QStringList text = program2C42().mid(1, program2C42().size() - 2);
    NoProgress progress;
    for (auto _ : state) {
        state.PauseTiming();
        QStringList lines = ownLines(text);
        state.ResumeTiming();
        Operation(lines, &progress);
        benchmark::DoNotOptimize(lines);
        state.PauseTiming();
        lines = QStringList(); // freeing the result is not the operation's work
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * joinedLength(text));
}

// The same lines shared with another list (an undo copy, say): each changed line is copied.
template <void (*Operation)(QStringList&, TProgress*)>
void BM_FramesShared(benchmark::State& state) {
    const QStringList text = program2C42().mid(1, program2C42().size() - 2);
    NoProgress progress;
    for (auto _ : state) {
        state.PauseTiming();
        QStringList lines = text;
        lines.detach();
        state.ResumeTiming();
        Operation(lines, &progress);
        benchmark::DoNotOptimize(lines);
        state.PauseTiming();
        lines = QStringList();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * joinedLength(text));
}

// Removing blanks where every frame ends in one (the text AddNULL leaves): each line changes.
void BM_RemoveNULLOfBlankedFrames(benchmark::State& state) {
    QStringList text = program2C42().mid(1, program2C42().size() - 2);
    AddNULL(text, nullptr);
    NoProgress progress;
    for (auto _ : state) {
        state.PauseTiming();
        QStringList lines = ownLines(text);
        state.ResumeTiming();
        RemoveNULL(lines, &progress);
        benchmark::DoNotOptimize(lines);
        state.PauseTiming();
        lines = QStringList();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * joinedLength(text));
}

} // namespace

BENCHMARK(BM_Write2C42)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read2C42)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write2C42ToBuffer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteNC31)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadNC31)->Arg(0)->Arg(1)->ArgName("merge")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteVZ)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadVZ)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Frames, AddNULL)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Frames, RemoveNULL)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Frames, RemoveSpace)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Frames, RemoveNum)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Frames, SetNewNum)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_FramesShared, AddNULL)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_FramesShared, RemoveNULL)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_FramesShared, RemoveSpace)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_FramesShared, RemoveNum)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_FramesShared, SetNewNum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveNULLOfBlankedFrames)->Unit(benchmark::kMicrosecond);
