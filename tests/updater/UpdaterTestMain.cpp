// The updater's window runs for real, offscreen (QT_QPA_PLATFORM=offscreen, set by the runner).
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The window closes at the end of an update; the test run goes on.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
