// Reading and writing projects from the window against the emulated controller: the module
// ends up holding exactly the project, and every refusal and error reaches the operator.

#include "DeviceWindowSupport.h"

#include "app/ProgramEditor.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCursor>

using namespace zlv;
using namespace zlv::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPage = 264; // page size of the emulated modules (status 0x8C)

class TransferWindowTest : public DeviceWindowTest {
protected:
    // The window on the controller's removable module, after one status tick.
    std::unique_ptr<TZLV_main_form> onController() {
        auto w = openDeviceWindow();
        choose(*w, 1);
        tick(*w);
        return w;
    }

    static void addPrograms(TDeviceClass& d, const std::vector<std::pair<QString, QByteArray>>& p) {
        for (const auto& [name, bytes] : p) {
            TDevCatalogEntry e = binaryEntry(name, bytes);
            ASSERT_TRUE(d.AddCatalogEntry(e)) << name.toStdString();
        }
    }

    // Reads the project back into an emptied catalog.
    void readBack(TZLV_main_form& w) {
        w.MemDevice->CatalogClear();
        run(w, w.DeviceRereadAction);
    }

    // What the module's programs are, read back: name and bytes in list order.
    static std::vector<std::pair<QString, QByteArray>> programs(const TDeviceClass& d) {
        std::vector<std::pair<QString, QByteArray>> out;
        for (int i = 0; i < d.CatalogCount(); ++i) {
            const TDevCatalogEntry e = d.Catalog(i);
            out.emplace_back(CatalogEntryName(e), programBytes(e));
        }
        return out;
    }
};

TEST_F(TransferWindowTest, WriteThenReadGivesBackExactlyTheProject) {
    ASSERT_TRUE(startController()) << lan.error().toStdString();
    auto w = onController();
    const std::vector<std::pair<QString, QByteArray>> project = {
        {u"FIRST"_s, randomBytes(3 * kPage + 17, 1)},
        {u"SECOND"_s, randomBytes(1, 2)},
        {u"THIRD"_s, randomBytes(2 * kPage, 3)},
    };
    addPrograms(*w->MemDevice.get(), project);

    script->answers = {QMessageBox::Yes};
    run(*w, w->DeviceBurnAction);
    EXPECT_EQ(takeShown(), QStringList{u"Предупреждение: Записать проект на модуль?"_s});
    EXPECT_EQ(w->ProgressForm->windowTitle(), u"Запись..."_s);
    EXPECT_EQ(w->ProgressForm->Label1->text(), u"3. THIRD"_s); // the last program line shown

    w->project_changed = false;
    readBack(*w);
    EXPECT_TRUE(takeShown().isEmpty());
    EXPECT_EQ(programs(*w->MemDevice.get()), project);
    EXPECT_TRUE(w->project_changed);
    EXPECT_EQ(w->cur_catalog_entry_num, 0);
    EXPECT_EQ(w->ProgressForm->windowTitle(), u"Чтение..."_s);

    // The status bar counts what the module now holds.
    tick(*w);
    EXPECT_NE(panel(*w, 2), u"Всего 0 байт"_s);
}

TEST_F(TransferWindowTest, ReadingAnEmptyModuleLeavesTheProjectUnchanged) {
    ASSERT_TRUE(startController());
    auto w = onController();
    addPrograms(*w->MemDevice.get(), {{u"OLD"_s, QByteArray(5, 'o')}});
    w->project_changed = true;
    run(*w, w->DeviceRereadAction);
    EXPECT_TRUE(takeShown().isEmpty());
    EXPECT_EQ(w->MemDevice->CatalogCount(), 0);
    EXPECT_FALSE(w->project_changed);
}

TEST_F(TransferWindowTest, WithoutModuleEachCommandSaysSo) {
    ASSERT_TRUE(startController({}, /*with_smp=*/false));
    auto w = onController();
    run(*w, w->DeviceRereadAction);
    ASSERT_EQ(script->shown.size(), 1u);
    EXPECT_EQ(script->shown[0].caption, u"Прочитать проект из МП"_s);
    EXPECT_EQ(script->shown[0].text, u"МП не подключен"_s);
    EXPECT_EQ(script->shown[0].icon, QMessageBox::Warning);
    script->shown.clear();

    addPrograms(*w->MemDevice.get(), {{u"P"_s, QByteArray(5, 'p')}});
    script->answers = {QMessageBox::Yes};
    run(*w, w->DeviceBurnAction);
    EXPECT_EQ(takeShown(), (QStringList{u"Предупреждение: Записать проект на модуль?"_s,
                                        u"Записать в МП: МП не подключен"_s}));
}

