#pragma once
// The real main window against the emulator program: a networked controller on a loopback
// address of this test process's own (port 30000, as the window uses it) and the USB programmer
// on a socket path of this process's own, with helpers that tick the status timer and wait for
// operations to end.

#include "GuiTestSupport.h"
#include "support/EmulatorProcess.h"
#include "support/ModuleTestKit.h"

#include "app/ProgressForm.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <unistd.h>

namespace zlv::test {

// Pumps the event loop until pred holds; false when it has not after limit_ms (a safety net
// against hangs, not a measure of speed).
inline bool pumpUntil(const std::function<bool()>& pred, int limit_ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ::usleep(1000);
    }
    return true;
}

// The loopback network 127.N.M.0/24 of this process, so parallel test programs never meet.
inline QString loopbackHost(int last) {
    const int pid = static_cast<int>(::getpid());
    return QStringLiteral("127.%1.%2.%3").arg(100 + pid % 100).arg((pid / 100) % 250 + 1).arg(last);
}

class DeviceWindowTest : public MainWindowTest {
protected:
    static constexpr int kControllerHost = 7;

    QString controllerIp() const { return loopbackHost(kControllerHost); }
    QString smp() const { return dir.filePath(QStringLiteral("smp.bin")); }
    QString wmp() const { return dir.filePath(QStringLiteral("wmp.bin")); }

    // A networked controller with a small removable (СМП) and built-in (ВМП) module (512 pages
    // of 264 bytes each).
    bool startController(const QStringList& extra = {}, bool with_smp = true) {
        QStringList args;
        if (with_smp)
            args << QStringLiteral("--smp-image") << smp() << QStringLiteral("--smp-status")
                 << QStringLiteral("0x8C");
        args << QStringLiteral("--wmp-image") << wmp() << QStringLiteral("--wmp-status")
             << QStringLiteral("0x8C");
        return lan.start(args + extra, controllerIp(), 30000);
    }

    // The programmer with a seated module of the given status byte.
    bool startProgrammer(const QString& status = QStringLiteral("0x9C"),
                         const QStringList& extra = {}) {
        const QString line = usb.launch(QStringList{QStringLiteral("--usb-socket"),
                                                    qEnvironmentVariable("ZLV_USB_SOCKET"),
                                                    QStringLiteral("--usb-module-image"),
                                                    dir.filePath(QStringLiteral("usb.bin")),
                                                    QStringLiteral("--usb-module-status"), status} +
                                        extra);
        return line.startsWith(QStringLiteral("usb listening"));
    }

    // The window with one network device (the controller) in its list, after its first tick;
    // the status timer is then driven by the test.
    std::unique_ptr<TZLV_main_form> openDeviceWindow() {
        auto w = openWindow();
        w->Timer1->stop();
        w->NetDevices = {{controllerIp(), QStringLiteral("Стенд")}};
        w->FillCombo();
        w->Timer1Timer(); // first tick: the programmer entry
        w->Timer1->stop();
        return w;
    }

    // Chooses selector entry index as the operator does.
    void choose(TZLV_main_form& w, int index) {
        w.ComboBox1->setCurrentIndex(index);
        w.ComboBox1Change();
    }

    // One status tick, waiting for a probe that runs off the window's thread to be applied.
    void tick(TZLV_main_form& w) {
        w.Timer1->stop();
        w.Timer1Timer();
        ASSERT_TRUE(pumpUntil([&] { return !w.StatusProbeRunning(); }));
        w.Timer1->stop();
    }

    QString panel(TZLV_main_form& w, int i) const { return w.StatusPanels[size_t(i)]->text(); }

    // Runs a module command and waits until the window is idle again.
    void run(TZLV_main_form& w, QAction* command) {
        command->setEnabled(true);
        command->trigger();
        ASSERT_TRUE(pumpUntil([&] { return !w.OperationRunning(); }));
        EXPECT_TRUE(w.isEnabled());
        EXPECT_FALSE(w.ProgressForm->isVisible());
        EXPECT_TRUE(w.Timer1->isActive());
        w.Timer1->stop();
    }

    // Messages shown since the last call (questions and boxes), as "caption: text".
    QStringList takeShown() {
        QStringList out;
        for (const TShownDialog& d : script->shown)
            out << d.caption + QStringLiteral(": ") + d.text;
        script->shown.clear();
        return out;
    }

    EmulatorProcess lan;
    EmulatorProcess usb;
};

} // namespace zlv::test
