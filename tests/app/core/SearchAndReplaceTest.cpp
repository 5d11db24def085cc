/*
 * Tests the search-and-replace helpers on a TStringListMemo, an in-memory list of lines with a
 * caret and a one-line selection. The cases cover MCase's case folding, PosR2L's last-occurrence
 * position, and FindInMemo, ReplaceAllInMemo and ReplaceNextInMemo. Those three read the memo's
 * selection and move it, and each search continues from the current selection. So the order of
 * calls within a test is part of what it checks, and a memo is rebuilt wherever a case must not
 * depend on the one before.
 */
#include "app/core/SearchAndReplace.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace zlv;

// Declared in Qt's namespace so that gtest finds it by argument-dependent lookup and prints a
// failing QString as quoted text instead of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Reads the selected text from the selection's start line only, taking the start column and the
// length; this is enough here because a match never spans lines.
QString selected(const TStringListMemo& m) {
    return m.Line(m.SelStartLine()).mid(m.SelStartColumn(), m.SelLength());
}

// Each capital in `capitals` must map, position by position, to the letter at the same place in
// `smalls`. The second string shows that letters outside that set keep their case: other Cyrillic
// capitals, accented Latin, a titlecase digraph and letters that are already small.
TEST(SearchAndReplace, MCaseLowersOnlyTheListedCapitals) {
    const QString capitals = QStringLiteral(u"AZАЯЁЃЄЅІЇҐ");
    const QString smalls = QStringLiteral(u"azаяёѓєѕіїґ");
    EXPECT_EQ(MCase(capitals), smalls);
    // Other letters, small letters, digits and signs stay.
    const QString others = QStringLiteral(u"ЂЎЈЉÄÉǅ az ая 09 ^%(");
    EXPECT_EQ(MCase(others), others);
}

// PosR2L gives a 1-based position of the last occurrence and 0 when there is none. "ab" in "abcab"
// gives 4, and the overlapping "aa" in "aaa" gives 2. An empty needle gives 0, and so does a
// needle longer than the text. InvertSt reverses its argument.
TEST(SearchAndReplace, PosR2LGivesTheLastOccurrence) {
    struct Case {
        const char16_t* sub;
        const char16_t* s;
        int pos;
    } cases[] = {
        {u"ab", u"abcab", 4}, {u"ab", u"abc", 1},   {u"x", u"abc", 0}, {u"aa", u"aaa", 2},
        {u"", u"abc", 0},     {u"abcd", u"abc", 0}, {u"c", u"abc", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.s).toStdString());
        EXPECT_EQ(PosR2L(QString::fromUtf16(c.sub), QString::fromUtf16(c.s)), c.pos);
    }
    EXPECT_EQ(InvertSt(QStringLiteral(u"N1G")), QStringLiteral(u"G1N"));
}

// With match_case false, both sides are compared after MCase, so "g1" finds "G1" and "ё" finds
// "Ё". "Ђ" is not among the capitals MCase lowers, so it never matches the small "ђ" in the line,
// even without case matching.
TEST(SearchAndReplace, MatchCaseDecidesWhetherSmallFindsCapital) {
    struct Case {
        const char16_t* needle;
        bool match_case;
        bool found;
    } cases[] = {
        {u"g1", false, true}, {u"g1", true, false}, {u"G1", true, true},
        {u"ё", false, true},  {u"ё", true, false},  {u"Ђ", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.needle).toStdString());
        // Rebuilt for each case so that an earlier match's selection does not move the point where
        // this search starts.
        TStringListMemo memo({QStringLiteral(u"N1 G1 X5 ЁЖ ђ")});
        EXPECT_EQ(FindInMemo(memo, QString::fromUtf16(c.needle), true, c.match_case), c.found);
        // Compared through MCase because the selection keeps the memo's own case, for example "G1"
        // when the needle was "g1".
        if (c.found) EXPECT_EQ(MCase(selected(memo)), MCase(QString::fromUtf16(c.needle)));
    }
}

