#pragma once
// A panel window on an X11 desktop: override-redirect (never framed, focused or listed; on every
// workspace), click-through through an empty input shape until it takes the mouse. A surface panel draws
// with the renderer's context; the other panels paint a nearly invisible fill so they can take clicks.
#include <QWindow>
#include <memory>

#include "platform/PanelWindow.h"

class QBackingStore;

namespace kestrove {

class X11PanelMaker;

class X11Panel final : public QWindow, public PanelWindow {
public:
    X11Panel(X11PanelMaker& maker, const CGRect& rect, bool surface);
    ~X11Panel() override;

    uint32_t number() const override;
    CGRect frame() const override { return rect_; }
    void setFrame(const CGRect& rect) override;
    int level() const override { return level_; }
    void setLevel(int level) override;
    bool ignoresMouse() const override { return ignores_; }
    void setIgnoresMouse(bool ignores) override;
    bool isVisible() const override { return shown_; }
    void orderFront() override;
    void orderOut() override;
    void close() override;
    double backingScale() const override;
    void setDrawable(double scale, int pixelWidth, int pixelHeight) override;
    bool present(KestroveGPU& gpu, const Canvas& canvas, KestroveGPU::Slot& slot) override;

    // The stacking band of a level: 0 behind windows, 1 above them, 2 above dock windows.
    static int band(int level);

protected:
    void exposeEvent(QExposeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void writeStates();
    void applyInputShape();
    void paintFill();

    X11PanelMaker& maker_;
    const bool surface_;
    CGRect rect_;
    int level_ = WindowLevel::desktop + 2;
    bool ignores_ = true;
    bool shown_ = false;
    bool closed_ = false;
    int pixelWidth_ = 0, pixelHeight_ = 0;
    std::unique_ptr<QBackingStore> store_;
    ulong lastPress_ = 0;
    Qt::MouseButton lastButton_ = Qt::NoButton;
    int clicks_ = 0;
};

} // namespace kestrove
