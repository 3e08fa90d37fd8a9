/*
 * Implements the clock interface over the standard library's system and steady clocks.
 */
#include "platform/Clock.h"

namespace kestrove {
namespace {
class SystemClock final : public Clock {
public:
    Date now() const override { return std::chrono::system_clock::now(); }
    double uptime() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};
} // namespace

Clock& Clock::system() {
    // Built on the first call and shared by later callers, who must not delete it.
    static SystemClock clock;
    return clock;
}

} // namespace kestrove
