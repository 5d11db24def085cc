#pragma once
// The About box: the program's name and version in a framed, centred line, and an OK button.

#include <QDialog>

class QLabel;

namespace zlv {

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* owner);

    QLabel* Label1;
};

} // namespace zlv
