// The frame operations work line by line for speed; here they must give exactly what the
// operations do on the joined text, character by character, results and progress alike.

#include "ConvTestUtil.h"
#include "converters/ProcessorsFrames.h"
#include "converters/ProgressTracker.h"

#include <gtest/gtest.h>

#include <random>

using namespace zlv;

namespace {

// The operations written plainly over the joined text (every line followed by CR LF).
QString joinedText(const QStringList& lines) {
    // Every line, including the last, gets CR LF, so the plain versions see the same break after
    // each line that the real text has.
    QString t;
    for (const QString& l : lines)
        t += l + QStringLiteral("\r\n");
    return t;
}

// Splits on CR, LF or CR LF, treating CR LF as one break; a final break adds no empty line, so
// linesOf(joinedText(x)) gives back x when no line holds CR or LF. For example, "A\r\n\r\nB" is
// split at i=1 into "A", at i=3 into "", and the remainder gives "B".
QStringList linesOf(const QString& text) {
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        out << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) out << text.mid(start);
    return out;
}

void plainRemoveNULL(QStringList& lines, TProgress* progress) {
    const QString t = joinedText(lines);
    // The total is the joined text's length and each step passes the 1-based position, so the
    // progress values can be compared with the line-by-line operation.
    ProgressTracker tracker(progress, t.size());
    QString r;
    for (qsizetype i = 0; i < t.size(); ++i) {
        tracker.step(i + 1);
        if (t[i] == u'^') continue;
        if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') {
            // A CR LF is kept unless the two characters before it in t are another CR LF, so runs
            // of empty lines collapse to one break. Because it reads t and not r, "N1^^", "^^^",
            // "N2" keeps an empty middle line: the break after ^^^ follows ^, not CR LF. A leading
            // break at i=0 is always kept, which is why one empty first line survives.
            if (!(i >= 2 && t[i - 2] == u'\r' && t[i - 1] == u'\n')) r += QStringLiteral("\r\n");
            ++i;
            continue;
        }
        r += t[i];
    }
    lines = linesOf(r);
}

// Only the space character is dropped; tabs and every other character pass through.
void plainRemoveSpace(QStringList& lines, TProgress* progress) {
    const QString t = joinedText(lines);
    ProgressTracker tracker(progress, t.size());
    QString r;
    for (qsizetype i = 0; i < t.size(); ++i) {
        tracker.step(i + 1);
        if (t[i] != u' ') r += t[i];
    }
    lines = linesOf(r);
}

void plainAddNULL(QStringList& lines, TProgress* progress) {
    // Progress here counts lines, not characters, unlike the two removal operations.
    ProgressTracker tracker(progress, lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        tracker.step(i + 1);
        lines[i] += u'^';
    }
}

// The walk stops at the first line holding ^, leaving it and every later line as they are. A line
// with ( opens a comment without being checked for ), so "(comment)" also hides the lines after it
// until one contains ).
void plainSetNewNum(QStringList& lines, TProgress* progress) {
    ProgressTracker tracker(progress, lines.size());
    int k = 0;
    bool comment = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        tracker.step(i + 1);
        const QString line = lines[i];
        if (line.contains(u'^')) return;
        if (comment) {
            if (line.contains(u')')) comment = false;
            continue;
        }
        if (line.contains(u'(')) {
            comment = true;
            continue;
        }
        // Lines with % or ; stay unnumbered and take no number. Numbering starts at 0 and puts one
        // space before the line, so an empty line becomes "N2 ".
        if (line.contains(u'%') || line.contains(u';')) continue;
        lines[i] = QStringLiteral("N") + QString::number(k++) + QStringLiteral(" ") + line;
    }
}

using Op = void (*)(QStringList&, TProgress*);
struct Pair {
    const char* name;
    Op fast;
    Op plain;
};

// Random texts rich in what the operations treat specially; some lines carry breaks of their
// own, as a caller's list might.
QStringList randomText(std::mt19937& rng, bool inner_breaks) {
    // ^ and space appear twice so that they come up more often. The last element is the string's
    // terminator, which is why one is subtracted from the size.
    static const char16_t alphabet[] = u"N1 ^^  ()%;GXё\t";
    const int alphabet_size = static_cast<int>(std::size(alphabet)) - 1;
    QStringList lines;
    const int count = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int l = 0; l < count; ++l) {
        QString line;
        // About one line in four is empty.
        const int len = std::uniform_int_distribution<int>(0, 3)(rng) == 0
                            ? 0
                            : std::uniform_int_distribution<int>(1, 9)(rng);
        for (int c = 0; c < len; ++c) {
            // pick can take alphabet_size + 2 values. The two past the end add CR or LF when
            // inner_breaks is set and add nothing otherwise, so lines without breaks are often
            // shorter than len.
            const int pick = std::uniform_int_distribution<int>(0, alphabet_size + 1)(rng);
            if (pick < alphabet_size)
                line += QChar(alphabet[pick]);
            else if (inner_breaks)
                line += pick == alphabet_size ? u'\r' : u'\n';
        }
        lines << line;
    }
    return lines;
}

TEST(FrameOperations, LineByLineEqualsTheJoinedTextOperations) {
    const Pair pairs[] = {{"AddNULL", AddNULL, plainAddNULL},
                          {"RemoveNULL", RemoveNULL, plainRemoveNULL},
                          {"RemoveSpace", RemoveSpace, plainRemoveSpace},
                          {"SetNewNum", SetNewNum, plainSetNewNum}};
    // The fixed seed makes all 3000 rounds repeat exactly. Every fourth round (round % 4 == 3)
    // puts breaks inside lines.
    std::mt19937 rng(20261215);
    for (int round = 0; round < 3000; ++round) {
        const QStringList text = randomText(rng, round % 4 == 3);
        for (const Pair& p : pairs) {
            SCOPED_TRACE(testing::Message() << p.name << " round " << round);
            QStringList fast = text, plain = text;
            RecordingProgress fast_progress, plain_progress;
            p.fast(fast, &fast_progress);
            p.plain(plain, &plain_progress);
            // Both the resulting lines and the full sequence of positions must match. ASSERT stops
            // at the first round that differs, and the trace names the operation and the round.
            ASSERT_EQ(fast, plain);
            ASSERT_EQ(fast_progress.positions, plain_progress.positions);
        }
    }
}

// Long lines make the progress run several values within one line.
TEST(FrameOperations, ProgressWithinLongLinesMatchesCharacterByCharacter) {
    // The 150 spaces and 70 blanks give enough characters that progress changes several times
    // inside a single line. More than 50 recorded positions shows that it did.
    const QStringList text = {QString(150, u' '), QString(), QString(70, u'^'),
                              QStringLiteral("N1")};
    for (const auto& [fast, plain] : {std::pair<Op, Op>{RemoveNULL, plainRemoveNULL},
                                      std::pair<Op, Op>{RemoveSpace, plainRemoveSpace}}) {
        QStringList a = text, b = text;
        RecordingProgress pa, pb;
        fast(a, &pa);
        plain(b, &pb);
        EXPECT_EQ(a, b);
        EXPECT_EQ(pa.positions, pb.positions);
        EXPECT_GT(pa.positions.size(), 50u);
    }
}

} // namespace
