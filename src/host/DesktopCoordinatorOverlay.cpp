// The coordinator's face of a desktop overlay.
#include "host/DesktopCoordinator.h"
#include "host/DesktopOverlay.h"
#include "host/WindowProbe.h"
#include "scene/WinterScene.h"

namespace kestrove {

namespace {

// Adapts a `DesktopOverlay` to the interface the coordinator calls, mostly by forwarding.
// `showcase` and `exemptUntil` are set on this object, so `sync` copies them down before a call
// that renders, configures or steps; a new forwarded call that depends on them must do the same.
class Hosted final : public DesktopCoordinator::Overlay {
public:
    Hosted(const DesktopCoordinator::Screen& s, KestroveGPU* gpu, std::unique_ptr<WinterScene> world,
           DesktopOverlay::Services services)
        : screen_(s) {
        // The coordinator's identifier replaces the one in the services; left empty, the overlay
        // would fall back to the output's name.
        services.id = s.id;
        overlay_ = std::make_unique<DesktopOverlay>(s.display, gpu, std::move(world), std::move(services));
    }
    ~Hosted() override = default;

    const std::string& id() const override { return screen_.id; }
    const DesktopCoordinator::Screen& screen() const override { return screen_; }
    void setScreen(const DesktopCoordinator::Screen& s) override {
        screen_ = s;
        overlay_->screen = s.display;
    }
    WinterScene& world() override { return *overlay_->world; }
    // Leaves the overlay without a world. `world()` and `stepOnce` dereference it and must not
    // follow, while `render` returns early.
    std::unique_ptr<WinterScene> takeWorld() override { return std::move(overlay_->world); }
    CGRect geometry() const override { return overlay_->geometry; }
    bool closed() const override { return overlay_->closed; }
    bool panelVisible() const override { return overlay_->panel && overlay_->panel->isVisible(); }
    // Covered when one window in front hides the whole display.
    bool panelOccluded() const override {
        CGSize size = overlay_->geometry.size;
        // An entry holds a centre and half sizes: on a 1920 by 1080 display, centre (960, 540)
        // with halves (960, 540) spans 0 to 1920 and 0 to 1080 and covers it.
        for (const auto& o : overlay_->blockers)
            if (o[0] - o[2] <= 0 && o[0] + o[2] >= size.width && o[1] - o[3] <= 0 &&
                o[1] + o[3] >= size.height)
                return true;
        return false;
    }
    bool aboveWindows() const override { return overlay_->aboveWindows; }
    bool behindWindows() const override { return overlay_->behindWindows; }
    bool canvasHasRecords() const override { return !overlay_->canvas.commands.empty(); }

    void render(SettingsModel& model, WindowProbe& probe, double time, bool reduce, CGFloat beat,
                std::optional<WinterAction> action) override {
        sync();
        overlay_->render(model, probe, time, reduce, beat, action);
    }
    void configure(SettingsModel& model, WindowProbe& probe, bool emergency) override {
        sync();
        overlay_->configure(model, probe, emergency);
    }
    void stepOnce(SettingsModel& model, WindowProbe& probe, double dt, bool reduce) override {
        sync();
        SceneFrame f = overlay_->frame(model, probe, dt, reduce);
        overlay_->world->step(f, std::nullopt);
    }
    void updateBlockers(const std::vector<WindowGeometry::Occluder>& occluders) override {
        // An unchanged list returns at once, so the gift panels are not withdrawn for nothing.
        if (occluders == overlay_->blockers) return;
        overlay_->blockers = occluders;
        WinterScene& w = *overlay_->world;
        bool held = w.gripped();
        // The hand panel stays while the world is gripped, so a moving window does not cut a drag
        // short.
        if (!held && overlay_->hand) overlay_->hand->orderOut();
        overlay_->desiredGiftBoxes.clear();
        overlay_->hideActiveGifts();
    }
    void hidePanels() override { overlay_->hidePanels(); }
    void closePanelsOnly() override { overlay_->closePanelsOnly(); }

private:
    void sync() {
        overlay_->showcase = showcase;
        overlay_->exemptUntil = exemptUntil;
    }

    DesktopCoordinator::Screen screen_;
    std::unique_ptr<DesktopOverlay> overlay_;
};

} // namespace

decltype(DesktopCoordinator::Seams::makeOverlay)
DesktopCoordinator::overlayMaker(const DesktopOverlay::Services& services) {
    // The services are captured by copy and copied again for each overlay, so the identifier
    // written into one does not reach the next.
    return [services](const Screen& s, KestroveGPU* gpu,
                      std::unique_ptr<WinterScene> world) -> std::unique_ptr<Overlay> {
        return std::make_unique<Hosted>(s, gpu, std::move(world), services);
    };
}

} // namespace kestrove
