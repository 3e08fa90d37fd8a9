#pragma once
// A panel of ours: never key, never moved by the window system, click-through until told otherwise.
// Subclasses receive the mouse through `mouseDown` and `mouseUp`.
#include <functional>
#include <memory>

#include "platform/PanelWindow.h"

namespace kestrove {

class SilentPanel {
public:
    explicit SilentPanel(std::unique_ptr<PanelWindow> window);
    virtual ~SilentPanel();
    SilentPanel(const SilentPanel&) = delete;
    SilentPanel& operator=(const SilentPanel&) = delete;

    PanelWindow& window() const { return *window_; }
    uint32_t number() const { return window_->number(); }
    int level() const { return window_->level(); }
    // Writes only a changed level or frame.
    void setLevel(int level);
    void setFrame(const CGRect& rect);
    CGRect frame() const { return window_->frame(); }
    bool ignoresMouse() const { return window_->ignoresMouse(); }
    void setIgnoresMouse(bool ignores);
    bool isVisible() const { return window_->isVisible(); }
    void orderFront() { window_->orderFront(); }
    void orderOut() { window_->orderOut(); }
    void close() { window_->close(); }

protected:
    virtual void mouseDown(const PanelWindow::Click& click) { (void)click; }
    virtual void mouseUp(const PanelWindow::Click& click) { (void)click; }

private:
    std::unique_ptr<PanelWindow> window_;
};

} // namespace kestrove
