#include "app/ConversionProgress.h"

#include "app/MainForm.h"
#include "app/ProgressForm.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace zlv {

TConversionProgress::TConversionProgress(TZLV_main_form& form, const QString& name) : form_(form) {
    TProgressForm& p = *form_.ProgressForm;
    p.setWindowTitle(QStringLiteral(u"Обработка..."));
    p.Label1->clear();
    p.Label1->setText(name);
    p.Button1->setEnabled(false);
    p.ProgressBar1->setValue(0);
    const QRect main = form_.geometry();
    p.move(main.left() + main.width() / 2 - p.width() / 2,
           main.top() + main.height() / 2 - p.height() / 2);
    p.show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Paint it now: the conversion holds the thread. (Running the event loop here would also
    // run the status tick in the middle of a conversion.)
    p.repaint();
}

TConversionProgress::~TConversionProgress() {
    TProgressForm& p = *form_.ProgressForm;
    p.Button1->setEnabled(true);
    p.hide();
    QApplication::restoreOverrideCursor();
}

void TConversionProgress::SetPosition(int percent) {
    form_.ProgressForm->ProgressBar1->setValue(percent);
}

} // namespace zlv
