/*
 * Provides the program text field with a line-number gutter and the search's cursor-based view of
 * it. TProgramEditor owns a child gutter widget that it places over its left viewport margin,
 * widens when the line count gains a digit and repaints from the editor's own update requests. It
 * tells operator edits from reloads by setting a flag on each contents change and reading it on
 * the following textChanged, together with the document's undo state. TEditorMemo works on its own
 * copy of the editor's cursor and pushes it back into the editor after every step, or once from
 * its destructor when it runs a batch.
 */
#include "app/ProgramEditor.h"

#include "app/NcHighlighter.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace zlv {

// The strip left of the text that shows each line's number.
class TLineGutter : public QWidget {
public:
    explicit TLineGutter(TProgramEditor* editor) : QWidget(editor), editor_(editor) {
        setObjectName(QStringLiteral(u"Memo1Gutter"));
        setAccessibleName(QStringLiteral(u"Номера строк"));
    }
    QSize sizeHint() const override { return {editor_->GutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { editor_->PaintGutter(event); }

private:
    TProgramEditor* editor_;
};

TProgramEditor::TProgramEditor(QWidget* parent)
    : QPlainTextEdit(parent), gutter_(new TLineGutter(this)) {
    setAccessibleName(QStringLiteral(u"Текст программы"));
    setFont(ProgramFont(kMinFontSize));
    // A new block count can add a digit to the highest line number, which widens the gutter;
    // updateRequest reports each scroll or repaint of the viewport so the gutter can follow it.
    connect(this, &QPlainTextEdit::blockCountChanged, this, &TProgramEditor::UpdateGutterWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &TProgramEditor::UpdateGutter);
    // An edit changes the document's contents; colouring alone does not (a rehighlight reports
    // no contents change). Loading through setPlainText or clear runs with undo switched off.
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        if (!quiet_) contents_changed_ = true;
    });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // The flag is cleared on every textChanged, so a change seen during a reload cannot be
        // counted by a later signal that only comes from colouring.
        const bool edited = contents_changed_ && document()->isUndoRedoEnabled();
        contents_changed_ = false;
        if (edited) emit Edited();
    });
    // The viewport margin must exist before the first paint, or the first lines would be drawn
    // under the gutter.
    UpdateGutterWidth();
    SetHighlighting(true);
}

QFont TProgramEditor::ProgramFont(int size) {
    const QString courier = QStringLiteral(u"Courier New");
    QFont f = QFontDatabase::hasFamily(courier)
                  ? QFont(courier)
                  : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSize(size);
    return f;
}

void TProgramEditor::SetHighlighting(bool on) {
    // Turning it on or off twice does nothing, so no second highlighter is made and a null one is
    // never deleted.
    if (on == Highlighting()) return;
    if (on) {
        highlighter_ = new TNcHighlighter(document());
    } else {
        quiet_ = true; // taking the colours off reports a contents change; it is none
        highlighter_->setDocument(nullptr);
        quiet_ = false;
        delete highlighter_;
        highlighter_ = nullptr;
    }
}

void TProgramEditor::ZoomBy(int step) {
    // For example, 47 with step +3 clamps to 48; at 48 a further +1 gives 48 again and returns
    // without touching the font.
    const int size = std::clamp(FontSize() + step, kMinFontSize, kMaxFontSize);
    if (size == FontSize()) return;
    QFont f = font();
    f.setPointSize(size);
    setFont(f);
    // The digit width depends on the font, so the gutter is measured again.
    UpdateGutterWidth();
}

