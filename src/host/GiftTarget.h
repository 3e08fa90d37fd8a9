#pragma once
// The small panel over one clickable present: a left press calls `action`.
#include <functional>

#include "host/SilentPanel.h"

namespace kestrove {

class GiftTarget : public SilentPanel {
public:
    using SilentPanel::SilentPanel;
    std::function<void()> action;

protected:
    void mouseDown(const PanelWindow::Click& click) override {
        if (click.button == PanelWindow::Button::left && action) action();
    }
};

} // namespace kestrove
