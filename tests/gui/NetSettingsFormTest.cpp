// The network device dialog: its list rules, what the window does with OK and Cancel, and a
// search over loopback addresses that finds the emulated controller.

#include "DeviceWindowSupport.h"

#include "app/IpEdit.h"
#include "app/NetSettingsForm.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

using namespace zlv;
using namespace zlv::test;
using namespace Qt::StringLiterals;

namespace {

// Joins the three cells of each row with '|', reading a missing item as empty. An empty list shown
// as one blank row therefore reads as "||".
QStringList listRows(const TNetSettingsForm& f) {
    QStringList rows;
    for (int r = 0; r < f.StringGrid1->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << (f.StringGrid1->item(r, c) ? f.StringGrid1->item(r, c)->text() : QString());
        rows << cells.join(u'|');
    }
    return rows;
}

class NetSettingsFormTest : public DeviceWindowTest {};

// Edits made in the dialog reach the window only through OK. Cancel leaves the window's list as it
// was, while OK replaces it and rebuilds the selector.
TEST_F(NetSettingsFormTest, ListRulesAndWhatTheWindowKeeps) {
    auto w = openDeviceWindow();
    w->NetDevices = {{u"10.0.0.1"_s, u"A"_s}};
    // Runs in place of exec. Exec is recorded with the dialog's caption and empty text, which
    // takeShown reports as "caption: ".
    script->dialogs.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TNetSettingsForm&>(d);
        EXPECT_EQ(takeShown(), QStringList{u"Настройка сети устройств: "_s});
        f.show();
        EXPECT_EQ(listRows(f), QStringList{u"1|10.0.0.1|A"_s});
        // Showing selects row 1 and fills the edits from it.
        EXPECT_EQ(f.JvIPAddress1->address(), u"10.0.0.1"_s);
        EXPECT_EQ(f.Edit1->text(), u"A"_s);
        EXPECT_EQ(f.JvIPAddress2->address(), u"192.168.0.10"_s);
        EXPECT_EQ(f.JvIPAddress3->address(), u"192.168.0.100"_s);
        // The stop-search button stays disabled while no search runs.
        EXPECT_FALSE(f.Button6->isEnabled());

        // The same address under another name is refused.
        f.Edit1->setText(u"другое"_s);
        // Adding checks the address only: a known IP under a new name is refused with a warning,
        // and the list stays as it was.
        f.Button1->click();
        EXPECT_EQ(takeShown(), QStringList{u"Предупреждение: Такой IP-адрес есть в списке."_s});
        EXPECT_EQ(listRows(f), QStringList{u"1|10.0.0.1|A"_s});

        f.JvIPAddress1->setAddress(u"10.0.0.2"_s);
        f.Edit1->setText(u"B"_s);
        f.Button1->click();
        EXPECT_EQ(listRows(f), (QStringList{u"1|10.0.0.1|A"_s, u"2|10.0.0.2|B"_s}));

        // Changing row 2 to row 1's address is refused; to its own address (new name) is not.
        f.StringGrid1->selectRow(1);
        f.JvIPAddress1->setAddress(u"10.0.0.1"_s);
        // Changing the selected row is refused when its new address belongs to another row.
        // Keeping the row's own address with a new name is accepted silently.
        f.Button3->click();
        EXPECT_EQ(takeShown(), QStringList{u"Предупреждение: Такой IP-адрес есть в списке."_s});
        f.JvIPAddress1->setAddress(u"10.0.0.2"_s);
        f.Edit1->setText(u"B2"_s);
        f.Button3->click();
        EXPECT_TRUE(takeShown().isEmpty());
        EXPECT_EQ(listRows(f), (QStringList{u"1|10.0.0.1|A"_s, u"2|10.0.0.2|B2"_s}));

        f.StringGrid1->selectRow(0);
        // Deleting the first row renumbers the remaining one as 1.
        f.Button2->click();
        EXPECT_EQ(listRows(f), QStringList{u"1|10.0.0.2|B2"_s});
        f.Button4->click();
        EXPECT_EQ(listRows(f), QStringList{u"||"_s}); // an empty list shows one empty row
        f.Button8->click();                           // Отмена
        // The dialog's own result is returned as the exec result, the way a real exec would return
        // it.
        return f.result();
    });
    w->DeviceNetworkAction->setEnabled(true);
    w->DeviceNetworkAction->trigger();
    // Cancel gives the window its list as it was.
    EXPECT_EQ(w->NetDevices, (std::vector<TNetDevice>{{u"10.0.0.1"_s, u"A"_s}}));
    EXPECT_TRUE(w->Timer1->isActive());

    TDeviceClass* before = w->MemDevice.get();
    script->dialogs.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TNetSettingsForm&>(d);
        f.show();
        f.JvIPAddress1->setAddress(u"10.0.0.9"_s);
        f.Edit1->setText(u"C"_s);
        f.Button1->click();
        f.Button7->click(); // OK
        return f.result();
    });
    w->DeviceNetworkAction->trigger();
    // After OK the list gains device C. The selector is rebuilt to five entries with index 0
    // selected, while CurDeviceNum stays -1 and the device object is not replaced.
    EXPECT_EQ(w->NetDevices,
              (std::vector<TNetDevice>{{u"10.0.0.1"_s, u"A"_s}, {u"10.0.0.9"_s, u"C"_s}}));
    EXPECT_EQ(w->ComboBox1->count(), 5);
    EXPECT_EQ(w->ComboBox1->itemText(3), u"СМП на Тальвек - C"_s);
    EXPECT_EQ(w->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(w->CurDeviceNum, -1);
    EXPECT_EQ(w->MemDevice.get(), before); // the device object stays until an entry is chosen
}

