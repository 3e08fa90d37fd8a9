#pragma once
// Runs the Qt event loop until a condition holds or the time runs out.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace kestrove::testing {

inline bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs the Qt event loop for `ms` milliseconds.
inline void spinFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace kestrove::testing
