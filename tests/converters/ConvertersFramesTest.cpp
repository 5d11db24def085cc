/*
 * Checks the frame operations on small hand-written lists of lines and checks how they report
 * progress. Each example copies its input, runs one operation with no progress object and compares
 * the whole list. renumber runs RemoveNum and then SetNewNum on the same list. The progress test
 * runs every operation over a thousand generated lines with a recording sink.
 */
#include "ConvTestUtil.h"
#include "converters/ProcessorsFrames.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zlv;

namespace {

using Operation = std::function<void(QStringList&, TProgress*)>;

struct Case {
    const char* name;
    Operation op;
    QStringList before;
    QStringList after;
};

// The order matters: the old numbers go first, so the fresh N0, N1, ... from SetNewNum replace
// them instead of being put in front of them.
const auto renumber = [](QStringList& lines, TProgress* p) {
    RemoveNum(lines, p);
    SetNewNum(lines, p);
};

// RemoveNum drops a leading N of either case with its digits, together with any spaces before and
// after it. A line that is only "N12" becomes empty, and a line with no N keeps its leading
// spaces. SetNewNum leaves "(comment)" and the lines after it unnumbered up to "G3 )", and numbers
// a final empty line as "N2 ".
TEST(FrameOperations, Examples) {
    const Case cases[] = {
        {"AddNULL",
         AddNULL,
         {QStringLiteral("N1"), QString()},
         {QStringLiteral("N1^"), QStringLiteral("^")}},
        {"RemoveNULL blanks",
         RemoveNULL,
         {QStringLiteral("N1^^"), QStringLiteral("^^^"), QStringLiteral("N2")},
         {QStringLiteral("N1"), QString(), QStringLiteral("N2")}},
        {"RemoveNULL empty lines",
         RemoveNULL,
         {QStringLiteral("N1"), QString(), QString(), QStringLiteral("N2")},
         {QStringLiteral("N1"), QStringLiteral("N2")}},
        {"RemoveNULL keeps one leading empty line",
         RemoveNULL,
         {QString(), QString(), QStringLiteral("N1")},
         {QString(), QStringLiteral("N1")}},
        {"RemoveSpace",
         RemoveSpace,
         {QStringLiteral("N1 G01 X 10"), QStringLiteral("\tA B")},
         {QStringLiteral("N1G01X10"), QStringLiteral("\tAB")}},
        {"RemoveNum",
         RemoveNum,
         {QStringLiteral("N0012 G1 X5"), QStringLiteral("N12"), QStringLiteral("G1"),
          QStringLiteral("  n7 M3"), QStringLiteral("  X1"), QString(), QStringLiteral("   ")},
         {QStringLiteral("G1 X5"), QString(), QStringLiteral("G1"), QStringLiteral("M3"),
          QStringLiteral("  X1"), QString(), QStringLiteral("   ")}},
        {"RemoveNum stops at a blank",
         RemoveNum,
         {QStringLiteral("N1 G1"), QStringLiteral("^^^"), QStringLiteral("N2 G2")},
         {QStringLiteral("G1"), QStringLiteral("^^^"), QStringLiteral("N2 G2")}},
        {"SetNewNum",
         SetNewNum,
         {QStringLiteral("%"), QStringLiteral("G1"), QStringLiteral("(comment)"),
          QStringLiteral("G2"), QStringLiteral("G3 )"), QStringLiteral("G4"), QStringLiteral(";x"),
          QString()},
         {QStringLiteral("%"), QStringLiteral("N0 G1"), QStringLiteral("(comment)"),
          QStringLiteral("G2"), QStringLiteral("G3 )"), QStringLiteral("N1 G4"),
          QStringLiteral(";x"), QStringLiteral("N2 ")}},
        {"SetNewNum stops at a blank",
         SetNewNum,
         {QStringLiteral("G1"), QStringLiteral("G2^"), QStringLiteral("G3")},
         {QStringLiteral("N0 G1"), QStringLiteral("G2^"), QStringLiteral("G3")}},
        {"renumber",
         renumber,
         {QStringLiteral("N0005 G1*"), QStringLiteral("N0009 X100"), QStringLiteral("Z5")},
         {QStringLiteral("N0 G1*"), QStringLiteral("N1 X100"), QStringLiteral("N2 Z5")}},
        {"empty text", RemoveNULL, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = c.before;
        // A null progress object must be accepted by every operation.
        c.op(lines, nullptr);
        EXPECT_EQ(lines, c.after);
    }
}

// Progress starts at 0 and ends at 0, and the values in between rise strictly, so no value is sent
// twice in a row.
TEST(FrameOperations, ProgressStartsAndEndsAtZeroAndMovesOnlyWhenItChanges) {
    const Operation ops[] = {AddNULL, RemoveNULL, RemoveSpace, RemoveNum, SetNewNum};
    QStringList text;
    for (int k = 0; k < 1000; ++k)
        text << QStringLiteral("N%1 G1  X%1").arg(k);
    for (const Operation& op : ops) {
        QStringList lines = text;
        RecordingProgress progress;
        op(lines, &progress);
        ASSERT_GE(progress.positions.size(), 2u);
        EXPECT_EQ(progress.positions.front(), 0);
        EXPECT_EQ(progress.positions.back(), 0);
        for (size_t k = 1; k + 1 < progress.positions.size(); ++k)
            EXPECT_GT(progress.positions[k], progress.positions[k - 1]);
    }
    // An operation that stops early still ends at 0.
    QStringList lines = {QStringLiteral("^"), QStringLiteral("N1")};
    RecordingProgress progress;
    RemoveNum(lines, &progress);
    EXPECT_EQ(progress.positions.back(), 0);
}

} // namespace
