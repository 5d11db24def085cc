// The updater's window against the emulator program's programmer: what it shows while it polls,
// and the whole update from "Обновить" to the programmer running the new firmware.

#include "UpdaterTestSupport.h"
#include "emulator/UsbProgrammerFace.h"
#include "support/EmulatorProcess.h"

using namespace zlv;
using namespace zlv::test;

namespace {

const QString kNotConnected = QStringLiteral(u"не подключен");
const QString kCaption = QStringLiteral(u"v 2.11.0.0");
const QString kOldCaption = QStringLiteral(u"v 2.3.0.0");

QString firmwareFile(const char* name) {
    return QStringLiteral(ZLV_FIRMWARE_DIR "/") + QString::fromLatin1(name);
}

class UpdaterWindow : public UpdaterWindowTest {
protected:
    bool startProgrammer(const QStringList& extra) {
        return emu.launch(QStringList{QStringLiteral("--usb-socket"), socket} + extra)
            .startsWith(QStringLiteral("usb listening"));
    }
    EmulatorProcess emu;
};

} // namespace

TEST_F(UpdaterWindow, PollsWhetherOrNotAProgrammerIsThere) {
    openWindow();
    EXPECT_EQ(form->Label1->text(), QStringLiteral(u"USB программатор СМП"));
    EXPECT_EQ(form->Label2->text(), kNotConnected);
    EXPECT_EQ(form->Button1->text(), QStringLiteral(u"Обновить"));
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_EQ(form->windowTitle(), kCaption);
    EXPECT_FALSE(form->ProgressBar1->accessibleName().isEmpty());

    ASSERT_TRUE(waitTicks(2));
    EXPECT_EQ(form->Label2->text(), kNotConnected);
    EXPECT_FALSE(form->Button1->isEnabled());

    ASSERT_TRUE(startProgrammer({}));
    ASSERT_TRUE(waitLabel(QStringLiteral(u"v 2.1.5.0")));
    EXPECT_TRUE(form->Button1->isEnabled());

    // Unplugged: shown as not connected, and the polling goes on to find it again.
    emu.kill();
    ASSERT_TRUE(waitLabel(kNotConnected));
    EXPECT_FALSE(form->Button1->isEnabled());
    ASSERT_TRUE(startProgrammer({QStringLiteral("--usb-firmware-version"), QStringLiteral("209")}));
    ASSERT_TRUE(waitLabel(QStringLiteral(u"v 2.0.9.0")));
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_TRUE(messages.empty());
}

TEST_F(UpdaterWindow, ShowsFirmwareOrLoaderVersionAndTheProgrammerKind) {
    struct Case {
        QStringList args;
        QString label;
        QString caption;
    };
    const QString fw = QStringLiteral("--usb-firmware-version");
    const QString old = QStringLiteral("--usb-old-programmer");
    const QString loader = QStringLiteral("--usb-loader");
    for (const Case& c :
         {Case{{fw, QStringLiteral("210")}, QStringLiteral(u"v 2.1.0.0"), kCaption},
          Case{{loader}, QStringLiteral(u"загрузчик v 1.0.0"), kCaption},
          Case{{fw, QStringLiteral("254"), old}, QStringLiteral(u"v 2.5.4.0"), kOldCaption},
          Case{{old, loader}, QStringLiteral(u"загрузчик v 1.0.0"), kOldCaption}}) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        ASSERT_TRUE(startProgrammer(c.args));
        openWindow();
        ASSERT_TRUE(waitLabel(c.label));
        EXPECT_TRUE(form->Button1->isEnabled());
        EXPECT_EQ(form->windowTitle(), c.caption);

        // A programmer in its loader that nobody asked to update is only shown: nothing is sent
        // and the window stays.
        ASSERT_TRUE(waitTicks(3));
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->Label2->text(), c.label);
        EXPECT_TRUE(progress.empty());
        const TProgrammerState s = readProgrammer();
        EXPECT_EQ(s.full_version >> 24 == 0xAB, c.label.startsWith(QStringLiteral(u"загрузчик")));
        form.reset();
        ticks = 0;
    }
}

