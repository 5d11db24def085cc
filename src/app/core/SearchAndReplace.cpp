/*
 * Finds and replaces text over the lines of a TMemo. Matching without case folds both the needle
 * and each searched line with MCase, which keeps every character in place, so a match's position
 * is the same in the original line. FindInMemo searches from the caret and selects the match; the
 * two replace functions move the caret, call it, then replace the selection. TStringListMemo keeps
 * a selection as start and end (line, column) pairs, and its caret is the end.
 */
#include "app/core/SearchAndReplace.h"

#include <algorithm>

namespace zlv {
namespace {

char16_t smallLetter(char16_t c) {
    // Capitals in A-Z and А-Я sit 32 below their small letters; the letters in the switch do not
    // follow that pattern.
    if ((c >= u'A' && c <= u'Z') || (c >= 0x0410 && c <= 0x042F)) return c + 32;
    switch (c) {
    case 0x0401:
        return 0x0451; // Ё
    case 0x0403:
        return 0x0453; // Ѓ
    case 0x0404:
        return 0x0454; // Є
    case 0x0405:
        return 0x0455; // Ѕ
    case 0x0406:
        return 0x0456; // І
    case 0x0407:
        return 0x0457; // Ї
    case 0x0490:
        return 0x0491; // Ґ
    default:
        return c;
    }
}

// 1-based position of the first occurrence of needle in hay; 0 when none.
int Pos(const QString& needle, QStringView hay) {
    if (needle.isEmpty()) return 0;
    // indexOf gives -1 when there is no match, so the result is 0; otherwise it is the 0-based
    // index plus one.
    return static_cast<int>(hay.indexOf(needle)) + 1;
}

} // namespace

QString MCase(const QString& s) {
    QString r = s;
    char16_t* p = reinterpret_cast<char16_t*>(r.data());
    for (qsizetype i = 0; i < r.size(); ++i)
        p[i] = smallLetter(p[i]);
    return r;
}

QString InvertSt(const QString& s) {
    QString r = s;
    std::reverse(r.begin(), r.end());
    return r;
}

int PosR2L(const QString& sub, const QString& s) {
    // The first match in the reversed strings is the last match in the originals. For sub "ab" and
    // s "xabab", "ba" is found in "babax" at p = 1, giving 5 - 2 - 1 + 2 = 4, the 1-based start of
    // the last "ab".
    const int p = Pos(InvertSt(sub), InvertSt(s));
    if (p == 0) return 0;
    return static_cast<int>(s.size() - sub.size()) - p + 2;
}

bool FindInMemo(TMemo& memo, const QString& text, bool down, bool match_case) {
    if (text.isEmpty()) return false;
    const QString needle = match_case ? text : MCase(text);
    const int x = memo.CaretColumn();
    const int y = memo.CaretLine();
    const auto folded = [match_case](QString part) { return match_case ? part : MCase(part); };
    int found_line = -1, found_p = 0;
    if (down) {
        for (int line = y; line < memo.LineCount(); ++line) {
            const QString whole = memo.Line(line);
            int p;
            if (line == y) {
                p = Pos(needle, folded(whole.mid(x)));
                // The match was found in the part after column x, so adding x turns it into a
                // position in the whole line. A match at p = 1 with x = 3 becomes 4, which is
                // column 3.
                if (p > 0) p += x;
            } else {
                p = Pos(needle, folded(whole));
            }
            if (p > 0) {
                found_line = line;
                found_p = p;
                break;
            }
        }
    } else {
        // Clamps a caret that lies past the last line; with no lines the start is -1 and nothing
        // is searched.
        for (int line = std::min(y, memo.LineCount() - 1); line >= 0; --line) {
            const QString whole = memo.Line(line);
            // On the caret's line, only what lies before the selection.
            const QString part = line == y ? whole.left(std::max(0, x - memo.SelLength())) : whole;
            const int p = PosR2L(needle, folded(part));
            if (p > 0) {
                found_line = line;
                found_p = p;
                break;
            }
        }
    }
    if (found_line < 0) return false;
    // MCase keeps the length, so text.size() is also the length of the match.
    memo.Select(found_line, found_p - 1, static_cast<int>(text.size()));
    return true;
}

int ReplaceAllInMemo(TMemo& memo, const QString& text, const QString& replacement,
                     bool match_case) {
    memo.SetCaret(0, 0);
    int count = 0;
    while (FindInMemo(memo, text, true, match_case)) {
        // The caret ends after the inserted text, so the next search never finds a match inside
        // the replacement.
        memo.ReplaceSelection(replacement);
        ++count;
    }
    return count;
}

bool ReplaceNextInMemo(TMemo& memo, const QString& text, const QString& replacement,
                       bool match_case) {
    // Starting the search at the selection's start finds the selected match again, so it is
    // replaced in place.
    if (memo.SelLength() > 0) memo.SetCaret(memo.SelStartLine(), memo.SelStartColumn());
    if (!FindInMemo(memo, text, true, match_case)) return false;
    memo.ReplaceSelection(replacement);
    return true;
}

int TStringListMemo::SelLength() const {
    if (start_line_ == end_line_) return end_column_ - start_column_;
    // A line break counts as one character. From (0,2) on a line of 5 to (1,3): 5 - 2 + 1 = 4,
    // plus 3 gives 7.
    int n = static_cast<int>(lines_.value(start_line_).size()) - start_column_ + 1;
    for (int l = start_line_ + 1; l < end_line_; ++l)
        n += static_cast<int>(lines_.value(l).size()) + 1;
    return n + end_column_;
}

void TStringListMemo::Select(int line, int column, int length) {
    start_line_ = end_line_ = line;
    start_column_ = column;
    end_column_ = column + length;
}

void TStringListMemo::SetCaret(int line, int column) {
    start_line_ = end_line_ = line;
    start_column_ = end_column_ = column;
}

void TStringListMemo::ReplaceSelection(const QString& text) {
    // Gives an empty memo a line, so that insert has a place to put the joined text.
    if (lines_.isEmpty()) lines_.append(QString());
    const QString head = lines_.value(start_line_).left(start_column_);
    const QString tail = lines_.value(end_line_).mid(end_column_);
    lines_.remove(start_line_, end_line_ - start_line_ + 1);
    lines_.insert(start_line_, head + text + tail);
    SetCaret(start_line_, static_cast<int>(head.size() + text.size()));
}

} // namespace zlv
