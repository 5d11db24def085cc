#pragma once
// The "ОК" / "Отмена" row at the foot of the settings dialogs: OK is the default button; the
// object names are the ones the dialogs' handlers and tests know them by.

#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

namespace zlv {

inline QHBoxLayout* MakeOkCancelRow(QWidget* dialog, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(QStringLiteral(u"ОК"), dialog);
    ok->setObjectName(QStringLiteral(u"Button1"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral(u"Отмена"), dialog);
    cancel->setObjectName(QStringLiteral(u"Button2"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

} // namespace zlv
