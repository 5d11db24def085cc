#pragma once
// The program text field (Memo1): a plain-text editor with the line numbers in a gutter beside
// the text (operators fix programs by the line a message names) and NC highlighting that can be
// switched off (the hex view shows no program).

#include "app/core/SearchAndReplace.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace zlv {

class TNcHighlighter;

class TProgramEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMinFontSize = 8;
    static constexpr int kMaxFontSize = 48;

    explicit TProgramEditor(QWidget* parent = nullptr);

    // Courier New at size points, or the system's fixed-width face where it is missing.
    static QFont ProgramFont(int size);

    void SetHighlighting(bool on);
    bool Highlighting() const { return highlighter_ != nullptr; }

    // Font size one point up or down within kMinFontSize .. kMaxFontSize.
    void ZoomBy(int step);
    int FontSize() const { return font().pointSize(); }

    // The width the gutter needs for the highest line number.
    int GutterWidth() const;

signals:
    // The operator changed the text (typing, pasting, replacing); reloading it through
    // setPlainText or clear does not count.
    void Edited();
    // The focus left the text field for another control of the window.
    void Exited();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class TLineGutter;
    void PaintGutter(QPaintEvent* event);
    void UpdateGutterWidth();
    void UpdateGutter(const QRect& rect, int dy);

    QWidget* gutter_;
    TNcHighlighter* highlighter_ = nullptr;
    bool contents_changed_ = false;
    bool quiet_ = false;
};

// The search's view of the editor. It works on a cursor of its own and shows it in the editor
// after each step, or, for a batch of replacements, once when it is done (moving the visible
// cursor and scrolling to it after each of thousands of replacements would take seconds).
class TEditorMemo : public TMemo {
public:
    explicit TEditorMemo(QPlainTextEdit& editor, bool batch = false);
    ~TEditorMemo() override;
    TEditorMemo(const TEditorMemo&) = delete;
    TEditorMemo& operator=(const TEditorMemo&) = delete;

    int LineCount() const override;
    QString Line(int index) const override;
    int CaretLine() const override;
    int CaretColumn() const override;
    int SelLength() const override;
    void Select(int line, int column, int length) override;
    void SetCaret(int line, int column) override;
    int SelStartLine() const override;
    int SelStartColumn() const override;
    void ReplaceSelection(const QString& text) override;

private:
    int Position(int line, int column) const;
    void Show();
    QPlainTextEdit& editor_;
    QTextCursor cursor_;
    bool batch_;
    bool moved_ = false;
};

} // namespace zlv
