#pragma once
// Everything the desktop host keeps for one display: the transparent, click-through full-screen panel with
// its GPU surface, the display's world, the canvas it draws into, three frame slots, and the small panels
// that make parts of the scene clickable. Main thread only; owned by the coordinator's overlay list.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "core/Lifeline.h"
#include "core/Scheduler.h"
#include "host/GiftTarget.h"
#include "host/HandPanel.h"
#include "host/OverlayPanel.h"
#include "host/WindowGeometry.h"
#include "platform/DesktopInput.h"
#include "platform/PanelWindow.h"
#include "render/Canvas.h"
#include "render/gpu/KestroveGPU.h"
#include "scene/WinterScene.h"
#include "world/Modes.h"
#include "world/SceneFrame.h"
#include "world/Shelf.h"

namespace kestrove {

class SettingsModel;
class SpriteBank;
class WindowProbe;

class DesktopOverlay {
public:
    using Screen = DesktopInput::Screen;

    // What an overlay reaches of the system.
    struct Services {
        PanelMaker* panels = nullptr;         // required
        DesktopInput* input = nullptr;        // required: the pointer's location and modifiers
        Scheduler* scheduler = nullptr;       // required: the main queue
        std::function<bool()> systemLowPower; // the system's power saver is on now; absent: off
        SpriteBank* bank = nullptr;           // the canvas's bank; absent: the renderer's, else an empty one
        std::string id;                       // the display's identifier; empty: the output name
        Cast* cast = nullptr;                 // the sheets of a new world; absent: the world's own, empty
    };

    // The message shown when translucent panels cannot be shown.
    static constexpr const char* noCompositorText =
        "Snow can’t be shown: the desktop has no compositing manager, so see-through windows would cover "
        "your screen. Turn on your desktop’s compositing (or start one such as picom or xcompmgr) and the "
        "snow appears.";
    // Drawable pixels above which the render scale drops towards 1.
    static constexpr double pixelCap = 8'300'000;
    static constexpr int slotCount = 3;
    // Seconds until a manual cover that takes clicks ends by itself.
    static constexpr double coverFallback = 23;

    // `gpu` may be null (nothing is presented); `world` is adopted with its clock and its Cast, else a new
    // one is made. The canvas carries the world's Cast to the renderer.
    DesktopOverlay(Screen screen, KestroveGPU* gpu, std::unique_ptr<WinterScene> world, Services services);
    ~DesktopOverlay();
    DesktopOverlay(const DesktopOverlay&) = delete;
    DesktopOverlay& operator=(const DesktopOverlay&) = delete;

    void configure(SettingsModel& model, WindowProbe& probe, bool emergency);
    SceneFrame frame(SettingsModel& model, WindowProbe& probe, double dt, bool reduce);
    void render(SettingsModel& model, WindowProbe& probe, double time, bool reduce, CGFloat beat,
                std::optional<WinterAction> action);
    // One step of dt seconds, drawing nothing, so the world knows its size and shelves.
    void stepOnce(SettingsModel& model, WindowProbe& probe, double dt, bool reduce);
    void present();
    void hidePanels();
    // Closes every panel; the world stays (a rebuilt overlay of the same display takes it over).
    void closePanelsOnly();
    bool usesWindowShelves(const SettingsModel& model) const;

    bool panelVisible() const { return panel && panel->isVisible(); }
    // No pixel of the panel can be seen: windows, panels and Docks in front hide the whole display.
    bool panelOccluded() const;
    // The window list changed: new occluders for a behind-windows overlay, and whether what stands in front
    // hides it all; the hand and the presents hide until the next frame places them again.
    void updateBlockers(const std::vector<WindowGeometry::Occluder>& occluders, bool covered);
    // The sleigh flies because the user called it.
    bool calledFlight() const;

    // Click panels.
    void hideActiveGifts();
    void scheduleGifts(std::vector<CGRect> boxes);
    void flushGifts();
    std::optional<CGRect> hitRect(CGRect rect, CGPoint point, int depth) const;
    std::optional<CGPoint> clickPoint(bool gift) const;
    void reachOut(const SceneFrame& frame);
    void scheduleCoverFallback(double after);

    // The render scale for a display of `size` points at `backing` pixels per point.
    static double renderScale(CGSize size, double backing, bool lowPower);
    // The window numbers of this overlay's panels that exist now.
    std::vector<uint32_t> panelNumbers() const;

    // Fields, in the order the host reads them.
    Screen screen; // the coordinator replaces it with the current one when it reuses the overlay
    std::string id;
    std::unique_ptr<WinterScene> world; // handed over to a rebuilt overlay of the same display
    KestroveGPU* gpu;

private:
    std::unique_ptr<SpriteBank> ownBank_; // an empty bank when neither the services nor a renderer give one

public:
    Canvas canvas;
    CGRect geometry; // the screen frame at creation (screen coordinates); fixed
    std::vector<Shelf> floorShelves;
    std::unique_ptr<OverlayPanel> panel;
    std::array<KestroveGPU::Slot, slotCount> frameSlots; // "slots" is a Qt keyword
    int ring = 0;
    std::vector<std::unique_ptr<GiftTarget>> giftPanels;
    size_t activeGiftCount = 0;
    std::vector<CGRect> desiredGiftBoxes;
    bool giftSyncQueued = false;
    std::unique_ptr<HandPanel> hand;
    bool aboveWindows = false;
    double targetScale = 0;
    std::optional<double> previous;
    bool wasBlank = false;
    bool blocked = false;
    bool showcase = false;
    std::vector<CGRect> lastFrames;
    std::vector<CGRect> avoid;
    double elapsed = 0;
    double exemptUntil = 0;
    std::optional<Scheduler::Timer> grabTimeout;
    std::vector<WindowGeometry::Occluder> blockers;
    bool coveredBehind = false; // what stands in front hides the whole display (the probe's last word)
    WindowProbe* windowProbe = nullptr; // the probe of the last configure, used only while it lives
    bool behindWindows = false;
    bool closed = false;

private:
    bool coverUp() const;
    bool hasCover() const;
    bool hasFrost() const;
    bool wantsCoverClicks() const;
    void updateCoverClicks();
    void dismissCover();
    void coverFallbackFired();
    void reportCompositing(SettingsModel& model, bool compositing);
    void placeGifts();
    void handPress(const PanelWindow::Click& click);
    void handRelease();
    void publishPanels(WindowProbe& probe);
    std::unique_ptr<GiftTarget> makeGift();
    CGPoint pointerLocal() const;

    Lifeline life_; // the panels' and timers' callbacks
    Services services_;
    Lifeline::Watch probeAlive_;
    uint64_t publishedGeneration_ = 0;
    bool reportedNoCompositor_ = false;
    std::vector<CGRect> giftScratch_;
};

} // namespace kestrove
