#pragma once
// The file properties dialog: program number, name and kind (text to be processed or binary
// form taken unchanged) of one new or existing program, with "Для всех" when several files are
// added at once. The caller fills the fields, calls FormShow, runs the dialog and reads them.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zlv {

class TFilePropForm : public QDialog {
    Q_OBJECT
public:
    explicit TFilePropForm(QWidget* owner);

    // Only 16 bits of a program number are stored; the number edit takes 0 … 65535.
    static constexpr int kMaxProgNum = 65535;

    int32_t des_num = 0;
    QString fname;
    bool proc = true; // true: "Текст", false: "Двоичный"
    bool for_all_visible = false;
    bool for_all = false;

    void FormShow();

    QLineEdit* Edit1; // "Номер:"
    QLineEdit* Edit2; // "Название:"
    QGroupBox* RadioGroup1;
    QRadioButton* RadioText;
    QRadioButton* RadioBinary;
    QCheckBox* CheckBox2; // "Для всех"
    QPushButton* Button1; // "ОК"
    QPushButton* Button2; // "Отмена"

private:
    void Edit1Change(const QString& text);
    void Edit2Change(const QString& text);
    void RadioGroup1Click();
    void CheckBox2Click(bool checked);
};

} // namespace zlv
