#include "host/DesktopOverlay.h"

#include "app/SettingsModel.h"
#include "host/WindowProbe.h"

namespace kestrove {

DesktopOverlay::DesktopOverlay(Screen screen_, KestroveGPU* gpu_, std::unique_ptr<WinterScene> world_,
                               Services services)
    : screen(std::move(screen_)), world(std::move(world_)), gpu(gpu_),
      canvas(services.bank ? *services.bank : gpu_->bank, screen.frame.size), geometry(screen.frame),
      services_(services), alive_(std::make_shared<DesktopOverlay*>(this)) {
    if (!world) world = std::make_unique<WinterScene>(geometry.size);
}

DesktopOverlay::~DesktopOverlay() = default;

void DesktopOverlay::configure(SettingsModel&, WindowProbe&, bool) {}
SceneFrame DesktopOverlay::frame(SettingsModel&, WindowProbe&, double, bool) {
    return {};
}
void DesktopOverlay::render(SettingsModel&, WindowProbe&, double, bool, CGFloat,
                            std::optional<WinterAction>) {}
void DesktopOverlay::present() {}
void DesktopOverlay::hidePanels() {}
void DesktopOverlay::closePanelsOnly() {}
bool DesktopOverlay::usesWindowShelves(const SettingsModel&) const {
    return true;
}
void DesktopOverlay::hideActiveGifts() {}
void DesktopOverlay::scheduleGifts(std::vector<CGRect>) {}
void DesktopOverlay::flushGifts() {}
std::optional<CGRect> DesktopOverlay::hitRect(CGRect, CGPoint, int) const {
    return std::nullopt;
}
std::optional<CGPoint> DesktopOverlay::clickPoint(bool) const {
    return std::nullopt;
}
void DesktopOverlay::reachOut(const SceneFrame&) {}
void DesktopOverlay::scheduleCoverFallback(double) {}
double DesktopOverlay::renderScale(CGSize, double, bool) {
    return 1;
}
std::vector<uint32_t> DesktopOverlay::panelNumbers() const {
    return {};
}

} // namespace kestrove
