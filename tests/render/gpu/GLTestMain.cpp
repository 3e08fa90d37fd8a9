// GL tests run on a private Xvfb (software GL through Mesa) with a GUI application.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstring>

#include "../../support/XSession.h"

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing |= std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();
    kestrove::testing::XSession display;
    if (!display.start("1920x1200x24", false)) {
        fprintf(stderr, "no display: Xvfb cannot run here\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
