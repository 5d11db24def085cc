/*
 * Builds the updater's path from a folder and starts it as a detached process with no arguments.
 * TUpdateForm is a fixed-size notice with one OK button. Clicking it runs the injected starter
 * (StartUpdater unless another is passed), reports a failure through TDialogs, and then accepts
 * the dialog.
 */
#include "app/UpdateForm.h"

#include "app/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace zlv {

QString UpdaterProgramName() {
    return QStringLiteral(u"updater");
}

bool StartUpdaterFrom(const QString& folder, QString* error) {
    // absoluteFilePath joins the folder and the name, so the folder "/opt/zlv" gives
    // "/opt/zlv/updater".
    const QString program = QDir(folder).absoluteFilePath(UpdaterProgramName());
    const QFileInfo info(program);
    // An absolute path: QProcess searches nothing, so only this file can run.
    if (info.isFile() && info.isExecutable() && QProcess::startDetached(program, {})) return true;
    // The path in the message uses the platform's separators, because the operator reads it.
    if (error)
        *error = QStringLiteral(u"Не удалось запустить программу обновления %1")
                     .arg(QDir::toNativeSeparators(program));
    return false;
}

bool StartUpdater(QString* error) {
    return StartUpdaterFrom(QCoreApplication::applicationDirPath(), error);
}

// With CustomizeWindowHint only the listed title-bar parts are shown, so the dialog has a title
// and a close button but no minimise or maximise button.
TUpdateForm::TUpdateForm(QWidget* owner, TDialogs& dialogs, TStarter start)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      dialogs_(dialogs), start_(std::move(start)) {
    setObjectName(QStringLiteral(u"UpdateForm"));
    setWindowTitle(QStringLiteral(u"Обновление ПО программатора"));
    Label1 = new QLabel(
        QStringLiteral(u"Необходимо обновление ПО программатора. Для продолжения нажмите \"ОК\". "
                       u"Запустится программа обновления. После обновления запустите программу "
                       u"\"Зелвейн\" заново. Не отключайте программатор от USB во время "
                       u"обновления!"),
        this);
    Label1->setObjectName(QStringLiteral(u"Label1"));
    Label1->setWordWrap(true);
    // A fixed width lets the word-wrapped label work out its own height. Together with
    // SetFixedSize on the layout, this keeps the dialog from being resized.
    Label1->setFixedWidth(320);
    Button1 = new QPushButton(QStringLiteral(u"OK"), this);
    Button1->setObjectName(QStringLiteral(u"Button1"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TUpdateForm::Button1Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TUpdateForm::Button1Click() {
    QString error;
    // The operator must learn the updater did not start: the main window closes right after.
    if (!start_(&error)) dialogs_.inform(QStringLiteral(u"Ошибка"), error, QMessageBox::Warning);
    // The dialog result is Accepted whether or not the updater started, so exec() cannot tell the
    // caller which happened.
    accept();
}

} // namespace zlv
