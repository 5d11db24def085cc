/*
 * Builds the modeless find and replace tool windows. TFindDialog lays out a grid with the search
 * field, the match case box and a button column. TReplaceDialog reuses that grid, putting its
 * replacement field in row 1 and inserting its two buttons into the column. Both dialogs emit Find
 * or Replace only when the search text is not empty, and the receiver then reads the texts,
 * MatchCase and ReplaceAll.
 */
#include "app/FindDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zlv {
namespace {

// Ties the label to its field for keyboard focus and gives the field the same accessible name.
QLabel* labelFor(QWidget* field, const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(field);
    field->setAccessibleName(caption);
    return label;
}

QPushButton* button(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // With autoDefault off, a button does not take Enter when it has focus, so Enter goes only to
    // the button made default, FindButton.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TFindDialog::TFindDialog(QWidget* owner) : QDialog(owner, Qt::Tool) {
    setObjectName(QStringLiteral(u"FindDialog1"));
    setWindowTitle(QStringLiteral(u"Найти"));
    setModal(false);
    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName(QStringLiteral(u"FindEdit"));
    MatchCaseBox = new QCheckBox(QStringLiteral(u"С учетом регистра"), this);
    MatchCaseBox->setObjectName(QStringLiteral(u"MatchCaseBox"));
    FindButton = button(QStringLiteral(u"Найти далее"), "FindButton", this);
    FindButton->setDefault(true);
    CancelButton = button(QStringLiteral(u"Отмена"), "CancelButton", this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(labelFor(FindEdit, QStringLiteral(u"Что:"), this), 0, 0);
    grid->addWidget(FindEdit, 0, 1);
    // Row 1 stays free here for the replace dialog's "Чем:" field.
    grid->addWidget(MatchCaseBox, 2, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(FindButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    // The button column spans four rows at column 2, and the replace dialog finds it again through
    // itemAtPosition(0, 2).
    grid->addLayout(buttons, 0, 2, 4, 1);

    connect(FindButton, &QPushButton::clicked, this, [this] {
        if (!FindText().isEmpty()) emit Find();
    });
    // Closing hides the modeless window, and the dialog object and its texts remain for the next
    // time it is shown.
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::close);
    connect(FindEdit, &QLineEdit::textChanged, this,
            [this](const QString& t) { FindButton->setEnabled(!t.isEmpty()); });
    FindButton->setEnabled(false);
}

QString TFindDialog::FindText() const {
    return FindEdit->text();
}
void TFindDialog::SetFindText(const QString& text) {
    FindEdit->setText(text);
}
bool TFindDialog::MatchCase() const {
    return MatchCaseBox->isChecked();
}
void TFindDialog::SetMatchCase(bool on) {
    MatchCaseBox->setChecked(on);
}

TReplaceDialog::TReplaceDialog(QWidget* owner) : TFindDialog(owner) {
    setObjectName(QStringLiteral(u"ReplaceDialog1"));
    setWindowTitle(QStringLiteral(u"Заменить"));
    ReplaceEdit = new QLineEdit(this);
    ReplaceEdit->setObjectName(QStringLiteral(u"ReplaceEdit"));
    ReplaceButton = button(QStringLiteral(u"Заменить"), "ReplaceButton", this);
    ReplaceAllButton = button(QStringLiteral(u"Заменить все"), "ReplaceAllButton", this);

    // The base constructor has already installed a QGridLayout with a QVBoxLayout at (0, 2), so
    // both casts depend on that layout staying as it is.
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->addWidget(labelFor(ReplaceEdit, QStringLiteral(u"Чем:"), this), 1, 0);
    grid->addWidget(ReplaceEdit, 1, 1);
    auto* buttons = static_cast<QVBoxLayout*>(grid->itemAtPosition(0, 2)->layout());
    // Positions 1 and 2 put the replace buttons between "Найти далее" and "Отмена".
    buttons->insertWidget(1, ReplaceButton);
    buttons->insertWidget(2, ReplaceAllButton);

    connect(ReplaceButton, &QPushButton::clicked, this, [this] {
        // replace_all_ is set before emitting, so a slot reading ReplaceAll() sees which button
        // asked.
        replace_all_ = false;
        if (!FindText().isEmpty()) emit Replace();
    });
    connect(ReplaceAllButton, &QPushButton::clicked, this, [this] {
        replace_all_ = true;
        if (!FindText().isEmpty()) emit Replace();
    });
    const auto follow = [this](const QString& t) {
        ReplaceButton->setEnabled(!t.isEmpty() && replace_enabled_);
        ReplaceAllButton->setEnabled(!t.isEmpty() && replace_enabled_);
    };
    connect(FindEdit, &QLineEdit::textChanged, this, follow);
    // Run once so the buttons start disabled for the empty field, as FindButton does.
    follow(FindEdit->text());
}

QString TReplaceDialog::ReplaceText() const {
    return ReplaceEdit->text();
}
void TReplaceDialog::SetReplaceText(const QString& text) {
    ReplaceEdit->setText(text);
}
void TReplaceDialog::SetReplaceEnabled(bool on) {
    replace_enabled_ = on;
    // follow also reads replace_enabled_ on every edit, so after SetReplaceEnabled(false) the
    // buttons stay off whatever is typed.
    ReplaceButton->setEnabled(on && !FindText().isEmpty());
    ReplaceAllButton->setEnabled(on && !FindText().isEmpty());
}

} // namespace zlv
