#pragma once
// Displays, pointer and input counters as they are set; no events of its own (the handlers are kept, so a
// caller can fire them).
#include <vector>

#include "platform/DesktopInput.h"

namespace kestrove {

class NullInput final : public DesktopInput {
public:
    std::vector<Screen> screens() override { return displays; }
    State state() override { return now; }
    double secondsSinceKeyDown() override { return sinceKey; }
    uint32_t leftDownCount() override { return presses; }
    uint32_t rightDownCount() override { return rightPresses; }
    double doubleClickInterval() override { return 0.5; }
    void watch(Handlers h) override { handlers = std::move(h); }
    void unwatch() override { handlers = {}; }
    void setOwnPanels(const std::vector<uint32_t>& numbers) override { panels = numbers; }

    std::vector<Screen> displays; // primary first
    State now;
    double sinceKey = 10;
    uint32_t presses = 0;
    uint32_t rightPresses = 0;
    Handlers handlers;
    std::vector<uint32_t> panels; // the last own panels told
};

} // namespace kestrove
