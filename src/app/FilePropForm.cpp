/*
 * Builds the file properties dialog and keeps its public fields in step with its controls.
 * FormShow copies des_num, fname and proc into the edits and radio buttons, and each control's
 * change handler writes its value back, so the caller reads the fields once the dialog closes.
 * Text in the number edit that is not 0 … kMaxProgNum turns red and leaves des_num at its last
 * valid value.
 */
#include "app/FilePropForm.h"
#include "app/DialogButtons.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zlv {

TFilePropForm::TFilePropForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral(u"FilePropForm"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral(u"Edit1"));
    Edit1->setAlignment(Qt::AlignRight);
    Edit1->setAccessibleName(QStringLiteral(u"Номер:"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral(u"Edit2"));
    Edit2->setAccessibleName(QStringLiteral(u"Название:"));
    auto* number_label = new QLabel(QStringLiteral(u"Номер:"), this);
    number_label->setBuddy(Edit1);
    auto* name_label = new QLabel(QStringLiteral(u"Название:"), this);
    name_label->setBuddy(Edit2);
    auto* fields = new QFormLayout;
    fields->addRow(number_label, Edit1);
    fields->addRow(name_label, Edit2);

    RadioGroup1 = new QGroupBox(QStringLiteral(u"Тип файла"), this);
    RadioGroup1->setObjectName(QStringLiteral(u"RadioGroup1"));
    RadioText = new QRadioButton(QStringLiteral(u"Текст"), RadioGroup1);
    RadioText->setObjectName(QStringLiteral(u"RadioText"));
    RadioBinary = new QRadioButton(QStringLiteral(u"Двоичный"), RadioGroup1);
    RadioBinary->setObjectName(QStringLiteral(u"RadioBinary"));
    auto* kinds = new QHBoxLayout(RadioGroup1);
    kinds->addWidget(RadioText);
    kinds->addWidget(RadioBinary);

    CheckBox2 = new QCheckBox(QStringLiteral(u"Для всех"), this);
    CheckBox2->setObjectName(QStringLiteral(u"CheckBox2"));

    QHBoxLayout* buttons = MakeOkCancelRow(this, Button1, Button2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(RadioGroup1);
    layout->addWidget(CheckBox2);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Edit1, &QLineEdit::textChanged, this, &TFilePropForm::Edit1Change);
    connect(Edit2, &QLineEdit::textChanged, this, &TFilePropForm::Edit2Change);
    // Only RadioText's toggled signal is connected. In an exclusive pair, choosing either button
    // changes RadioText's state, so this one handler sees both choices.
    connect(RadioText, &QRadioButton::toggled, this, &TFilePropForm::RadioGroup1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TFilePropForm::CheckBox2Click);
    // Esc rejects a QDialog already; "Отмена" does the same.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFilePropForm::FormShow() {
    // Loading the controls runs their change handlers, which store the same values back.
    Edit1->setText(QString::number(des_num));
    Edit2->setText(fname);
    (proc ? RadioText : RadioBinary)->setChecked(true);
    CheckBox2->setVisible(for_all_visible);
    // for_all is also cleared directly, because toggled does not fire when the box was already
    // unchecked, and an earlier run's answer must not carry over.
    CheckBox2->setChecked(false);
    for_all = false;
}

void TFilePropForm::Edit1Change(const QString& text) {
    bool ok = false;
    // For example, " 42 " reads as 42 and is stored, while "70000", "-1" or an empty edit turn the
    // text red and leave des_num unchanged.
    const int value = text.trimmed().toInt(&ok);
    QPalette palette = Edit1->palette();
    if (ok && value >= 0 && value <= kMaxProgNum) {
        des_num = value;
        // Valid text goes back to the dialog's own text colour, undoing an earlier red.
        palette.setColor(QPalette::Text, this->palette().color(QPalette::Text));
    } else {
        palette.setColor(QPalette::Text, Qt::red);
    }
    Edit1->setPalette(palette);
}

void TFilePropForm::Edit2Change(const QString& text) {
    fname = text;
}

void TFilePropForm::RadioGroup1Click() {
    proc = RadioText->isChecked();
}

void TFilePropForm::CheckBox2Click(bool checked) {
    for_all = checked;
}

} // namespace zlv
