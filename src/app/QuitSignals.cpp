/*
 * Turns quit signals into a callback on the main loop: the handler writes a byte to a pipe, a
 * socket notifier wakes on it, and the lambda drains it and calls onSignal_. The watchdog runs
 * apart from this, on its own thread, so a stuck main loop cannot hold it up.
 */
#include "app/QuitSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "core/Log.h"

namespace kestrove {
namespace {

int pipeEnds[2] = {-1, -1};

// The signals that ask for the orderly stop: a terminal's hang-up and quit keys included.
constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

extern "C" void onQuitSignal(int) {
    // The handler can interrupt code that is about to read errno, so write() must not change it.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(pipeEnds[1], &byte, 1); // a full pipe already holds a request
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    // The pipe outlives the object and is reused by a later one. Non-blocking ends keep the
    // handler from stalling on a full pipe and let the read loop stop at an empty one. On failure
    // no handler is installed.
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        logLine("Signals cannot reach the main loop: no pipe.");
        return;
    }
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] {
        char buf[64];
        bool any = false;
        while (::read(pipeEnds[0], buf, sizeof buf) > 0) any = true;
        if (any && onSignal_) onSignal_();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, once the pipe and its reader exist.
    for (int signal : quitSignals) ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN; // a late signal during teardown changes nothing
    sigemptyset(&action.sa_mask);
    for (int signal : quitSignals) ::sigaction(signal, &action, nullptr);
    delete notifier_;
}

void QuitSignals::startWatchdog(double seconds) {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return;
    // 2.5 becomes 2500 ms; a negative time counts as zero.
    const auto wait = std::chrono::milliseconds(static_cast<long long>(std::max(0.0, seconds) * 1000));
    std::thread([wait] {
        std::this_thread::sleep_for(wait);
        static const char text[] = "The orderly stop did not finish in time; ending now.\n";
        [[maybe_unused]] ssize_t n = ::write(2, text, sizeof text - 1);
        ::_exit(1);
    }).detach();
}

} // namespace kestrove