// Downward searches start after the current selection: (0,0), then (0,3), then (2,0), skipping the
// line "X". A fourth search fails and does not wrap. Upward searches from (2,0) then find (0,3)
// and (0,0) and fail after that, using a small needle with case folding.
TEST(SearchAndReplace, RepeatedSearchesMoveOnInEitherDirection) {
    TStringListMemo memo({QStringLiteral(u"G1 G1"), QStringLiteral(u"X"), QStringLiteral(u"G1")});
    const std::pair<int, int> down[] = {{0, 0}, {0, 3}, {2, 0}};
    for (const auto& [line, col] : down) {
        ASSERT_TRUE(FindInMemo(memo, QStringLiteral(u"G1"), true, true));
        EXPECT_EQ(memo.SelStartLine(), line);
        EXPECT_EQ(memo.SelStartColumn(), col);
        EXPECT_EQ(memo.SelLength(), 2);
    }
    EXPECT_FALSE(FindInMemo(memo, QStringLiteral(u"G1"), true, true));
    EXPECT_EQ(memo.SelStartLine(), 2) << "a failed search leaves the selection alone";
    // Upwards from the last match: everything before the selection on its line, then earlier.
    const std::pair<int, int> up[] = {{0, 3}, {0, 0}};
    for (const auto& [line, col] : up) {
        ASSERT_TRUE(FindInMemo(memo, QStringLiteral(u"g1"), false, false));
        EXPECT_EQ(memo.SelStartLine(), line);
        EXPECT_EQ(memo.SelStartColumn(), col);
    }
    EXPECT_FALSE(FindInMemo(memo, QStringLiteral(u"g1"), false, false));
    // An empty needle fails even with case folding, whatever the selection.
    EXPECT_FALSE(FindInMemo(memo, QString(), true, false)) << "an empty text is never found";
}

// The search has to resume after each inserted replacement. Otherwise "X" replaced by "XX" would
// keep finding its own output and never end. With match case, "XaX" gives 2 and "xX" gives 1, so
// the count is 3. Folded, both lines give 2 each, so 4. Three "^" removed gives 3 and leaves "N1".
TEST(SearchAndReplace, ReplaceAllEndsAfterOnePass) {
    TStringListMemo memo({QStringLiteral(u"XaX"), QString(), QStringLiteral(u"xX")});
    memo.SetCaret(2, 2); // replace-all starts at the top whatever the caret
    EXPECT_EQ(ReplaceAllInMemo(memo, QStringLiteral(u"X"), QStringLiteral(u"XX"), true), 3);
    EXPECT_EQ(memo.Lines(),
              QStringList({QStringLiteral(u"XXaXX"), QString(), QStringLiteral(u"xXX")}));
    TStringListMemo folded({QStringLiteral(u"XaX"), QStringLiteral(u"xX")});
    EXPECT_EQ(ReplaceAllInMemo(folded, QStringLiteral(u"x"), QStringLiteral(u"xx"), false), 4);
    EXPECT_EQ(folded.Lines(), QStringList({QStringLiteral(u"xxaxx"), QStringLiteral(u"xxxx")}));
    // Replacing by nothing shrinks the text and still ends.
    TStringListMemo gone({QStringLiteral(u"^^N1^")});
    EXPECT_EQ(ReplaceAllInMemo(gone, QStringLiteral(u"^"), QString(), true), 3);
    EXPECT_EQ(gone.Lines(), QStringList({QStringLiteral(u"N1")}));
}

// A selection that already equals the needle is replaced in place. After that, each call searches
// onward from the replacement, so the third call finds nothing past the end and returns false. It
// does not go back to the first "G1".
TEST(SearchAndReplace, ReplaceNextTakesTheSelectedMatchElseTheNextOne) {
    TStringListMemo memo({QStringLiteral(u"G1 G1 G1")});
    memo.Select(0, 3, 2); // the middle match is selected
    ASSERT_TRUE(ReplaceNextInMemo(memo, QStringLiteral(u"G1"), QStringLiteral(u"G0"), true));
    EXPECT_EQ(memo.Line(0), QStringLiteral(u"G1 G0 G1"));
    ASSERT_TRUE(ReplaceNextInMemo(memo, QStringLiteral(u"G1"), QStringLiteral(u"G0"), true));
    EXPECT_EQ(memo.Line(0), QStringLiteral(u"G1 G0 G0"));
    EXPECT_FALSE(ReplaceNextInMemo(memo, QStringLiteral(u"G1"), QStringLiteral(u"G0"), true));
    EXPECT_EQ(memo.Line(0), QStringLiteral(u"G1 G0 G0"));
}

} // namespace
