/*
 * Shows the real Qt dialogs behind TDialogs. Message boxes and questions are application-modal
 * over the attached window. Open and save file dialogs are built from the commands' pipe-separated
 * filter strings. All file dialogs share last_folder_, which each accepted dialog moves to the
 * folder of its first chosen file.
 */
#include "app/Dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>

namespace zlv {

QStringList ToNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are read as description/pattern pairs. An odd trailing part has no patterns and is
    // skipped, and an empty filter gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // The description usually names its patterns already; Qt reads them from there.
        const QString& desc = parts[i];
        const QString& patterns = parts[i + 1];
        // A description with a bracket is kept whole. For example, "Text (*.a)" stays as it is,
        // while "Text" with "*.a" becomes "Text (*.a)".
        out << (desc.contains(QLatin1Char('(')) ? desc
                                                : desc + QStringLiteral(u" (%1)").arg(patterns));
    }
    return out;
}

QMessageBox::StandardButton TQtDialogs::ask(const QString& caption, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, buttons, owner_);
    box.setWindowModality(Qt::ApplicationModal);
    const int rc = box.exec();
    const auto answer = static_cast<QMessageBox::StandardButton>(rc);
    // A result outside the offered buttons, from the box being closed another way, becomes Cancel
    // when Cancel was offered, and No otherwise.
    if (buttons.testFlag(answer)) return answer;
    return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No;
}

void TQtDialogs::inform(const QString& caption, const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner_);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

TFileDialogResult TQtDialogs::runFileDialog(const TFileDialogRequest& request, bool save) {
    QFileDialog dlg(owner_, request.title, last_folder_);
    const QStringList filters = ToNameFilters(request.filter);
    dlg.setNameFilters(filters);
    // An index outside 1 … filters.size() leaves Qt's own choice, the first filter.
    if (request.filter_index >= 1 && request.filter_index <= filters.size())
        dlg.selectNameFilter(filters[request.filter_index - 1]);
    // Linux names are case-sensitive and the filters list lower-case extensions.
    dlg.setDefaultSuffix(request.default_ext.toLower());
    if (save) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // The commands ask their own overwrite question.
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
        if (!request.file_name.isEmpty()) dlg.selectFile(request.file_name);
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(request.multi_select ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    }
    TFileDialogResult result;
    // A cancelled dialog returns accepted false with no files and leaves the remembered folder
    // unchanged.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return result;
    result.accepted = true;
    result.files = dlg.selectedFiles();
    // indexOf gives -1 when the selected filter is not in the list, so the sum is 0, which is
    // raised to 1 below.
    result.filter_index = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
    if (result.filter_index < 1) result.filter_index = 1;
    last_folder_ = QFileInfo(result.files.first()).absolutePath();
    return result;
}

TFileDialogResult TQtDialogs::openFile(const TFileDialogRequest& request) {
    return runFileDialog(request, false);
}

TFileDialogResult TQtDialogs::saveFile(const TFileDialogRequest& request) {
    return runFileDialog(request, true);
}

int TQtDialogs::exec(QDialog& dialog) {
    return dialog.exec();
}

} // namespace zlv
