#include "app/LostDisplay.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace kestrove {
namespace {

std::atomic<bool> armed{false};
std::function<void()>* saving = nullptr; // set while armed

extern "C" void onExit() {
    if (armed.load()) LostDisplay::end();
}

} // namespace

LostDisplay::LostDisplay(std::function<void()> save) {
    static std::once_flag installed;
    std::call_once(installed, [] { std::atexit(onExit); });
    saving = new std::function<void()>(std::move(save));
    armed.store(true);
}

LostDisplay::~LostDisplay() {
    armed.store(false);
    delete saving;
    saving = nullptr;
}

void LostDisplay::end() {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        for (;;) ::pause(); // another thread is ending the process
    }
    static const char text[] = "kestrove: The display went away; Kestrove ends.\n";
    [[maybe_unused]] ssize_t n = ::write(2, text, sizeof text - 1);
    if (saving && *saving) {
        try {
            (*saving)();
        } catch (...) {
        }
    }
    ::_exit(1);
}

} // namespace kestrove
