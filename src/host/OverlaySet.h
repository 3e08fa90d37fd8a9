#pragma once
// The overlays of the included displays, in the displays' order, and their reconciliation with the display
// list: a pure plan (which overlay is kept, rebuilt around its world, made or closed) and its carrying
// out. Main thread only; owned by the coordinator.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "host/DesktopOverlay.h"
#include "platform/DesktopInput.h"

namespace kestrove {

class WindowProbe;
class WinterScene;

class OverlaySet {
public:
    // A display as the host sees it: its identifier (kept across launches), its probe display and its
    // refresh rate.
    struct Screen {
        std::string id;               // the display identifier of the settings' screen list
        DesktopInput::Screen display; // global frame, y up; `display.id` is the probe's display number
        std::string label;
        int maximumFramesPerSecond = 60;
        friend bool operator==(const Screen&, const Screen&) = default;
    };

    using List = std::vector<std::unique_ptr<DesktopOverlay>>;

    // What the plan needs to know of an overlay that exists.
    struct Current {
        std::string id;
        CGRect geometry;
        bool closed = false;
    };

    // How the overlays follow a new list of included displays.
    struct Plan {
        enum class Fate { make, reuse, rebuild };
        struct Step {
            Fate fate = Fate::make;
            std::size_t screen = 0; // index into the included displays
            std::size_t from = 0;   // reuse, rebuild: index into the current overlays
            friend bool operator==(const Step&, const Step&) = default;
        };
        std::vector<std::size_t> displaced; // current overlays a later one of the same display replaces
        std::vector<Step> steps;            // one per included display, in the displays' order
        std::vector<std::size_t> dropped;   // current overlays of displays no longer included, by id
        friend bool operator==(const Plan&, const Plan&) = default;
    };

    // Kept when the display's frame is unchanged and the overlay is open; rebuilt around its world when the
    // frame changed or it was closed; made for a display without one. Pure.
    static Plan plan(const std::vector<Current>& current, const std::vector<Screen>& included);

    // Makes a display's overlay around `world` (none: a fresh world); may answer none.
    using Maker = std::function<std::unique_ptr<DesktopOverlay>(const Screen&, std::unique_ptr<WinterScene>)>;

    explicit OverlaySet(const WindowProbe& probe) : probe_(probe) {}

    // Carries out the plan for `included`: closes what it drops, makes what it lacks through `make` and
    // hands each new overlay to `wire`. Afterwards one overlay is the showcase. Answers whether the first
    // overlay's display changed (or there was none before or after).
    bool reconcile(const std::vector<Screen>& included, const Maker& make,
                   const std::function<void(DesktopOverlay&)>& wire);

    const List& list() const { return list_; }
    bool empty() const { return list_.empty(); }
    List::const_iterator begin() const { return list_.begin(); }
    List::const_iterator end() const { return list_.end(); }
    DesktopOverlay& front() const { return *list_.front(); }
    // The refresh rate of the first overlay's display; 60 without one.
    int frontRate() const { return list_.empty() ? 60 : frontRate_; }
    // The showcase overlay, else the first; none without overlays.
    DesktopOverlay* showcase() const;

    // The overlay's display shows a full-screen window.
    bool fullScreen(const DesktopOverlay& o) const;
    // Where a user command goes, among the overlays not paused under a full-screen window at `now`: the
    // display showing the popover (`shown`), then the one under the pointer, then the showcase, then the
    // first. None when every overlay is paused.
    DesktopOverlay* actionTarget(const std::optional<std::string>& shown, CGPoint pointer, double now,
                                 bool pauseFullscreen) const;

    // Cancels every cover and hides every panel; the overlays stay.
    void hideAll();
    // Closes every overlay's panels; the overlays stay (closed) until the next reconciliation.
    void closePanels();
    // Cancels every cover, closes every overlay and forgets them.
    void closeAll();

private:
    const WindowProbe& probe_;
    List list_;
    int frontRate_ = 60;
};

} // namespace kestrove
