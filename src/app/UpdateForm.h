#pragma once
// The dialog that hands a programmer with outdated firmware to the updater program, and the
// start of that program from the main program's own folder.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace zlv {

class TDialogs;

// The updater's file name, beside the main program.
QString UpdaterProgramName();

// Starts the updater found in folder, detached and without arguments; false with the reason when
// it could not be started.
bool StartUpdaterFrom(const QString& folder, QString* error = nullptr);
// The same from the main program's own folder: never the current folder or the search path, so
// the program that runs is the one installed with this one.
bool StartUpdater(QString* error = nullptr);

class TUpdateForm : public QDialog {
    Q_OBJECT
public:
    using TStarter = std::function<bool(QString* error)>;
    TUpdateForm(QWidget* owner, TDialogs& dialogs, TStarter start = TStarter(StartUpdater));

    QLabel* Label1;
    QPushButton* Button1;

    // "OK": starts the updater, tells the operator when it could not, and closes the dialog
    // either way.
    void Button1Click();

private:
    TDialogs& dialogs_;
    TStarter start_;
};

} // namespace zlv
