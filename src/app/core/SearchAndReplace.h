#pragma once
// Finding and replacing text in the editor, line by line: the search runs over a memo's lines
// from its caret, so repeated searches move on past the previous match. Window-free: the window
// adapts its text field, tests use a list of lines.

#include <QString>
#include <QStringList>

namespace zlv {

// What the search needs of a text field. Lines are counted from 0, columns from 0.
class TMemo {
public:
    virtual ~TMemo() = default;
    virtual int LineCount() const = 0;
    virtual QString Line(int index) const = 0;
    // The caret: the end of the selection.
    virtual int CaretLine() const = 0;
    virtual int CaretColumn() const = 0;
    virtual int SelLength() const = 0;
    // Focuses the field and selects length characters from (line, column).
    virtual void Select(int line, int column, int length) = 0;
    // Puts the caret at (line, column) without a selection.
    virtual void SetCaret(int line, int column) = 0;
    // Where the selection starts (line, column).
    virtual int SelStartLine() const = 0;
    virtual int SelStartColumn() const = 0;
    // Replaces the selection; the caret ends after the inserted text.
    virtual void ReplaceSelection(const QString& text) = 0;
};

// s with the Latin and Cyrillic capitals A-Z, А-Я, Ё, Ѓ, Є, Ѕ, І, Ї and Ґ made small; every
// other character unchanged, so positions stay where they were.
QString MCase(const QString& s);
// s reversed.
QString InvertSt(const QString& s);
// 1-based start of the last occurrence of sub in s; 0 when there is none (or sub is empty).
int PosR2L(const QString& sub, const QString& s);

// Finds text from the caret, down to the end or up to the start, and selects the match.
// False (selection unchanged) when there is none; an empty text is never found.
bool FindInMemo(TMemo& memo, const QString& text, bool down, bool match_case);

// Replaces every match from the start of the text on, each search continuing after the inserted
// replacement; the number of replacements.
int ReplaceAllInMemo(TMemo& memo, const QString& text, const QString& replacement, bool match_case);
// Replaces the selected match in place, or else the next match after the caret; false when
// there was none.
bool ReplaceNextInMemo(TMemo& memo, const QString& text, const QString& replacement,
                       bool match_case);

// A memo over a list of lines (line breaks count one character in a selection's length).
class TStringListMemo : public TMemo {
public:
    explicit TStringListMemo(QStringList lines) : lines_(std::move(lines)) {}
    const QStringList& Lines() const { return lines_; }

    int LineCount() const override { return static_cast<int>(lines_.size()); }
    QString Line(int index) const override { return lines_.value(index); }
    int CaretLine() const override { return end_line_; }
    int CaretColumn() const override { return end_column_; }
    int SelLength() const override;
    void Select(int line, int column, int length) override;
    void SetCaret(int line, int column) override;
    int SelStartLine() const override { return start_line_; }
    int SelStartColumn() const override { return start_column_; }
    void ReplaceSelection(const QString& text) override;

private:
    QStringList lines_;
    int start_line_ = 0, start_column_ = 0, end_line_ = 0, end_column_ = 0;
};

} // namespace zlv
