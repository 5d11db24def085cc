/*
 * A dialog for editing the device list that NetDevices points to and for searching an address
 * range for devices. StringGrid1 mirrors the list and is rebuilt by fillgrid after every change,
 * while the address and name fields feed add and change. A search runs in search_, stepped once
 * per Timer1 tick, and its finds fill StringGrid2; picking one copies it into the fields. While a
 * search runs, setSearching locks editing and OK; Stop, the end of the range, reject and the
 * destructor all end it.
 */
#include "app/NetSettingsForm.h"

#include "app/Dialogs.h"
#include "app/IpEdit.h"
#include "app/core/NetDeviceList.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zlv {
namespace {

// Each timer tick runs one search step.
constexpr int kSearchTickMs = 500;

// With auto-default off, none of the dialog's buttons is pressed by Enter typed in an edit field.
QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

TIpEdit* ipEdit(QWidget* parent, const char* name, const QString& label, const QString& value) {
    auto* e = new TIpEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setAccessibleName(label);
    e->setAddress(value);
    return e;
}

// Every grid starts with one row, so it is never empty before it is first filled.
QTableWidget* grid(QWidget* parent, const char* name, const QStringList& headers) {
    auto* g = new QTableWidget(1, static_cast<int>(headers.size()), parent);
    g->setObjectName(QLatin1String(name));
    g->setHorizontalHeaderLabels(headers);
    g->verticalHeader()->hide();
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// Every column gets an item, and missing cells become empty, so setRow(g, row, {}) blanks a whole
// row.
void setRow(QTableWidget* g, int row, const QStringList& cells) {
    for (int c = 0; c < g->columnCount(); ++c)
        g->setItem(row, c, new QTableWidgetItem(c < cells.size() ? cells[c] : QString()));
}

} // namespace

TNetSettingsForm::TNetSettingsForm(QWidget* owner, TDialogs& dialogs)
    : QDialog(owner), dialogs_(dialogs) {
    setObjectName(QStringLiteral(u"NetSettingsForm"));
    setWindowTitle(QStringLiteral(u"Настройка сети устройств"));

    auto* listGroup = new QGroupBox(QStringLiteral(u"Обслуживаемые устройства в сети"), this);
    StringGrid1 = grid(listGroup, "StringGrid1",
                       {QStringLiteral(u"№"), QStringLiteral(u"IP-адрес"), QStringLiteral(u"Имя")});
    StringGrid1->setAccessibleName(listGroup->title());
    StringGrid1->setColumnWidth(0, 30);
    StringGrid1->setColumnWidth(1, 110);
    (new QVBoxLayout(listGroup))->addWidget(StringGrid1);

    auto* deviceGroup = new QGroupBox(QStringLiteral(u"Модуль Тальвек"), this);
    JvIPAddress1 = ipEdit(deviceGroup, "JvIPAddress1", QStringLiteral(u"IP-адрес"),
                          QStringLiteral(u"0.0.0.0"));
    Edit1 = new QLineEdit(QStringLiteral(u"Устройство"), deviceGroup);
    Edit1->setObjectName(QStringLiteral(u"Edit1"));
    Edit1->setAccessibleName(QStringLiteral(u"Имя"));
    Button1 = button(deviceGroup, "Button1", QStringLiteral(u"Добавить"));
    Button2 = button(deviceGroup, "Button2", QStringLiteral(u"Удалить"));
    Button3 = button(deviceGroup, "Button3", QStringLiteral(u"Изменить"));
    Button4 = button(deviceGroup, "Button4", QStringLiteral(u"Очистить список"));
    auto* deviceForm = new QFormLayout;
    deviceForm->addRow(QStringLiteral(u"IP-адрес"), JvIPAddress1);
    deviceForm->addRow(QStringLiteral(u"Имя"), Edit1);
    auto* deviceButtons = new QHBoxLayout;
    for (QPushButton* b : {Button1, Button2, Button3, Button4})
        deviceButtons->addWidget(b);
    auto* deviceLayout = new QVBoxLayout(deviceGroup);
    deviceLayout->addLayout(deviceForm);
    deviceLayout->addLayout(deviceButtons);

    auto* searchGroup = new QGroupBox(QStringLiteral(u"Поиск"), this);
    JvIPAddress2 = ipEdit(searchGroup, "JvIPAddress2", QStringLiteral(u"Искать с"),
                          QStringLiteral(u"192.168.0.10"));
    JvIPAddress3 = ipEdit(searchGroup, "JvIPAddress3", QStringLiteral(u"Искать по"),
                          QStringLiteral(u"192.168.0.100"));
    StringGrid2 = grid(searchGroup, "StringGrid2", {QStringLiteral(u"IP-адрес")});
    StringGrid2->horizontalHeader()->hide(); // one column, no fixed row
    StringGrid2->setAccessibleName(QStringLiteral(u"Найденные устройства"));
    Button5 = button(searchGroup, "Button5", QStringLiteral(u"Старт"));
    Button6 = button(searchGroup, "Button6", QStringLiteral(u"Стоп"));
    // Stop is enabled only while a search runs (see setSearching).
    Button6->setEnabled(false);
    ProgressBar1 = new QProgressBar(searchGroup);
    ProgressBar1->setObjectName(QStringLiteral(u"ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral(u"Ход поиска"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);
    auto* searchForm = new QFormLayout;
    searchForm->addRow(QStringLiteral(u"Искать с"), JvIPAddress2);
    searchForm->addRow(QStringLiteral(u"Искать по"), JvIPAddress3);
    auto* searchButtons = new QHBoxLayout;
    searchButtons->addWidget(Button5);
    searchButtons->addWidget(Button6);
    auto* searchLayout = new QVBoxLayout(searchGroup);
    searchLayout->addLayout(searchForm);
    searchLayout->addWidget(StringGrid2);
    searchLayout->addLayout(searchButtons);
    searchLayout->addWidget(ProgressBar1);

    Button7 = button(this, "Button7", QStringLiteral(u"OK"));
    Button8 = button(this, "Button8", QStringLiteral(u"Отмена"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(Button7);
    bottom->addWidget(Button8);

    auto* top = new QHBoxLayout;
    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(listGroup, 1);
    leftColumn->addWidget(deviceGroup);
    // The left column gets twice the extra width that the search group gets.
    top->addLayout(leftColumn, 2);
    top->addWidget(searchGroup, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral(u"Timer1"));
    Timer1->setInterval(kSearchTickMs);

    // Selection changes, not mouse clicks, copy a row into the fields. fillgrid blocks these
    // signals, so rebuilding the grid does not overwrite the fields.
    connect(StringGrid1, &QTableWidget::itemSelectionChanged, this,
            &TNetSettingsForm::StringGrid1Click);
    connect(StringGrid2, &QTableWidget::itemSelectionChanged, this,
            &TNetSettingsForm::StringGrid2Click);
    connect(Button1, &QPushButton::clicked, this, &TNetSettingsForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TNetSettingsForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TNetSettingsForm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TNetSettingsForm::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TNetSettingsForm::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TNetSettingsForm::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TNetSettingsForm::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TNetSettingsForm::Button8Click);
    connect(Timer1, &QTimer::timeout, this, &TNetSettingsForm::Timer1Timer);
}

// The timer stops first, so no later tick steps a search that has been stopped.
TNetSettingsForm::~TNetSettingsForm() {
    Timer1->stop();
    search_.Stop();
}

void TNetSettingsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// StringGrid1Click is also called directly, so the fields show row 0 even when that row was
// already selected and no selection signal arrives.
void TNetSettingsForm::FormShow() {
    fillgrid();
    StringGrid1->selectRow(0);
    StringGrid1Click();
}

// This returns -1 when no row is current.
int TNetSettingsForm::selectedRow() const {
    const int row = StringGrid1->currentRow();
    return row;
}

// An empty or null list still leaves one blank row. Rows are numbered from 1 while list indexes
// start at 0, so three devices show as "1", "2" and "3".
void TNetSettingsForm::fillgrid() {
    const QSignalBlocker quiet(StringGrid1);
    const int n = NetDevices ? static_cast<int>(NetDevices->size()) : 0;
    StringGrid1->clearContents();
    StringGrid1->setRowCount(std::max(n, 1));
    if (n == 0) setRow(StringGrid1, 0, {});
    for (int i = 0; i < n; ++i) {
        const TNetDevice& d = (*NetDevices)[static_cast<size_t>(i)];
        setRow(StringGrid1, i, {QString::number(i + 1), d.ip, d.name});
    }
}

void TNetSettingsForm::fillsearchgrid() {
    const QSignalBlocker quiet(StringGrid2);
    const auto& found = search_.Found();
    StringGrid2->clearContents();
    StringGrid2->setRowCount(std::max<int>(static_cast<int>(found.size()), 1));
    if (found.empty()) setRow(StringGrid2, 0, {});
    for (size_t i = 0; i < found.size(); ++i)
        setRow(StringGrid2, static_cast<int>(i), {QString::fromStdString(found[i])});
}

void TNetSettingsForm::StringGrid1Click() {
    const int row = selectedRow();
    // With no current row the fields are left as they are. A blank row copies empty texts into
    // them.
    if (row < 0) return;
    auto cell = [this, row](int c) {
        const QTableWidgetItem* item = StringGrid1->item(row, c);
        return item ? item->text() : QString();
    };
    JvIPAddress1->setAddress(cell(1));
    Edit1->setText(cell(2));
}

void TNetSettingsForm::StringGrid2Click() {
    const QTableWidgetItem* item = StringGrid2->item(StringGrid2->currentRow(), 0);
    // The blank placeholder row of an empty result is ignored, so it never clears the fields.
    if (!item || item->text().isEmpty()) return;
    JvIPAddress1->setAddress(item->text());
    Edit1->setText(QStringLiteral(u"Устройство"));
}

void TNetSettingsForm::Button1Click() {
    if (!NetDevices) return;
    // When AddNetDevice returns false, the duplicate-address message is shown and the grid is not
    // rebuilt.
    if (!AddNetDevice(*NetDevices, JvIPAddress1->address(), Edit1->text())) {
        dialogs_.inform(QStringLiteral(u"Предупреждение"),
                        QStringLiteral(u"Такой IP-адрес есть в списке."));
        return;
    }
    fillgrid();
}

void TNetSettingsForm::Button2Click() {
    if (!NetDevices || NetDevices->empty()) return;
    // The row may be -1 or out of range, and RemoveNetDevice's answer decides. The grid is rebuilt
    // only when it returns true.
    if (RemoveNetDevice(*NetDevices, selectedRow())) fillgrid();
}

void TNetSettingsForm::Button3Click() {
    if (!NetDevices || NetDevices->empty()) return;
    const int row = selectedRow();
    // The row must be a real list entry, not the blank row or no row.
    if (row < 0 || row >= static_cast<int>(NetDevices->size())) return;
    if (NetAddressTaken(*NetDevices, JvIPAddress1->address(), row)) {
        dialogs_.inform(QStringLiteral(u"Предупреждение"),
                        QStringLiteral(u"Такой IP-адрес есть в списке."));
        return;
    }
    ChangeNetDevice(*NetDevices, row, JvIPAddress1->address(), Edit1->text());
    fillgrid();
    // fillgrid has cleared the selection, so the changed row is selected again.
    StringGrid1->selectRow(row);
}

void TNetSettingsForm::Button4Click() {
    if (!NetDevices) return;
    NetDevices->clear();
    fillgrid();
}

void TNetSettingsForm::Button5Click() {
    const uint32_t start = JvIPAddress2->value();
    const uint32_t end = JvIPAddress3->value();
    // On a refused start, the found grid is still refilled from search_ before the range message
    // is shown, and the controls stay unlocked.
    if (!search_.Start(start, end, search_port)) {
        fillsearchgrid();
        dialogs_.inform(QStringLiteral(u"Предупреждение"),
                        QStringLiteral(u"Неверный диапазон поиска."));
        return;
    }
    fillsearchgrid();
    setSearching(true);
    // The bar's range and starting point come from the search itself, and each tick then moves it
    // to ProgressPosition.
    ProgressBar1->setRange(search_.ProgressMin(), search_.ProgressMax());
    ProgressBar1->setValue(search_.ProgressMin());
    Timer1->start();
}

void TNetSettingsForm::Timer1Timer() {
    // Counts are compared so that StringGrid2 is rebuilt only on ticks that found a new device.
    const size_t before = search_.Found().size();
    const bool more = search_.Step();
    if (search_.Found().size() != before) fillsearchgrid();
    // When Step reports no more work, the same cleanup as the Stop button runs, and the bar is not
    // advanced.
    if (!more) {
        Button6Click();
        return;
    }
    ProgressBar1->setValue(search_.ProgressPosition());
}

void TNetSettingsForm::Button6Click() {
    setSearching(false);
    // The value goes back to the minimum and then reset() clears it, so the bar shows no progress
    // after a search.
    ProgressBar1->setValue(ProgressBar1->minimum());
    ProgressBar1->reset();
    search_.Stop();
    Timer1->stop();
}

// OK is locked during a search, but Cancel is not, so reject can still end the search and close
// the dialog.
void TNetSettingsForm::setSearching(bool on) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{JvIPAddress1, JvIPAddress2, JvIPAddress3, Edit1, Button1,
                                         Button2, Button3, Button4, Button5, Button7})
        w->setEnabled(!on);
    Button6->setEnabled(on);
}

void TNetSettingsForm::Button7Click() {
    accept();
}

void TNetSettingsForm::Button8Click() {
    reject();
}

// QDialog also calls reject for Escape and for closing the window, so each of these stops a
// running search first.
void TNetSettingsForm::reject() {
    // A search still running ends here and frees its link before the dialog goes.
    if (Searching()) Button6Click();
    QDialog::reject();
}

} // namespace zlv
