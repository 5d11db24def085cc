/*
 * Builds a small fixed-size window kept above others, with a centred text line, a 0..100 progress
 * bar without text and the cancel button; Escape goes through that button.
 */
#include "app/ProgressForm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zlv {

TProgressForm::TProgressForm(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint) {
    setObjectName(QStringLiteral(u"ProgressForm"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral(u"Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral(u"ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    Button1 = new QPushButton(QStringLiteral(u"Отмена"), this);
    Button1->setObjectName(QStringLiteral(u"Button1"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Button1);
    setFixedSize(217, 83);
}

void TProgressForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // click() emits clicked, so Escape runs the same cancel handlers as the mouse.
        Button1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zlv
