#pragma once
// The tray popover's window: the QML popover on the shared engine in an override-redirect window of exactly
// its size, on the panel fill. It takes the keyboard focus when shown, so Tab walks its controls, and gives
// it back to the window that had it when it hides. X11 closes nothing by itself, so the window takes the
// pointer and keyboard while shown: a press outside hides it and goes no further; Escape hides it, and so
// does a focus loss when no grab could be had. Ctrl+, and Ctrl+Q are the tray menu's keys. Main thread only.
#include <QQuickView>
#include <QTimer>
#include <functional>

class QQmlEngine;

namespace kestrove {

class SettingsBridge;

class PopoverWindow : public QQuickView {
public:
    static constexpr int width = 296, height = 292;

    PopoverWindow(QQmlEngine& engine, SettingsBridge& bridge);
    ~PopoverWindow() override;

    // Shows it with its top-left corner at `topLeft` (global coordinates), or moves it there.
    void showAt(QPoint topLeft);
    // Whether both grabs are held.
    bool grabbed() const { return grabbed_; }
    // Whether it still tries for them (every 50 ms for half a second after it is shown).
    bool grabbing() const { return retry_.isActive(); }

    std::function<void()> onShown;
    std::function<void()> onHidden;
    std::function<void()> onSettingsKey; // Ctrl+,
    std::function<void()> onQuitKey;     // Ctrl+Q

protected:
    void exposeEvent(QExposeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void tryGrab();
    void releaseGrabs();

    QTimer retry_;
    int attempts_ = 0;
    bool grabbed_ = false;
    bool focusLost_ = false;   // since it was shown
    unsigned focusBefore_ = 0; // the X window that had the keyboard focus before the popover took it
};

} // namespace kestrove
