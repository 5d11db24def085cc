#pragma once
// The editor's find dialog (FindDialog1) and replace dialog (ReplaceDialog1): modeless, always
// searching down, with match case; no whole-word or direction choice.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zlv {

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* owner);

    QString FindText() const;
    void SetFindText(const QString& text);
    bool MatchCase() const;
    void SetMatchCase(bool on);
    bool Down() const { return true; } // no direction choice: always down

    QLineEdit* FindEdit;
    QCheckBox* MatchCaseBox;
    QPushButton* FindButton;
    QPushButton* CancelButton;

signals:
    void Find();
};

class TReplaceDialog : public TFindDialog {
    Q_OBJECT
public:
    explicit TReplaceDialog(QWidget* owner);

    QString ReplaceText() const;
    void SetReplaceText(const QString& text);
    // Which button asked for the replacement.
    bool ReplaceAll() const { return replace_all_; }
    // Replacing is unavailable while the editor shows no program text (the hex view).
    void SetReplaceEnabled(bool on);

    QLineEdit* ReplaceEdit;
    QPushButton* ReplaceButton;
    QPushButton* ReplaceAllButton;

signals:
    void Replace();

private:
    bool replace_all_ = false;
    bool replace_enabled_ = true;
};

} // namespace zlv
