#pragma once
// The small panel over a visitor the pointer can grab: a left press calls `press`, a left release `release`.
#include <functional>

#include "host/SilentPanel.h"

namespace kestrove {

class HandPanel : public SilentPanel {
public:
    using SilentPanel::SilentPanel;
    std::function<void(const PanelWindow::Click&)> press;
    std::function<void()> release;

protected:
    void mouseDown(const PanelWindow::Click& click) override {
        if (click.button == PanelWindow::Button::left && press) press(click);
    }
    void mouseUp(const PanelWindow::Click& click) override {
        if (click.button == PanelWindow::Button::left && release) release();
    }
};

} // namespace kestrove
