#pragma once
// The updater's window on a programmer of its own: a fresh socket path the driver library finds
// through ZLV_USB_SOCKET, the window's messages recorded, and the programmer's state read back
// through the driver the way any client would.

#include "support/UsbTestSupport.h"
#include "updater/mainUnit.h"
#include "usb_dll/UsbWire.h"
#include "usb_dll/usb_dll.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace zlv::test {

// Long enough for a few of the window's 500 ms ticks on a loaded machine.
constexpr int kWaitMs = 8000;

struct TShownMessage {
    QString caption, text;
};

// What the programmer says about itself when asked directly.
struct TProgrammerState {
    bool answers = false;
    uint32_t full_version = 0;
    bool config_read = false; // the firmware runs: the configuration byte can be read
    uint8_t version = 0;
};

inline TProgrammerState readProgrammer() {
    using namespace usbdll;
    TProgrammerState s;
    if (!InitUSB()) return s;
    s.answers = true;
    const auto cmd = ComandBytes(TComand{comFullVersion, 0, 0, {}});
    uint32_t done = 0;
    std::array<uint8_t, kComandReplySize> reply{};
    if (WriteUSBComand(cmd.data(), kComandSize, done) &&
        ReadUSBData(reply.data(), kComandReplySize, done) && done == kComandReplySize)
        s.full_version = uint32_t(reply[0]) | uint32_t(reply[1]) << 8 | uint32_t(reply[2]) << 16 |
                         uint32_t(reply[3]) << 24;
    uint8_t status = 0;
    bool present = false;
    s.config_read = Read_SMP_config_byte(status, s.version, present);
    CloseUSB_WoFlash(); // never commits anything: nothing is being received
    return s;
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The positions the progress bar must pass through for an image: the end of each record.
inline std::vector<int> recordEnds(const QByteArray& image) {
    std::vector<int> ends;
    const auto* b = reinterpret_cast<const uint8_t*>(image.constData());
    qsizetype pos = 0;
    while (pos + 2 <= image.size()) {
        pos += (qsizetype(b[pos]) << 8 | b[pos + 1]) + 2;
        ends.push_back(int(pos));
    }
    return ends;
}

class UpdaterWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        socket = dir.filePath(QStringLiteral("usb.sock"));
        qputenv(usbwire::kSocketEnv, socket.toLocal8Bit());
    }

    // The window as the program creates it, with its messages and progress recorded.
    void openWindow() {
        form = std::make_unique<TForm1>();
        form->ShowMessage = [this](const QString& caption, const QString& text) {
            messages.push_back({caption, text});
        };
        QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged,
                         [this](int v) { progress.push_back(v); });
        QObject::connect(form->Timer1, &QTimer::timeout, [this] { ++ticks; });
        form->show();
    }

    bool waitTicks(int n) {
        const int until = ticks + n;
        return pumpUntil([&] { return ticks >= until; }, kWaitMs);
    }
    bool waitLabel(const QString& text) {
        return pumpUntil([&] { return form->Label2->text() == text; }, kWaitMs);
    }
    // "Обновить" once the programmer is seen, then the ticks until the window has closed.
    bool runUpdate() {
        if (!pumpUntil([&] { return form->Button1->isEnabled(); }, kWaitMs)) return false;
        form->Button1->click();
        return pumpUntil([&] { return !form->isVisible(); }, kWaitMs);
    }

    QTemporaryDir dir;
    QString socket;
    std::unique_ptr<TForm1> form;
    std::vector<TShownMessage> messages;
    std::vector<int> progress;
    int ticks = 0;
};

} // namespace zlv::test
