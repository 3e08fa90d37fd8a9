#pragma once
// Every seam of the desktop host with nothing behind it: one clock and one main loop driven by hand, the
// system's state as reported, the synthetic desktop's display and windows, panels that only record. Tests,
// the benchmarks, the preview and headless soaks build on it.
#include <memory>

#include "platform/SystemEvents.h"
#include "platform/null/ManualClock.h"
#include "platform/null/ManualScheduler.h"
#include "platform/null/NullInput.h"
#include "platform/null/NullPanelMaker.h"
#include "platform/null/ScriptedWindowSource.h"
#include "platform/null/SyntheticDesktop.h"

namespace kestrove {

struct NullDesktop {
    explicit NullDesktop(CGSize size = {1600, 1000}, int windowCount = 3, Date start = Date{})
        : clock(start), desktop(size, windowCount) {
        input.displays = {desktop.screen()};
        show(0);
    }

    // Lays the synthetic desktop out at `time` and makes the window list show it.
    void show(CGFloat time) {
        desktop.layout(time);
        windows->set(desktop.reading(pointer));
    }

    ManualClock clock;
    ManualScheduler scheduler{&clock};
    SystemEvents system; // states only what the caller reports
    NullInput input;
    std::shared_ptr<ScriptedWindowSource> windows = std::make_shared<ScriptedWindowSource>();
    NullPanelMaker panels;
    SyntheticDesktop desktop;
    CGPoint pointer; // screen points, y up
};

} // namespace kestrove
