#pragma once
// One QApplication for the whole test program, on the offscreen platform: Qt Quick's animation timers are
// per thread and outlive an application, so windows with QML must not see a second one.
#include <QApplication>

namespace kestrove::testing {

inline QApplication& applicationOnce() {
    static int argc = 1;
    static char name[] = "kestrove";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace kestrove::testing
