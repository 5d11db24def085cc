#pragma once
// NC program highlighting: frame numbers, address letters with their values, comments, and the
// program start and end characters ("%", and "^" blanks of the leader and trailer). Each line is
// coloured on its own, so typing recolours only the line typed in; the text never changes.

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <vector>

namespace zlv {

class TNcHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TNcHighlighter(QTextDocument* document);

    enum class Kind { Plain, FrameNumber, Address, Value, Comment, ProgramMark };
    // The kind of each character of one line (window-free rule, tested on its own).
    static std::vector<Kind> Classify(const QString& line);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat formats_[6];
};

} // namespace zlv
