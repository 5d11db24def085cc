#pragma once
// The project settings dialog "Настройки проекта": processing on or off, the project type, the
// module time-out factor and the converter options. The caller fills the fields, calls FormShow,
// runs the dialog and reads the fields after OK ("ОК" stores the controls into them).

#include "device/DeviceUnit.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QSlider;

namespace zlv {

class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsForm(QWidget* owner);

    bool fix_proc_type = false; // the project type may not be changed
    TDeviceType DeviceType = dtNone;
    bool need_proc = true;
    int32_t timeout_val = 3;
    int32_t processor_type = 0;
    bool merge_cmd = false;
    bool fix_prog_num = true;
    bool del_space = true;
    bool del_empty_string = true;
    bool vz_200 = false;

    void FormShow();
    void CheckBox1Click();
    void Button1Click();

    QSlider* TrackBar1;
    QCheckBox* CheckBox1; // "Обрабатывать файлы"
    QComboBox* ComboBox1; // project type
    QGroupBox* GroupBoxNC31;
    QCheckBox* CheckBoxMerge;
    QGroupBox* GroupBox2C42;
    QCheckBox* CheckBoxFixProgNum;
    QCheckBox* CheckBoxDelSpace;
    QCheckBox* CheckBoxDelEmpty;
    QCheckBox* CheckBoxVZ;
    QPushButton* Button1; // "ОК"
    QPushButton* Button2; // "Отмена"
};

} // namespace zlv
