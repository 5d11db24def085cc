#pragma once
// The progress window shown during every module operation: a text line, a progress bar and
// the "Отмена" button that cancels the running operation.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zlv {

class TProgressForm : public QWidget {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* owner);

    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QPushButton* Button1; // "Отмена"

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace zlv