TEST_F(TransferWindowTest, DecliningTheWriteQuestionWritesNothing) {
    ASSERT_TRUE(startController());
    auto w = onController();
    addPrograms(*w->MemDevice.get(), {{u"P"_s, QByteArray(5, 'p')}});
    script->answers = {QMessageBox::No};
    w->DeviceBurnAction->setEnabled(true);
    w->DeviceBurnAction->trigger();
    EXPECT_FALSE(w->OperationRunning());
    EXPECT_TRUE(w->isEnabled());
    readBack(*w);
    EXPECT_EQ(w->MemDevice->CatalogCount(), 0);
}

TEST_F(TransferWindowTest, ProjectLargerThanTheModuleIsRefusedAndNothingWritten) {
    ASSERT_TRUE(startController());
    auto w = onController();
    // Written first: a small project that must survive the refused write.
    addPrograms(*w->MemDevice.get(), {{u"KEPT"_s, QByteArray(7, 'k')}});
    script->answers = {QMessageBox::Yes};
    run(*w, w->DeviceBurnAction);
    takeShown();

    w->MemDevice->CatalogClear();
    addPrograms(*w->MemDevice.get(), {{u"HUGE"_s, QByteArray(600 * kPage, 'h')}});
    script->answers = {QMessageBox::Yes};
    run(*w, w->DeviceBurnAction);
    ASSERT_EQ(script->shown.size(), 2u);
    EXPECT_EQ(script->shown[1].caption, u"Записать в МП"_s);
    EXPECT_EQ(script->shown[1].text, u"В МП недостаточно места для записи проекта."_s);
    EXPECT_EQ(script->shown[1].icon, QMessageBox::Warning);
    script->shown.clear();

    readBack(*w);
    EXPECT_EQ(programs(*w->MemDevice.get()),
              (std::vector<std::pair<QString, QByteArray>>{{u"KEPT"_s, QByteArray(7, 'k')}}));
}

TEST_F(TransferWindowTest, ControlSumErrorAsksOnAnEarlyProgramAndNotOnTheLast) {
    ASSERT_TRUE(startController());
    auto w = onController();
    addPrograms(*w->MemDevice.get(), {{u"ONE"_s, randomBytes(2 * kPage, 4)},
                                      {u"TWO"_s, randomBytes(2 * kPage, 5)},
                                      {u"THREE"_s, randomBytes(2 * kPage, 6)}});
    script->answers = {QMessageBox::Yes};
    run(*w, w->DeviceBurnAction);
    takeShown();
    ASSERT_TRUE(lan.stop());
    QByteArray image = readFile(smp());
    for (int entry : {0, 2}) { // ONE and the last, THREE
        const int at = w->MemDevice->Catalog(entry).first_page * kPage + 10;
        image[at] = static_cast<char>(image[at] ^ 0x5A);
    }
    ASSERT_TRUE(writeFile(smp(), image));
    ASSERT_TRUE(startController());

    // OK goes on: one question, for ONE only; both damaged entries marked.
    script->answers = {QMessageBox::Ok};
    readBack(*w);
    ASSERT_EQ(script->shown.size(), 1u);
    EXPECT_EQ(script->shown[0].caption, u"Чтение файла"_s);
    EXPECT_EQ(script->shown[0].text, u"Ошибка чтения файла! Продолжить?"_s);
    EXPECT_EQ(script->shown[0].icon, QMessageBox::Warning);
    script->shown.clear();
    ASSERT_EQ(w->MemDevice->CatalogCount(), 3);
    EXPECT_EQ(w->MemDevice->Catalog(0).file_error_code, feCSError);
    EXPECT_EQ(w->MemDevice->Catalog(1).file_error_code, feOK);
    EXPECT_EQ(w->MemDevice->Catalog(2).file_error_code, feCSError);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(w->MemDevice->Catalog(i).file_bin_valid) << i;

    // Cancel stops there: the later programs are not read.
    script->answers = {QMessageBox::Cancel};
    readBack(*w);
    EXPECT_EQ(takeShown(), QStringList{u"Чтение файла: Ошибка чтения файла! Продолжить?"_s});
    ASSERT_EQ(w->MemDevice->CatalogCount(), 3);
    EXPECT_TRUE(w->MemDevice->Catalog(0).file_bin_valid);
    EXPECT_FALSE(w->MemDevice->Catalog(1).file_bin_valid);
    EXPECT_TRUE(w->project_changed);
}

