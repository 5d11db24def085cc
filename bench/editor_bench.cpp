// The program editor on a 1 MiB program: a keystroke (with the line gutter, NC highlighting and
// the window's change tracking) and loading the whole text, with highlighting and without.

#include "app/ProgramEditor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>
#include <QTest>

namespace {

using namespace zlv;

// Builds the application once per process and never deletes it. The offscreen platform is set
// before construction because QApplication picks its platform when it is constructed; every
// benchmark calls this first so the editor has an application to live in.
QApplication& app() {
    static int argc = 1;
    static char name[] = "editor_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

// A turning program of about 1 MiB, an operator's lines.
QString largeProgram() {
    // Lines are added until their counted length reaches 1 << 20 (1 048 576) characters; each line
    // counts its size plus 2 for a line ending.
    QStringList t{QStringLiteral("%")};
    qsizetype length = 0;
    for (int n = 1; length < (1 << 20); ++n) {
        t << QStringLiteral("N%1 G01 X%2.%3 Z-%4.5 F0.2 (PASS %5)")
                 .arg(n)
                 .arg(n % 180)
                 .arg(n % 1000, 3, 10, QChar(u'0'))
                 .arg(n % 97)
                 .arg(n % 7);
        length += t.back().size() + 2;
    }
    t << QStringLiteral("M30");
    // The lines are joined with a single '\n', so the returned text is somewhat shorter than the
    // counted length.
    return t.join(u'\n');
}

// Range 0 turns highlighting off and 1 turns it on. The edits counter is kept alive through
// DoNotOptimize, so the Edited connection stays part of each timed keystroke.
void BM_KeystrokeIn1MiBProgram(benchmark::State& state) {
    app();
    TProgramEditor editor;
    editor.SetHighlighting(state.range(0) != 0);
    int edits = 0;
    QObject::connect(&editor, &TProgramEditor::Edited, [&] { ++edits; });
    editor.resize(600, 400);
    editor.show();
    editor.setPlainText(largeProgram());
    // Lets the editor finish layout and highlighting of the loaded text before the cursor is
    // placed and timing starts.
    QCoreApplication::processEvents();
    QTextCursor c = editor.textCursor();
    // Half the document's character count puts the cursor in the middle of the 1 MiB text. Each
    // iteration types one more 'X' there, so the text grows by one character per keystroke.
    c.setPosition(editor.document()->characterCount() / 2);
    editor.setTextCursor(c);
    editor.centerCursor();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QTest::keyClick(&editor, Qt::Key_X);
        editor.repaint(); // the frame the operator sees after the key
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(edits);
}

void BM_Load1MiBProgram(benchmark::State& state) {
    app();
    TProgramEditor editor;
    editor.SetHighlighting(state.range(0) != 0);
    const QString text = largeProgram();
    for (auto _ : state) {
        // Each iteration replaces the whole text. The bytes reported are the QString's characters,
        // which match bytes here only because the generated lines are ASCII.
        editor.setPlainText(text);
        QCoreApplication::processEvents();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// Replace-all as the replace dialog runs it: every frame's "G01" becomes "G1".
void BM_ReplaceAllIn1MiBProgram(benchmark::State& state) {
    app();
    TProgramEditor editor;
    editor.resize(600, 400);
    editor.show();
    const QString text = largeProgram();
    for (auto _ : state) {
        // Reloading the text is paused, so only the replacement and the events that follow it are
        // timed.
        state.PauseTiming();
        editor.setPlainText(text);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QTextCursor batch(editor.document());
        // The edit block groups every replacement into one undo step. The inner braces end memo's
        // lifetime before endEditBlock closes the block.
        batch.beginEditBlock();
        {
            TEditorMemo memo(editor, true);
            benchmark::DoNotOptimize(
                ReplaceAllInMemo(memo, QStringLiteral("G01"), QStringLiteral("G1"), true));
        }
        batch.endEditBlock();
        QCoreApplication::processEvents();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

} // namespace

BENCHMARK(BM_KeystrokeIn1MiBProgram)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("highlight")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load1MiBProgram)->Arg(0)->Arg(1)->ArgName("highlight")->Unit(benchmark::kMillisecond);
// Two iterations only, since each one reloads and rewrites the whole 1 MiB document.
BENCHMARK(BM_ReplaceAllIn1MiBProgram)->Unit(benchmark::kMillisecond)->Iterations(2);
