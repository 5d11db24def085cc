/*
 * Builds the About dialog. A framed, centred label, which the caller fills before showing the box,
 * sits above a centred OK button that accepts the dialog.
 */
#include "app/AboutForm.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zlv {

TAboutForm::TAboutForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral(u"AboutForm"));
    setWindowTitle(QStringLiteral(u"О программе"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral(u"Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The minimum size keeps the sunken frame visible while Label1 is still empty, before the
    // caller sets its text.
    Label1->setMinimumSize(240, 60);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral(u"OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral(u"OKButton"));
    ok->setDefault(true);
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(buttons);
    // SetFixedSize locks the dialog to its layout's size hint, so the operator cannot resize it
    // and it grows only with the label's text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace zlv
