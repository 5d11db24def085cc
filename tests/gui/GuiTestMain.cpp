// GUI tests run the real widgets; QT_QPA_PLATFORM=offscreen (set by the test runner) keeps
// them off any screen.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
