// Full erase and full test, the two commands offered for the programmer only, from the window
// against the emulated programmer: the question, the progress window, the outcome the operator
// is told and what the module holds afterwards.

#include "DeviceWindowSupport.h"

#include "support/RandomBytes.h"

using namespace zlv;
using namespace zlv::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kModuleSize = 512 * 264; // the smallest module (status 0x8C): a full test is long

struct FullCommand {
    const char* name;
    QAction* TZLV_main_form::*action;
    QString caption; // the command's, on its question
    QString question;
    QString progress_caption;
    QString outcome_caption;
    QString done;
    QString failed;
    QString failing_request; // the programmer's operation code that, refused, makes it fail
};

const std::vector<FullCommand>& fullCommands() {
    static const std::vector<FullCommand> k = {
        {"full erase", &TZLV_main_form::DeviceClearSMPFullAction, u"Полная очистка МП"_s,
         u"Очистить МП?"_s, u"Полная очистка МП..."_s, u"Очистка МП"_s, u"Очистка МП завершена"_s,
         u"Операция завершена с ошибкой"_s, u"5"_s},
        {"full test", &TZLV_main_form::DeviceTestSMPFullAction, u"Полная проверка МП"_s,
         u"Тестировать МП?"_s, u"Полный тест МП..."_s, u"Тест МП"_s,
         u"Тест МП завершен. Ошибок нет."_s, u"МП не прошел тест!"_s, u"8"_s},
    };
    return k;
}

class ProgrammerMaintenanceTest : public DeviceWindowTest {
protected:
    QString moduleFile() const { return dir.filePath(u"usb.bin"_s); }

    // The programmer with its module holding image (extra: emulator options), and the window on
    // it once a tick has seen the module.
    std::unique_ptr<TZLV_main_form> onProgrammer(const QStringList& extra = {}) {
        if (!startProgrammer(u"0x8C"_s, extra)) {
            ADD_FAILURE() << usb.error().toStdString();
            return nullptr;
        }
        auto w = openDeviceWindow();
        tick(*w);
        EXPECT_EQ(panel(*w, 1), u"СМП-???? "_s);
        EXPECT_TRUE(w->DeviceClearSMPFullAction->isEnabled());
        EXPECT_TRUE(w->DeviceTestSMPFullAction->isEnabled());
        return w;
    }

    // The module's contents as the emulator keeps them (saved when it stops).
    QByteArray moduleAfterStop() {
        EXPECT_TRUE(usb.stop());
        return readFile(moduleFile());
    }
};

TEST_F(ProgrammerMaintenanceTest, FullCommandsAskThenWorkOnTheWholeModule) {
    const QByteArray before = randomBytes(kModuleSize, 41);
    for (const FullCommand& c : fullCommands()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(moduleFile(), before));

        // Declined: the module keeps everything.
        {
            auto w = onProgrammer();
            ASSERT_TRUE(w);
            script->answers = {QMessageBox::Cancel};
            run(*w, (*w).*c.action);
            ASSERT_EQ(script->shown.size(), 1u);
            EXPECT_EQ(script->shown[0].caption, c.caption);
            EXPECT_EQ(script->shown[0].text, c.question);
            script->shown.clear();
        }
        ASSERT_EQ(moduleAfterStop(), before);

        // Agreed: the whole module ends erased (the test erases what it wrote), and the
        // operator is told without an icon.
        auto w = onProgrammer();
        ASSERT_TRUE(w);
        script->answers = {QMessageBox::Ok};
        run(*w, (*w).*c.action);
        EXPECT_EQ(w->ProgressForm->windowTitle(), c.progress_caption);
        EXPECT_EQ(w->ProgressForm->Label1->text(), u"СМП-???? "_s);
        ASSERT_EQ(script->shown.size(), 2u);
        EXPECT_EQ(script->shown[1].caption, c.outcome_caption);
        EXPECT_EQ(script->shown[1].text, c.done);
        EXPECT_EQ(script->shown[1].icon, QMessageBox::NoIcon);
        script->shown.clear();
        w.reset();
        EXPECT_EQ(moduleAfterStop(), QByteArray(kModuleSize, char(0xFF)));
    }
}

TEST_F(ProgrammerMaintenanceTest, FullCommandThatFailsIsReportedAndTheWindowIsIdleAgain) {
    ASSERT_TRUE(writeFile(moduleFile(), randomBytes(kModuleSize, 42)));
    for (const FullCommand& c : fullCommands()) {
        SCOPED_TRACE(c.name);
        auto w =
            onProgrammer({u"--usb-refuse"_s, u"100"_s, u"--usb-fault-op"_s, c.failing_request});
        ASSERT_TRUE(w);
        script->answers = {QMessageBox::Ok};
        run(*w, (*w).*c.action);
        ASSERT_EQ(script->shown.size(), 2u);
        EXPECT_EQ(script->shown[1].caption, c.outcome_caption);
        EXPECT_EQ(script->shown[1].text, c.failed);
        EXPECT_EQ(script->shown[1].icon, QMessageBox::Warning);
        script->shown.clear();

        // The device was released: the next tick sees the programmer as before.
        tick(*w);
        EXPECT_TRUE(panel(*w, 0).startsWith(u"Программатор. "_s)) << panel(*w, 0).toStdString();
        w.reset();
        ASSERT_TRUE(usb.stop());
    }
}

} // namespace