// The dialog is built directly with its own scripted boxes. script is pointed at them so takeShown
// reads their record, and NetDevices points at a local list.
TEST_F(NetSettingsFormTest, SearchOverLoopbackFindsTheController) {
    ASSERT_TRUE(startController()) << lan.error().toStdString();
    std::vector<TNetDevice> list;
    TScriptedDialogs boxes;
    script = &boxes;
    TNetSettingsForm f(nullptr, boxes);
    f.NetDevices = &list;
    f.show();

    // A reversed range is refused.
    f.JvIPAddress2->setAddress(loopbackHost(9));
    // A start address above the end address is refused before any search begins.
    f.JvIPAddress3->setAddress(loopbackHost(5));
    f.Button5->click();
    EXPECT_EQ(takeShown(), QStringList{u"Предупреждение: Неверный диапазон поиска."_s});
    EXPECT_FALSE(f.Searching());

    // The range covers four hosts around the controller. The progress bar runs over the last
    // address part, from kControllerHost - 2 to kControllerHost + 1.
    f.JvIPAddress2->setAddress(loopbackHost(kControllerHost - 2));
    f.JvIPAddress3->setAddress(loopbackHost(kControllerHost + 1));
    f.Button5->click();
    ASSERT_TRUE(f.Searching());
    // During a search every editing and confirming control is disabled, and only the stop button
    // stays active.
    for (QWidget* c : std::initializer_list<QWidget*>{f.JvIPAddress1, f.JvIPAddress2,
                                                      f.JvIPAddress3, f.Edit1, f.Button1, f.Button2,
                                                      f.Button3, f.Button4, f.Button5, f.Button7})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_TRUE(f.Button6->isEnabled());
    EXPECT_EQ(f.ProgressBar1->minimum(), kControllerHost - 2);
    EXPECT_EQ(f.ProgressBar1->maximum(), kControllerHost + 1);
    ASSERT_TRUE(pumpUntil([&] { return !f.Searching(); }));
    EXPECT_TRUE(f.Button5->isEnabled());
    EXPECT_FALSE(f.Button6->isEnabled());
    ASSERT_EQ(f.StringGrid2->rowCount(), 1);
    EXPECT_EQ(f.StringGrid2->item(0, 0)->text(), controllerIp());

    // A found address goes to the edits; only "Добавить" lists it.
    f.StringGrid2->selectRow(0);
    EXPECT_EQ(f.JvIPAddress1->address(), controllerIp());
    EXPECT_EQ(f.Edit1->text(), u"Устройство"_s);
    // Selecting a search result only fills the edits. The list stays empty until the add button is
    // clicked.
    EXPECT_TRUE(list.empty());
    f.Button1->click();
    EXPECT_EQ(list, (std::vector<TNetDevice>{{controllerIp(), u"Устройство"_s}}));
}

// The dialog's Cancel button stays enabled during a search. Clicking it stops the search and its
// timer and rejects the dialog.
TEST_F(NetSettingsFormTest, CancelDuringSearchStopsIt) {
    std::vector<TNetDevice> list;
    TScriptedDialogs boxes;
    script = &boxes;
    TNetSettingsForm f(nullptr, boxes);
    f.NetDevices = &list;
    f.show();
    f.JvIPAddress2->setAddress(loopbackHost(30));
    f.JvIPAddress3->setAddress(loopbackHost(200));
    f.Button5->click();
    ASSERT_TRUE(f.Searching());
    EXPECT_TRUE(f.Button8->isEnabled());
    f.Button8->click();
    EXPECT_FALSE(f.Searching());
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_EQ(f.result(), int(QDialog::Rejected));
}

TEST(IpEdit, ReadsAndWritesDottedAddresses) {
    TIpEdit e;
    EXPECT_EQ(e.address(), u"0.0.0.0"_s);
    struct Case {
        QString typed;
        QString address;
        uint32_t value;
    };
    const Case cases[] = {
        {u"192.168.0.10"_s, u"192.168.0.10"_s, 0xC0A8000Au},
        {u"010.0.0.1"_s, u"10.0.0.1"_s, 0x0A000001u},
        {u"255.255.255.255"_s, u"255.255.255.255"_s, 0xFFFFFFFFu},
        {u"10.1"_s, u"10.1.0.0"_s, 0x0A010000u},    // parts left out read as 0
        {u"10..3.4"_s, u"10.0.3.4"_s, 0x0A000304u}, // an empty part too
        {u"300.1.1.1"_s, u"255.1.1.1"_s, 0xFF010101u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        e.setText(c.typed);
        EXPECT_EQ(e.address(), c.address);
        EXPECT_EQ(e.value(), c.value);
    }
    e.setValue(0x7F000001u);
    EXPECT_EQ(e.text(), u"127.0.0.1"_s);
    // The edit takes digits and dots only.
    int pos = 0;
    QString bad = u"1.2.3.x"_s;
    // A letter in any part makes the validator reject the whole text.
    EXPECT_EQ(e.validator()->validate(bad, pos), QValidator::Invalid);
}

} // namespace
