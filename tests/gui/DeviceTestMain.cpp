// Device GUI tests: the real widgets offscreen, the device workers' hand-overs served by the
// event loop as in the program, and a programmer socket path of this process's own so that no
// test ever reaches a programmer outside it.
#include "platform/Thread.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir socket_dir;
    qputenv("ZLV_USB_SOCKET", socket_dir.filePath(QStringLiteral("usb.sock")).toLocal8Bit());
    QApplication app(argc, argv);
    zlv::HookSynchronizeToEventLoop();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
