#pragma once
// Samples the window list into per-display shelves and occluders, follows window moves and drags, and answers
// per-display pointer questions. Every member is used on the main thread; only the read runs on the worker.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/Lifeline.h"
#include "core/Scheduler.h"
#include "core/SerialQueue.h"
#include "host/WindowDrag.h"
#include "host/WindowGeometry.h"
#include "platform/Clock.h"
#include "platform/DesktopInput.h"
#include "platform/WindowSource.h"
#include "world/PointerSample.h"

namespace kestrove {

class WindowProbe {
public:
    using Screen = DesktopInput::Screen;
    using Window = WindowGeometry::Window;
    using Snapshot = WindowGeometry::Snapshot;

    // The pointer memory of one display.
    struct Mouse {
        struct Click {
            double time = 0;
            CGPoint point; // display-local
        };
        double time = 0;
        bool down = false;
        std::optional<uint32_t> glassClicks;
        bool inside = false;
        std::optional<Click> click;
    };

    WindowProbe(Clock& clock, Scheduler& scheduler, std::shared_ptr<WindowSource> source,
                DesktopInput& input);
    ~WindowProbe();
    WindowProbe(const WindowProbe&) = delete;
    WindowProbe& operator=(const WindowProbe&) = delete;

    // Called after a read that changed the geometry; true when the set of windows or a full-screen state
    // changed.
    std::function<void(bool structural)> onChange;

    void start();
    void stop();

    // The window numbers of this program's own panels (overlays, click panels); never part of the list.
    void setOwnPanels(std::vector<uint32_t> numbers);

    std::vector<Shelf> shelves(const Screen& screen) const;
    std::vector<WindowGeometry::Occluder> occluders(const Screen& screen) const;
    // Opaque windows, panels and Docks hide the display's whole visible frame; false without a snapshot.
    bool covered(const Screen& screen) const;
    static uint32_t displayID(const Screen& screen) { return screen.id; }
    std::vector<Screen> screens() const { return input_.screens(); }

    PointerSample pointer(const Screen& screen, bool onGlass);
    // Moves a dragged window with the pointer and lays the displays out again; per frame, at its display
    // time.
    void project(double time);

    // Expires with the probe; holders of a plain pointer test it before use.
    Lifeline::Watch lifetime() const { return life_.watch(); }
    bool active() const { return active_; }
    // A read of the window list is on its way.
    bool sampling() const { return static_cast<bool>(reading_); }
    uint64_t generation() const { return generation_; }
    const std::set<uint32_t>& fullScreens() const { return fullScreens_; }
    const std::map<uint32_t, Snapshot>& snapshots() const { return snapshots_; }
    const std::vector<Window>& sampled() const { return sampled_; }
    const std::optional<WindowDrag>& drag() const { return drag_; }
    double windowMovingUntil() const { return windowMovingUntil_; }
    double switchedUntil() const { return switchedUntil_; }
    double geometryTime() const { return geometryTime_; }
    std::optional<uint64_t> frontWindow() const { return frontWindow_; }
    const std::map<uint32_t, Mouse>& mice() const { return mice_; }
    // The windows whose last position is kept to tell moves.
    std::size_t trackedWindows() const { return positions_.size(); }

    // The windows of a read that can be shown as shelves or occluders, front to back.
    static std::vector<Window> collect(const std::vector<WindowSource::Entry>& entries,
                                       const std::vector<uint32_t>& ownPanels);
    // Whether the first collectable window on `screen` covers it.
    static bool isFullScreen(const std::vector<Window>& windows, const Screen& screen, CGFloat primaryTop);
    // The display's snapshot, without window shelves hidden under its top panel.
    static Snapshot layout(const std::vector<Window>& windows, const Screen& screen, CGFloat primaryTop);

private:
    struct Result {
        std::optional<std::vector<Window>> windows;
        CGPoint pointer;
        double time = 0;
        uint64_t generation = 0;
    };

    void resample();
    void sample();
    void scheduleSample(double delay);
    void merge(Result result);
    void mouseEvent(DesktopInput::MouseEvent event, CGPoint location);
    bool leftDown() const { return (input_.state().buttons & 1) != 0; }
    CGFloat primaryTop(const std::vector<Screen>& screens) const;

    Clock& clock_;
    Scheduler& scheduler_;
    std::shared_ptr<WindowSource> source_;
    DesktopInput& input_;
    Lifeline life_; // posted work and the input's handlers

    bool active_ = false;
    uint64_t generation_ = 0;
    Scheduler::Timer pending_ = 0;
    std::shared_ptr<std::atomic<bool>> reading_; // the read in flight; set to false to drop it before it runs
    bool needsFollowUp_ = false;
    std::set<uint32_t> fullScreens_;
    std::map<uint32_t, Snapshot> snapshots_;
    std::vector<Window> sampled_;
    std::optional<WindowDrag> drag_;
    CGPoint samplePoint_;
    double sampleTime_ = 0;
    CGFloat primaryTop_ = 0;
    double geometryTime_ = 0;
    std::map<uint32_t, Mouse> mice_;
    double fastUntil_ = 0;
    std::map<uint64_t, CGRect> positions_;
    double windowMovingUntil_ = 0;
    std::optional<uint64_t> frontWindow_;
    double switchedUntil_ = 0;
    std::vector<uint32_t> ownPanels_;
    SerialQueue worker_{"Kestrove.window-geometry"};
};

} // namespace kestrove
