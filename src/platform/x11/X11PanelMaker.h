#pragma once
// Makes this program's panels on the X11 desktop the application is connected to, keeps their stacking
// in level order within each band, and tells whether a compositing manager runs and whether one of the
// program's own windows shows on the current workspace.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QRect>
#include <string>
#include <xcb/xcb.h>

#include "core/Lifeline.h"
#include "platform/PanelWindow.h"

namespace kestrove {

class X11Panel;

class X11PanelMaker final : public PanelMaker {
public:
    // Needs a QGuiApplication on the xcb platform.
    X11PanelMaker();
    ~X11PanelMaker() override;

    std::unique_ptr<PanelWindow> make(const CGRect& rect, bool surface) override;
    bool compositing() override;
    std::vector<uint32_t> ownNumbers() const override;
    uint64_t generation() const override { return generation_; }

    // False when the top-level window `window` is on another workspace than the current one or is
    // minimised (hidden); true when the window manager does not say.
    bool onCurrentWorkspace(uint32_t window);
    // Called when the current workspace changes, or a window's workspace or state does.
    std::function<void()> onWorkspaceChange;

    // For the panels.
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    xcb_atom_t atom(const char* name);
    // Screen coordinates (y up from the primary display's bottom left) to the window system's (y down).
    QRect toNative(const CGRect& rect) const;
    bool hasFixes() const { return fixes_; }
    void shown(X11Panel* panel);
    void gone(X11Panel* panel);
    // Stacks the shown panels: behind windows just above the desktop windows, above windows just below the
    // dock windows, over the dock at the top; a higher level over a lower one. Runs again whenever the
    // window manager restacks its windows.
    void restack();

private:
    class Watch;
    // The child of the root holding `window` (its frame), or 0.
    xcb_window_t topLevelOf(xcb_window_t window);
    void restackSoon();
    void workspaceChangedSoon();

    xcb_connection_t* connection_ = nullptr;
    bool fixes_ = false;
    bool restackQueued_ = false;
    bool workspaceQueued_ = false;
    std::unique_ptr<Watch> watch_;
    Lifeline life_; // queued restacks
    xcb_window_t root_ = 0;
    int screenNumber_ = 0;
    std::vector<X11Panel*> panels_;
    uint64_t generation_ = 0;
    std::optional<bool> compositing_;
    std::chrono::steady_clock::time_point checked_;
    std::vector<std::pair<std::string, xcb_atom_t>> atoms_;
};

} // namespace kestrove
