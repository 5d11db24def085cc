#pragma once
// The window's dialogs for GUI tests: every box, file dialog and modal dialog is answered from
// a script and recorded, so a test asserts exactly what the operator would have seen.

#include "app/Dialogs.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace zlv::test {

struct TShownDialog {
    enum Kind { Ask, Inform, OpenFile, SaveFile, Exec } kind;
    QString caption; // box caption, file dialog title or dialog window title
    QString text;    // box text; file dialogs: the filter
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    TFileDialogRequest request; // file dialogs
};

class TScriptedDialogs : public TDialogs {
public:
    // Answers, taken in order. A dialog shown with no answer left fails the test and is
    // answered with Cancel (or rejected).
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<TFileDialogResult> files;
    std::deque<std::function<int(QDialog&)>> dialogs;

    std::vector<TShownDialog> shown;

    void attach(QWidget* owner) override { owner_ = owner; }

    QMessageBox::StandardButton ask(const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::Icon icon) override {
        shown.push_back({TShownDialog::Ask, caption, text, buttons, icon, {}});
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return QMessageBox::Cancel;
        }
        const auto a = answers.front();
        answers.pop_front();
        EXPECT_TRUE(buttons.testFlag(a)) << "the box has no such button: " << text.toStdString();
        return a;
    }

    void inform(const QString& caption, const QString& text, QMessageBox::Icon icon) override {
        shown.push_back({TShownDialog::Inform, caption, text, QMessageBox::Ok, icon, {}});
    }

    TFileDialogResult openFile(const TFileDialogRequest& request) override {
        return file(TShownDialog::OpenFile, request);
    }
    TFileDialogResult saveFile(const TFileDialogRequest& request) override {
        return file(TShownDialog::SaveFile, request);
    }

    int exec(QDialog& dialog) override {
        shown.push_back({TShownDialog::Exec, dialog.windowTitle(), {}, {}, {}, {}});
        if (dialogs.empty()) {
            ADD_FAILURE() << "unexpected dialog: " << dialog.windowTitle().toStdString();
            return QDialog::Rejected;
        }
        auto run = std::move(dialogs.front());
        dialogs.pop_front();
        return run(dialog);
    }

    QWidget* owner() const { return owner_; }

private:
    TFileDialogResult file(TShownDialog::Kind kind, const TFileDialogRequest& request) {
        shown.push_back({kind, request.title, request.filter, {}, {}, request});
        if (files.empty()) {
            ADD_FAILURE() << "unexpected file dialog: " << request.filter.toStdString();
            return {};
        }
        auto r = files.front();
        files.pop_front();
        return r;
    }

    QWidget* owner_ = nullptr;
};

} // namespace zlv::test
