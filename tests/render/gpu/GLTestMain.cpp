// GL tests run on a private Xvfb (started here unless a display is set) with a GUI application.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstring>

#include "render/gpu/HeadlessDisplay.h"

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing |= std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();
    kestrove::HeadlessDisplay display;
    if (!display.ok()) {
        fprintf(stderr, "no display: %s\n", display.error().c_str());
        return 1;
    }
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
