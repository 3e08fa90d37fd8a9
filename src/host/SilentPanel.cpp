/*
 * Owns one platform window and hands its mouse callbacks to the virtual mouseDown and mouseUp. The
 * setters compare with the window's current value first, so an unchanged one causes no write.
 */
#include "host/SilentPanel.h"

namespace kestrove {

SilentPanel::SilentPanel(std::unique_ptr<PanelWindow> window) : window_(std::move(window)) {
    window_->onMouseDown = [this](const PanelWindow::Click& click) { mouseDown(click); };
    window_->onMouseUp = [this](const PanelWindow::Click& click) { mouseUp(click); };
}

SilentPanel::~SilentPanel() {
    // The callbacks hold a raw `this`, so they must not outlive the panel.
    window_->onMouseDown = nullptr;
    window_->onMouseUp = nullptr;
}

void SilentPanel::setLevel(int level) {
    if (window_->level() != level) window_->setLevel(level);
}

void SilentPanel::setFrame(const CGRect& rect) {
    if (!(window_->frame() == rect)) window_->setFrame(rect);
}

void SilentPanel::setIgnoresMouse(bool ignores) {
    if (window_->ignoresMouse() != ignores) window_->setIgnoresMouse(ignores);
}

} // namespace kestrove
