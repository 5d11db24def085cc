/*
 * Builds the "Настройки проекта" dialog and copies its fields into the controls on FormShow and
 * back on OK. The project-type box is enabled only while processing is ticked and the type is not
 * fixed. Cancel rejects without touching any field, so the caller keeps its old values.
 */
#include "app/SettingsForm.h"
#include "app/DialogButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace zlv {
namespace {

// Gives each box an object name so it can be found by name.
QCheckBox* makeBox(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

TSettingsForm::TSettingsForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral(u"SettingsForm"));
    setWindowTitle(QStringLiteral(u"Настройки проекта"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    const QString timeout_caption =
        QStringLiteral(u"Таймаут на операции обращения к модулям памяти");
    auto* timeout_label = new QLabel(timeout_caption, this);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral(u"TrackBar1"));
    // Five steps of one, each with a tick; the label pair under it marks the ends.
    TrackBar1->setRange(1, 5);
    TrackBar1->setSingleStep(1);
    TrackBar1->setPageStep(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTickInterval(1);
    TrackBar1->setAccessibleName(timeout_caption);
    timeout_label->setBuddy(TrackBar1);
    // The stretched empty middle column pushes the end labels to the slider's left and right
    // edges.
    auto* ends = new QGridLayout;
    ends->addWidget(new QLabel(QStringLiteral(u"min"), this), 0, 0, Qt::AlignLeft);
    ends->addWidget(new QLabel(QStringLiteral(u" (Быстрые ПК)"), this), 1, 0, Qt::AlignLeft);
    ends->addWidget(new QLabel(QStringLiteral(u"max"), this), 0, 2, Qt::AlignRight);
    ends->addWidget(new QLabel(QStringLiteral(u" (Медленные ПК)"), this), 1, 2, Qt::AlignRight);
    ends->setColumnStretch(1, 1);

    CheckBox1 = makeBox(this, "CheckBox1", QStringLiteral(u"Обрабатывать файлы"));

    auto* type_label = new QLabel(QStringLiteral(u"Тип проекта"), this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral(u"ComboBox1"));
    // The item order is the processor_type value: index 0 and index 1.
    ComboBox1->addItems({QStringLiteral(u"2С42, 2Р22"), QStringLiteral(u"НЦ-31, МС-2109")});
    ComboBox1->setAccessibleName(QStringLiteral(u"Тип проекта"));
    type_label->setBuddy(ComboBox1);
    auto* type_row = new QHBoxLayout;
    type_row->addWidget(type_label);
    type_row->addWidget(ComboBox1, 1);

    GroupBoxNC31 = new QGroupBox(QStringLiteral(u"НЦ-31,МС-2109"), this);
    GroupBoxNC31->setObjectName(QStringLiteral(u"GroupBoxNC31"));
    CheckBoxMerge =
        makeBox(GroupBoxNC31, "CheckBoxMerge", QStringLiteral(u"Объединять слова в одну команду"));
    (new QVBoxLayout(GroupBoxNC31))->addWidget(CheckBoxMerge);

    GroupBox2C42 = new QGroupBox(QStringLiteral(u"2C42,2P22"), this);
    GroupBox2C42->setObjectName(QStringLiteral(u"GroupBox2C42"));
    CheckBoxFixProgNum =
        makeBox(GroupBox2C42, "CheckBoxFixProgNum",
                QStringLiteral(u"Сохранять номера программ при перемещении по каталогу"));
    CheckBoxDelSpace =
        makeBox(GroupBox2C42, "CheckBoxDelSpace", QStringLiteral(u"Удалять пробелы"));
    CheckBoxDelEmpty =
        makeBox(GroupBox2C42, "CheckBoxDelEmpty", QStringLiteral(u"Удалять пустые строки"));
    CheckBoxVZ = makeBox(GroupBox2C42, "CheckBoxVZ", QStringLiteral(u"ВЗ-20х"));
    auto* c42 = new QVBoxLayout(GroupBox2C42);
    for (QCheckBox* box : {CheckBoxFixProgNum, CheckBoxDelSpace, CheckBoxDelEmpty, CheckBoxVZ})
        c42->addWidget(box);

    QHBoxLayout* buttons = MakeOkCancelRow(this, Button1, Button2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(timeout_label);
    layout->addWidget(TrackBar1);
    layout->addLayout(ends);
    layout->addWidget(CheckBox1);
    layout->addLayout(type_row);
    layout->addWidget(GroupBoxNC31);
    layout->addWidget(GroupBox2C42);
    layout->addLayout(buttons);
    // The dialog takes the size its contents need and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CheckBox1, &QCheckBox::clicked, this, &TSettingsForm::CheckBox1Click);
    connect(Button1, &QPushButton::clicked, this, &TSettingsForm::Button1Click);
    // Rejecting leaves every field as the caller set it.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TSettingsForm::FormShow() {
    CheckBox1->setChecked(need_proc);
    // A stored type outside the list's range selects no item instead of a wrong one.
    ComboBox1->setCurrentIndex(
        processor_type >= 0 && processor_type < ComboBox1->count() ? processor_type : -1);
    // A stored factor outside 1..5 is shown as the nearest end.
    TrackBar1->setValue(std::clamp(timeout_val, 1, 5));
    // Disabled when the type is fixed for the project or when processing is off.
    ComboBox1->setEnabled(!fix_proc_type && CheckBox1->isChecked());
    CheckBoxMerge->setChecked(merge_cmd);
    // Decided when the dialog is shown; ticking the processing box later leaves it alone.
    CheckBoxMerge->setEnabled(CheckBox1->isChecked());
    CheckBoxFixProgNum->setChecked(fix_prog_num);
    CheckBoxDelSpace->setChecked(del_space);
    CheckBoxDelEmpty->setChecked(del_empty_string);
    CheckBoxVZ->setChecked(vz_200);
}

void TSettingsForm::CheckBox1Click() {
    // The same rule as in FormShow, applied again on each click of the processing box.
    ComboBox1->setEnabled(!fix_proc_type && CheckBox1->isChecked());
}

void TSettingsForm::Button1Click() {
    need_proc = CheckBox1->isChecked();
    // An unknown stored type shows no item; it stays as it was unless the operator picks one.
    if (ComboBox1->currentIndex() >= 0) processor_type = ComboBox1->currentIndex();
    // Always 1..5, the slider's range.
    timeout_val = TrackBar1->value();
    merge_cmd = CheckBoxMerge->isChecked();
    fix_prog_num = CheckBoxFixProgNum->isChecked();
    del_space = CheckBoxDelSpace->isChecked();
    del_empty_string = CheckBoxDelEmpty->isChecked();
    vz_200 = CheckBoxVZ->isChecked();
    accept();
}

} // namespace zlv
