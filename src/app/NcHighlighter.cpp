/*
 * Colours NC program text one line at a time. Classify walks a line once and tags every character
 * with a Kind. highlightBlock then applies one format per run of equal kinds, taken from formats_
 * by the enum's value. Plain characters get no format, so they keep the editor's own look.
 */
#include "app/NcHighlighter.h"

namespace zlv {
namespace {

// Only ASCII letters are accepted, so any other letter never starts an address.
bool isLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
// Digits, a point and either sign make up a value. In "X-12.5", X is the address and "-12.5" is
// its value.
bool isValueChar(QChar c) {
    return c.isDigit() || c == u'.' || c == u'-' || c == u'+';
}

} // namespace

// formats_ is indexed by Kind's numeric value. The Plain entry stays default and is never applied.
TNcHighlighter::TNcHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    formats_[int(Kind::FrameNumber)].setForeground(QColor(0x80, 0x80, 0x80));
    formats_[int(Kind::FrameNumber)].setFontWeight(QFont::Bold);
    formats_[int(Kind::Address)].setForeground(QColor(0x00, 0x00, 0xA0));
    formats_[int(Kind::Address)].setFontWeight(QFont::Bold);
    formats_[int(Kind::Value)].setForeground(QColor(0x00, 0x60, 0x00));
    formats_[int(Kind::Comment)].setForeground(QColor(0x90, 0x50, 0x00));
    formats_[int(Kind::Comment)].setFontItalic(true);
    formats_[int(Kind::ProgramMark)].setForeground(QColor(0xB0, 0x00, 0x00));
    formats_[int(Kind::ProgramMark)].setFontWeight(QFont::Bold);
}

// The result always has exactly one entry per character of the line, and every entry starts as
// Plain.
std::vector<TNcHighlighter::Kind> TNcHighlighter::Classify(const QString& line) {
    const qsizetype n = line.size();
    std::vector<Kind> kinds(static_cast<size_t>(n), Kind::Plain);
    qsizetype i = 0;
    // Only spaces are skipped, so a frame number may be indented with spaces but not with tabs.
    while (i < n && line[i] == u' ')
        ++i;
    // A frame number: "N" and its digits at the start of the line.
    if (i < n && (line[i] == u'N' || line[i] == u'n') && i + 1 < n && line[i + 1].isDigit()) {
        kinds[i++] = Kind::FrameNumber;
        while (i < n && line[i].isDigit())
            kinds[i++] = Kind::FrameNumber;
    }
    while (i < n) {
        const QChar c = line[i];
        // An unclosed "(" colours the rest of the line as a comment.
        if (c == u'(') { // a comment runs to its ")" or the end of the line
            while (i < n && line[i] != u')')
                kinds[i++] = Kind::Comment;
            if (i < n) kinds[i++] = Kind::Comment;
        } else if (c == u';') {
            while (i < n)
                kinds[i++] = Kind::Comment;
        } else if (c == u'%' || c == u'^') {
            kinds[i++] = Kind::ProgramMark;
        } else if (isLetter(c) && i + 1 < n && isValueChar(line[i + 1])) {
            kinds[i++] = Kind::Address;
            while (i < n && isValueChar(line[i]))
                kinds[i++] = Kind::Value;
        } else {
            // Any other character, a space included, stays Plain and the scan moves on by one.
            ++i;
        }
    }
    return kinds;
}

void TNcHighlighter::highlightBlock(const QString& text) {
    const std::vector<Kind> kinds = Classify(text);
    const int n = static_cast<int>(kinds.size());
    // Runs are found by comparing with the run's first kind. For example, Plain, Address, Value,
    // Value gives setFormat(1,1,Address) and then setFormat(2,2,Value).
    for (int start = 0; start < n;) {
        int end = start + 1;
        while (end < n && kinds[end] == kinds[start])
            ++end;
        if (kinds[start] != Kind::Plain) setFormat(start, end - start, formats_[int(kinds[start])]);
        start = end;
    }
}

} // namespace zlv
