#pragma once
// Every message box, question, file dialog and modal dialog of the main window goes through
// this one interface. The window owns one: the Qt implementation shows real dialogs, a test
// implementation answers from a script and records what the operator would have seen.

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace zlv {

// A file dialog as the window describes it. filter is in the "Text (*.ext)|*.ext|..." form the
// commands use; filter_index counts from 1.
struct TFileDialogRequest {
    QString title;
    QString filter;
    int filter_index = 1;
    QString default_ext; // without the dot; added to a name typed without extension
    QString file_name;   // preset name (save dialogs)
    bool multi_select = false;
};

struct TFileDialogResult {
    bool accepted = false;
    QStringList files;
    int filter_index = 1; // the filter the operator left selected
};

class TDialogs {
public:
    virtual ~TDialogs() = default;

    // The window the boxes belong to (and are centred on).
    virtual void attach(QWidget* owner) = 0;

    // A question; the answer is one of buttons (Cancel or No when the box is closed otherwise).
    virtual QMessageBox::StandardButton ask(const QString& caption, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::Icon icon = QMessageBox::NoIcon) = 0;
    // A message with a single OK button.
    virtual void inform(const QString& caption, const QString& text,
                        QMessageBox::Icon icon = QMessageBox::NoIcon) = 0;

    virtual TFileDialogResult openFile(const TFileDialogRequest& request) = 0;
    virtual TFileDialogResult saveFile(const TFileDialogRequest& request) = 0;

    // Shows a modal dialog of the window and gives its result (QDialog::Accepted / Rejected).
    virtual int exec(QDialog& dialog) = 0;
};

// The real dialogs, application-modal (the original program's boxes were system-modal).
class TQtDialogs : public TDialogs {
public:
    void attach(QWidget* owner) override { owner_ = owner; }
    QMessageBox::StandardButton ask(const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::Icon icon) override;
    void inform(const QString& caption, const QString& text, QMessageBox::Icon icon) override;
    TFileDialogResult openFile(const TFileDialogRequest& request) override;
    TFileDialogResult saveFile(const TFileDialogRequest& request) override;
    int exec(QDialog& dialog) override;

private:
    TFileDialogResult runFileDialog(const TFileDialogRequest& request, bool save);

    QWidget* owner_ = nullptr;
    QString last_folder_; // the window's file dialogs share one folder, as one dialog would
};

// "Text (*.a)|*.a|Other (*.b)|*.b" as Qt name filters: {"Text (*.a)", "Other (*.b)"}.
QStringList ToNameFilters(const QString& filter);

} // namespace zlv