TEST_F(TransferWindowTest, CancelMidReadKeepsWhatWasRead) {
    ASSERT_TRUE(startController());
    auto w = onController();
    std::vector<std::pair<QString, QByteArray>> project;
    for (int i = 0; i < 3; ++i)
        project.push_back({u"P%1"_s.arg(i), randomBytes(20 * kPage, uint32_t(10 + i))});
    addPrograms(*w->MemDevice.get(), project);
    script->answers = {QMessageBox::Yes};
    run(*w, w->DeviceBurnAction);
    takeShown();

    // Replies to data reads come late, so a program takes long enough to be cancelled in.
    ASSERT_TRUE(lan.stop());
    ASSERT_TRUE(startController({u"--lan-delay"_s, u"100"_s, u"--lan-delay-ms"_s, u"20"_s,
                                 u"--lan-fault-cmd"_s, u"0,61"_s}));
    w->MemDevice->CatalogClear();
    w->DeviceRereadAction->setEnabled(true);
    w->DeviceRereadAction->trigger();
    ASSERT_TRUE(w->OperationRunning());
    EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(w->ProgressForm->isVisible());
    ASSERT_TRUE(pumpUntil([&] {
        return w->ProgressForm->Label1->text() == u"2. P1"_s &&
               w->MemDevice->CurrentState() != dwsIDLE;
    }));
    w->ProgressForm->Button1->click();
    ASSERT_TRUE(pumpUntil([&] { return !w->OperationRunning(); }));
    EXPECT_EQ(takeShown(), QStringList{u"Отмена: Текущее действие отменено"_s});
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->ProgressForm->isVisible());
    ASSERT_EQ(w->MemDevice->CatalogCount(), 3);
    const TDevCatalogEntry first = w->MemDevice->Catalog(0);
    EXPECT_TRUE(first.file_bin_valid);
    EXPECT_EQ(programBytes(first), project[0].second);
    EXPECT_FALSE(w->MemDevice->Catalog(2).file_bin_valid);
    EXPECT_EQ(w->cur_catalog_entry_num, 0);
    EXPECT_TRUE(w->Timer1->isActive());
}

} // namespace

TEST_F(TransferWindowTest, ConversionFailureBeforeWritingSelectsTheEntryAndLeavesTheModule) {
    ASSERT_TRUE(startController());
    auto w = onController();
    // The module's earlier project, which the refused write must leave as it is.
    const std::vector<std::pair<QString, QByteArray>> kept = {{u"KEPT"_s, randomBytes(kPage, 9)}};
    addPrograms(*w->MemDevice.get(), kept);
    script->answers = {QMessageBox::Yes};
    run(*w, w->DeviceBurnAction);
    takeShown();

    // A project whose third program cannot be converted (line 3 holds a character 2С42 lacks),
    // behind one that can and before a binary one.
    w->MemDevice->CatalogClear();
    addPrograms(*w->MemDevice.get(), {{u"FIRST"_s, randomBytes(2 * kPage, 10)}});
    for (const TDevCatalogEntry& e :
         {textEntry(u"GOOD"_s, {u"%"_s, u"N1 G90 G17"_s, u"N2 T1 S1200 M03"_s}),
          textEntry(u"BAD"_s, {u"N1"_s, u"N2"_s, u"G1 Ж"_s, u"N4"_s})}) {
        TDevCatalogEntry copy = e;
        ASSERT_TRUE(w->MemDevice->AddCatalogEntry(copy));
    }
    addPrograms(*w->MemDevice.get(), {{u"LAST"_s, randomBytes(kPage, 11)}});
    w->FillCatalogGrid();
    ASSERT_TRUE(w->need_proc);
    w->project_changed = false;

    script->answers = {QMessageBox::Yes};
    run(*w, w->DeviceBurnAction);
    EXPECT_EQ(takeShown(), (QStringList{u"Предупреждение: Записать проект на модуль?"_s,
                                        u"Проверка: Неверный символ"_s}));
    // The failing entry is the current one, its row the selected one, its text in the editor
    // with the offending line selected.
    EXPECT_EQ(w->cur_catalog_entry_num, 2);
    const QList<QTableWidgetSelectionRange> ranges = w->StringGrid1->selectedRanges();
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0].topRow(), 2);
    EXPECT_EQ(ranges[0].bottomRow(), 2);
    EXPECT_EQ(w->Memo1->textCursor().selectedText(), u"G1 Ж"_s);
    // The program converted before it keeps its binary form: the project changed.
    EXPECT_TRUE(w->MemDevice->Catalog(1).file_bin_valid);
    EXPECT_FALSE(w->MemDevice->Catalog(2).file_bin_valid);
    EXPECT_TRUE(w->project_changed);

    readBack(*w);
    EXPECT_EQ(programs(*w->MemDevice.get()), kept) << "the module was not touched";
}