int TProgramEditor::GutterWidth() const {
    int digits = 1;
    // The loop counts decimal digits: 1234 blocks go 1234, 123, 12, 1, so digits becomes 4 and the
    // width is 6 plus four widths of '9'. An empty document still counts as one line.
    for (int max = std::max(1, blockCount()); max >= 10; max /= 10)
        ++digits;
    return 6 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void TProgramEditor::UpdateGutterWidth() {
    setViewportMargins(GutterWidth(), 0, 0, 0);
    const QRect cr = contentsRect();
    gutter_->setGeometry(QRect(cr.left(), cr.top(), GutterWidth(), cr.height()));
}

void TProgramEditor::UpdateGutter(const QRect& rect, int dy) {
    // A scroll shifts the gutter's pixels by the same dy; any other update repaints only the band
    // of rows the editor repainted.
    if (dy != 0)
        gutter_->scroll(0, dy);
    else
        gutter_->update(0, rect.y(), gutter_->width(), rect.height());
}

void TProgramEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect cr = contentsRect();
    // The gutter is no part of any layout, so it has to be moved by hand to the new contents
    // rectangle.
    gutter_->setGeometry(QRect(cr.left(), cr.top(), GutterWidth(), cr.height()));
}

void TProgramEditor::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // Another window (the find dialog itself) or a pop-up menu taking the focus is no exit.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit Exited();
}

void TProgramEditor::PaintGutter(QPaintEvent* event) {
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.setFont(font());
    QTextBlock block = firstVisibleBlock();
    // Block geometry is in document coordinates; adding contentOffset gives the top in viewport
    // pixels, where the gutter draws.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    // Leaves 3 pixels between the right-aligned numbers and the text.
    const int width = gutter_->width() - 3;
    const int height = fontMetrics().height();
    // Only the visible lines are painted, so a long program costs no more than a short one.
    while (block.isValid() && top <= event->rect().bottom()) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        // Hidden blocks get no number, and blocks that end above the dirty rectangle are stepped
        // over without drawing.
        if (block.isVisible() && bottom >= event->rect().top())
            painter.drawText(0, top, width, height, Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        block = block.next();
        top = bottom;
    }
}

// The cursor is a copy taken now; later moves of the visible cursor do not reach it.
TEditorMemo::TEditorMemo(QPlainTextEdit& editor, bool batch)
    : editor_(editor), cursor_(editor.textCursor()), batch_(batch) {}

TEditorMemo::~TEditorMemo() {
    // A batch shows its cursor only here, and only if a step moved it.
    if (batch_ && moved_) editor_.setTextCursor(cursor_);
}

void TEditorMemo::Show() {
    moved_ = true;
    if (!batch_) editor_.setTextCursor(cursor_);
}

int TEditorMemo::LineCount() const {
    return editor_.document()->blockCount();
}

QString TEditorMemo::Line(int index) const {
    return editor_.document()->findBlockByNumber(index).text();
}

int TEditorMemo::CaretLine() const {
    // The caret is taken as the end of the selection, whichever way it was made.
    return editor_.document()->findBlock(cursor_.selectionEnd()).blockNumber();
}

int TEditorMemo::CaretColumn() const {
    const int end = cursor_.selectionEnd();
    return end - editor_.document()->findBlock(end).position();
}

int TEditorMemo::SelLength() const {
    return cursor_.selectionEnd() - cursor_.selectionStart();
}

int TEditorMemo::SelStartLine() const {
    return editor_.document()->findBlock(cursor_.selectionStart()).blockNumber();
}

int TEditorMemo::SelStartColumn() const {
    const int start = cursor_.selectionStart();
    return start - editor_.document()->findBlock(start).position();
}

int TEditorMemo::Position(int line, int column) const {
    const QTextBlock block = editor_.document()->findBlockByNumber(line);
    // A block's length includes its separator, so the last valid column is length minus 1: for
    // "G01" (length 4) column 10 becomes 3, the end of the line, and a negative column becomes 0.
    return block.position() + std::clamp(column, 0, block.length() - 1);
}

void TEditorMemo::Select(int line, int column, int length) {
    cursor_.setPosition(Position(line, column));
    // The end is clamped on the same line, so a selection never spans into the next line.
    cursor_.setPosition(Position(line, column + length), QTextCursor::KeepAnchor);
    editor_.setFocus();
    Show();
}

void TEditorMemo::SetCaret(int line, int column) {
    cursor_.setPosition(Position(line, column));
    Show();
}

void TEditorMemo::ReplaceSelection(const QString& text) {
    // insertText replaces the selected text and leaves the cursor just after the new text.
    cursor_.insertText(text);
    Show();
}

} // namespace zlv
