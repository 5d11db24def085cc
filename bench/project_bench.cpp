// A project of 987 НЦ-31 programs of 4408 bytes, each with its text: opening it in the window
// (read, nothing converted but the program shown, grid filled), and opening + saving it through
// the project file against bare zlib inflating and deflating the same bytes.

#include "app/MainForm.h"
#include "app/core/ProjectFile.h"
#include "converters/Processors.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QApplication>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>

namespace {

using namespace zlv;

// The fixture throws unless WriteNC31 yields exactly kImageSize bytes for each generated program.
constexpr int kPrograms = 987;
constexpr int kImageSize = 4408;

// A capacity of 1000 holds every entry: program numbers run from 13 to 986 + 13 = 999.
struct BenchCatalog : TDeviceCatalog {
    BenchCatalog() { SetMaxProgNum(1000); }
};

// Every dialog answered without a window: the open dialog names the project.
class FixedDialogs : public TDialogs {
public:
    QString file;
    void attach(QWidget*) override {}
    QMessageBox::StandardButton ask(const QString&, const QString&, QMessageBox::StandardButtons,
                                    QMessageBox::Icon) override {
        return QMessageBox::Ok;
    }
    void inform(const QString&, const QString& text, QMessageBox::Icon) override {
        throw std::runtime_error(text.toStdString());
    }
    TFileDialogResult openFile(const TFileDialogRequest&) override { return {true, {file}, 1}; }
    TFileDialogResult saveFile(const TFileDialogRequest&) override { return {true, {file}, 1}; }
    int exec(QDialog&) override { return 0; }
};

struct Fixture {
    QTemporaryDir dir;
    QString project;
    QByteArray packed;  // the file's bytes
    QByteArray content; // inflated

    // Builds the project once: 987 programs of 120 frames each, all saved to a temporary file. The
    // file's bytes and their inflated form are kept for the zlib comparison.
    Fixture() {
        project = dir.filePath(QStringLiteral("big.zvp"));
        BenchCatalog catalog;
        for (int p = 0; p < kPrograms; ++p) {
            QStringList text;
            // Four words a frame, each frame numbered by its first slot.
            for (int frame = 0; frame < 120; ++frame)
                text << QStringLiteral("N%1 G1 X%2 Z-%3 F%4")
                            .arg(frame * 4, 4, 10, QLatin1Char('0'))
                            .arg((p * 7 + frame * 13) % 9000)
                            .arg((p * 3 + frame * 11) % 7000)
                            .arg(10 + frame % 50);
            int size = 0;
            if (!WriteNC31(text, nullptr, size) || size != kImageSize)
                throw std::runtime_error("НЦ-31 image of size " + std::to_string(size));
            // The converted bytes are copied out into a buffer owned by the entry, since WriteNC31
            // only reports their size.
            auto image = std::make_shared<QByteArray>(size, '\0');
            CopyConversionResult(reinterpret_cast<uint8_t*>(image->data()), size);
            TDevCatalogEntry e;
            e.cat_num = -1;
            e.prog_num = static_cast<uint16_t>(p + 13);
            StringToCatalogEntry(QStringLiteral("PROG%1").arg(p), e);
            e.need_p_proc = true;
            e.p_buffer = image;
            e.prog_size = kImageSize;
            e.file_bin_valid = true;
            e.file_txt_valid = true;
            e.text = std::make_shared<QStringList>(text);
            catalog.AddCatalogEntry(e);
        }
        if (!SaveProject(project, &catalog, TProjectHeader{dtProg, true, 1, false}).ok)
            throw std::runtime_error("project not written");
        QFile f(project);
        f.open(QIODevice::ReadOnly);
        packed = f.readAll();
        // Inflating goes into a 64 MiB buffer. uncompress fails if the content is larger, which
        // throws; on success size holds the actual inflated length, and content is trimmed to it.
        uLongf size = 64 << 20;
        content.resize(static_cast<qsizetype>(size));
        if (uncompress(reinterpret_cast<Bytef*>(content.data()), &size,
                       reinterpret_cast<const Bytef*>(packed.constData()),
                       static_cast<uLong>(packed.size())) != Z_OK)
            throw std::runtime_error("not a zlib stream");
        content.resize(static_cast<qsizetype>(size));
    }
};

// A function-local static, so the project is built on first use and shared by all three
// benchmarks.
Fixture& fixture() {
    static Fixture f;
    return f;
}

QApplication& app() {
    static int argc = 1;
    static char name[] = "project_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

// The window's Open command: read, show the first program, fill the grid.
void BM_WindowOpenProject(benchmark::State& state) {
    app();
    Fixture& f = fixture();
    QTemporaryDir home;
    // The USB socket path points into an empty temporary directory, so no programmer can be
    // reached there.
    qputenv("ZLV_USB_SOCKET", home.filePath(QStringLiteral("none.sock")).toUtf8());
    auto dialogs = std::make_unique<FixedDialogs>();
    dialogs->file = f.project;
    TZLV_main_form w({home.filePath(QStringLiteral("z.ini")),
                      home.filePath(QStringLiteral("z.log")), std::move(dialogs)});
    // The timer is stopped so its tick cannot run inside the timed loop; one tick is run by hand
    // instead.
    w.Timer1->stop();
    w.Timer1Timer(); // the programmer's catalog
    // Capacity is set after the manual tick, so the catalog holds all 987 programs when the
    // project is opened.
    w.catalog()->SetMaxProgNum(1000);
    for (auto _ : state) {
        w.ProjectOpenActionExecute();
        // A grid with any other row count means the open did not load every program.
        if (w.StringGrid1->rowCount() != kPrograms) throw std::runtime_error("rows missing");
    }
    w.project_changed = false;
}
BENCHMARK(BM_WindowOpenProject)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ProjectOpenSave(benchmark::State& state) {
    Fixture& f = fixture();
    const QString copy = f.dir.filePath(QStringLiteral("copy.zvp"));
    for (auto _ : state) {
        // A fresh catalog each pass. Every save overwrites the same copy file in the fixture's
        // directory.
        BenchCatalog catalog;
        TProjectHeader header;
        if (!OpenProject(f.project, catalog, header).ok) throw std::runtime_error("open");
        if (!SaveProject(copy, &catalog, header).ok) throw std::runtime_error("save");
    }
}
BENCHMARK(BM_ProjectOpenSave)->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor: inflating the file's bytes and deflating the content at the default level.
void BM_BareZlib(benchmark::State& state) {
    Fixture& f = fixture();
    // The inflated buffer is sized to the fixture's content. The deflated buffer gets
    // compressBound, zlib's worst-case output size, so compress2 has room for any result; return
    // codes are not checked.
    QByteArray inflated(f.content.size(), '\0');
    QByteArray deflated(static_cast<qsizetype>(compressBound(static_cast<uLong>(f.content.size()))),
                        '\0');
    for (auto _ : state) {
        uLongf in_size = static_cast<uLongf>(inflated.size());
        uncompress(reinterpret_cast<Bytef*>(inflated.data()), &in_size,
                   reinterpret_cast<const Bytef*>(f.packed.constData()),
                   static_cast<uLong>(f.packed.size()));
        uLongf out_size = static_cast<uLongf>(deflated.size());
        // Deflates in_size bytes, the length uncompress just reported, rather than the whole
        // buffer.
        compress2(reinterpret_cast<Bytef*>(deflated.data()), &out_size,
                  reinterpret_cast<const Bytef*>(inflated.constData()), static_cast<uLong>(in_size),
                  Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(out_size);
    }
}
BENCHMARK(BM_BareZlib)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
