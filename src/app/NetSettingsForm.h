#pragma once
// The network device dialog: edits the main window's list of networked controllers (no address
// twice) and searches a range of addresses for controllers that answer, one address per tick.

#include "app/core/define.h"
#include "links/lan/NetSearch.h"

#include <QDialog>

#include <vector>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace zlv {

class TDialogs;
class TIpEdit;

class TNetSettingsForm : public QDialog {
    Q_OBJECT
public:
    TNetSettingsForm(QWidget* owner, TDialogs& dialogs);
    ~TNetSettingsForm() override;

    // The window's list; the dialog edits it in place. Set before the dialog is shown.
    std::vector<TNetDevice>* NetDevices = nullptr;
    // The port the search probes (the controllers' port; tests use their own).
    uint16_t search_port = kLanPort;

    QTableWidget* StringGrid1; // the list: "№", "IP-адрес", "Имя"
    TIpEdit* JvIPAddress1;     // "IP-адрес"
    QLineEdit* Edit1;          // "Имя"
    QPushButton* Button1;      // "Добавить"
    QPushButton* Button2;      // "Удалить"
    QPushButton* Button3;      // "Изменить"
    QPushButton* Button4;      // "Очистить список"
    TIpEdit* JvIPAddress2;     // "Искать с"
    TIpEdit* JvIPAddress3;     // "Искать по"
    QTableWidget* StringGrid2; // addresses found
    QPushButton* Button5;      // "Старт"
    QPushButton* Button6;      // "Стоп"
    QProgressBar* ProgressBar1;
    QPushButton* Button7; // "OK"
    QPushButton* Button8; // "Отмена"
    QTimer* Timer1;       // 500 ms search step

    void FormShow();
    void StringGrid1Click();
    void StringGrid2Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Timer1Timer();
    void fillgrid();
    void fillsearchgrid();

    bool Searching() const { return search_.Running(); }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void setSearching(bool on);
    int selectedRow() const; // 0-based list index of the selected row, -1 none

    TDialogs& dialogs_;
    TNetSearch search_;
};

} // namespace zlv
