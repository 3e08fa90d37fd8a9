#pragma once
// The full-screen panel of an overlay; it takes the mouse only while a manual snow cover is up, and a left
// or right press then calls `dismiss`.
#include <functional>

#include "host/SilentPanel.h"

namespace kestrove {

class OverlayPanel : public SilentPanel {
public:
    using SilentPanel::SilentPanel;
    std::function<void()> dismiss;

protected:
    void mouseDown(const PanelWindow::Click& click) override {
        if ((click.button == PanelWindow::Button::left || click.button == PanelWindow::Button::right) &&
            dismiss)
            dismiss();
    }
};

} // namespace kestrove
