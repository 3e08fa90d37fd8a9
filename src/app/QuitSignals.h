#pragma once
// SIGTERM, SIGINT, SIGHUP and SIGQUIT as requests on the main loop (through a pipe the handler writes), and a
// watchdog that ends the process when an orderly stop does not finish in time.
#include <functional>

class QSocketNotifier;

namespace kestrove {

class QuitSignals {
public:
    // Installs the handlers; `onSignal` runs on the main loop once per delivered signal.
    explicit QuitSignals(std::function<void()> onSignal);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    bool installed() const { return notifier_ != nullptr; }

    // Ends the process with status 1 unless it has ended within `seconds`. Once is enough.
    static void startWatchdog(double seconds);

private:
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kestrove
