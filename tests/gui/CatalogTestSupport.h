#pragma once
// A main window with its programmer's catalog (after the first status tick), program files on
// disk and scripted answers for the file properties and settings dialogs.

#include "GuiTestSupport.h"

#include "app/FilePropForm.h"
#include "app/SettingsForm.h"
#include "device/DeviceCatalog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <functional>

namespace zlv::test {

class CatalogWindowTest : public MainWindowTest {
protected:
    // The window after its first status tick: the USB programmer's object (with no programmer
    // behind the socket) holds the catalog.
    std::unique_ptr<TZLV_main_form> openWithCatalog() {
        qputenv("ZLV_USB_SOCKET", dir.filePath(QStringLiteral("no-programmer.sock")).toUtf8());
        auto w = openWindow();
        w->Timer1Timer();
        EXPECT_NE(w->catalog(), nullptr);
        return w;
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    // Answers the file properties dialog: edit lets the test change the controls, then "ОК"
    // (or "Отмена" when cancel) is clicked.
    static std::function<int(QDialog&)> props(std::function<void(TFilePropForm&)> edit = {},
                                              bool cancel = false) {
        return [edit, cancel](QDialog& d) {
            auto* form = qobject_cast<TFilePropForm*>(&d);
            EXPECT_NE(form, nullptr);
            if (!form) return int(QDialog::Rejected);
            if (edit) edit(*form);
            (cancel ? form->Button2 : form->Button1)->click();
            return form->result();
        };
    }
    static std::function<int(QDialog&)> cancelProps() { return props({}, true); }

    static std::function<int(QDialog&)> settings(std::function<void(TSettingsForm&)> edit = {},
                                                 bool cancel = false) {
        return [edit, cancel](QDialog& d) {
            auto* form = qobject_cast<TSettingsForm*>(&d);
            EXPECT_NE(form, nullptr);
            if (!form) return int(QDialog::Rejected);
            if (edit) edit(*form);
            (cancel ? form->Button2 : form->Button1)->click();
            return form->result();
        };
    }

    // Adds files through the add command, each accepted with its proposed number unless a
    // number is given; is_text picks the kind.
    void addFiles(TZLV_main_form& w, const QStringList& paths, bool is_text = true,
                  int number = -1) {
        script->files.push_back(TFileDialogResult{true, paths, 1});
        for (qsizetype i = 0; i < paths.size(); ++i)
            script->dialogs.push_back(props([is_text, number](TFilePropForm& f) {
                (is_text ? f.RadioText : f.RadioBinary)->setChecked(true);
                if (number >= 0) f.Edit1->setText(QString::number(number));
            }));
        w.AddFileToCatalog->trigger();
    }

    // The cells of a grid row.
    static QStringList row(const TZLV_main_form& w, int r) {
        QStringList cells;
        for (int c = 0; c < w.StringGrid1->columnCount(); ++c) {
            const QTableWidgetItem* item = w.StringGrid1->item(r, c);
            cells << (item ? item->text() : QString());
        }
        return cells;
    }
    // The names column, top to bottom.
    static QStringList names(const TZLV_main_form& w) {
        QStringList out;
        for (int r = 0; r < w.StringGrid1->rowCount(); ++r)
            out << row(w, r).value(2);
        return out;
    }
    static QList<int> progNums(const TZLV_main_form& w) {
        QList<int> out;
        for (int r = 0; r < w.StringGrid1->rowCount(); ++r)
            out << row(w, r).value(1).toInt();
        return out;
    }
    // The user clicks (or selects with the keyboard) rows top … bottom.
    static void select(TZLV_main_form& w, int top, int bottom) {
        w.StringGrid1->setCurrentCell(top, 0);
        w.StringGrid1->setRangeSelected(
            QTableWidgetSelectionRange(0, 0, w.StringGrid1->rowCount() - 1, 6), false);
        w.StringGrid1->setRangeSelected(QTableWidgetSelectionRange(top, 0, bottom, 6), true);
    }
    static std::pair<int, int> selection(const TZLV_main_form& w) {
        int top = -1, bottom = -1;
        w.GridSelection(top, bottom);
        return {top, bottom};
    }

    const TShownDialog* lastShown(TShownDialog::Kind kind) const {
        for (auto it = script->shown.rbegin(); it != script->shown.rend(); ++it)
            if (it->kind == kind) return &*it;
        return nullptr;
    }
};

} // namespace zlv::test