TEST_F(UpdaterWindow, UpdateFlashesTheImageOfTheProgrammersKindAndCloses) {
    struct Case {
        bool old;
        const char* sent;     // the image the updater must send
        const char* expected; // the image the programmer's loader accepts
        bool flashed;
    };
    for (const Case& c :
         {Case{false, "Update", "Update", true}, Case{true, "Update_OLD", "Update_OLD", true},
          // A loader that wants the other image keeps its old state: proves the
          // programmer really compares what it received.
          Case{false, "Update", "Update_OLD", false}}) {
        SCOPED_TRACE(testing::Message() << "old " << c.old << " expects " << c.expected);
        QStringList args{QStringLiteral("--usb-firmware-version"), QStringLiteral("210"),
                         QStringLiteral("--usb-update-version"),   QStringLiteral("216"),
                         QStringLiteral("--usb-expect-image"),     firmwareFile(c.expected)};
        if (c.old) args << QStringLiteral("--usb-old-programmer");
        ASSERT_TRUE(startProgrammer(args));
        progress.clear();
        messages.clear();
        openWindow();
        ASSERT_TRUE(waitLabel(QStringLiteral(u"v 2.1.0.0")));
        EXPECT_EQ(form->windowTitle(), c.old ? kOldCaption : kCaption);

        ASSERT_TRUE(runUpdate()) << "the window closes after the transfer";
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(form->Timer1->isActive());

        // The bar went through the end of every record, up to the image's size, then back to 0.
        const QByteArray image = readFile(firmwareFile(c.sent));
        ASSERT_FALSE(image.isEmpty());
        std::vector<int> expected = recordEnds(image);
        EXPECT_EQ(expected.back(), image.size());
        expected.push_back(0);
        EXPECT_EQ(progress, expected);
        EXPECT_EQ(form->ProgressBar1->maximum(), image.size());
        EXPECT_EQ(form->ProgressBar1->value(), 0);

        const TProgrammerState s = readProgrammer();
        ASSERT_TRUE(s.answers);
        if (c.flashed) {
            EXPECT_EQ(s.full_version, UsbProgrammerFace::fullVersionOf(216));
            EXPECT_TRUE(s.config_read);
            EXPECT_EQ(s.version, 216);
        } else {
            EXPECT_EQ(s.full_version, UsbProgrammerFace::kLoaderFullVersion);
            EXPECT_FALSE(s.config_read);
        }
        form.reset();
        ASSERT_TRUE(emu.stop());
    }
}

TEST_F(UpdaterWindow, ABlockTakenOnlyInPartEndsTheUpdateWithoutFlashing) {
    // No image check on the programmer's side here: only the updater keeps the partial image
    // from being committed.
    for (bool old : {false, true}) {
        SCOPED_TRACE(testing::Message() << "old " << old);
        QStringList args{QStringLiteral("--usb-firmware-version"), QStringLiteral("210"),
                         QStringLiteral("--usb-update-version"),   QStringLiteral("216"),
                         QStringLiteral("--usb-partial-record"),   QStringLiteral("3")};
        if (old) args << QStringLiteral("--usb-old-programmer");
        ASSERT_TRUE(startProgrammer(args));
        progress.clear();
        messages.clear();
        openWindow();
        ASSERT_TRUE(runUpdate());

        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, QStringLiteral(u"Ошибка"));
        EXPECT_EQ(messages[0].text, QStringLiteral(u"Программатор не принял образ ПО. Обновление "
                                                   u"не выполнено. Запустите программу обновления "
                                                   u"заново."));
        // Two records went, the third failed, nothing more was sent.
        const QByteArray image = readFile(firmwareFile(old ? "Update_OLD" : "Update"));
        const std::vector<int> ends = recordEnds(image);
        EXPECT_EQ(progress, (std::vector<int>{ends[0], ends[1], 0}));

        const TProgrammerState s = readProgrammer();
        ASSERT_TRUE(s.answers);
        EXPECT_EQ(s.full_version, UsbProgrammerFace::kLoaderFullVersion)
            << "a partial image is never flashed";
        form.reset();
        ASSERT_TRUE(emu.stop());
    }
}
