#pragma once
// The backdrop's panel on X11: a desktop-type window (the window manager keeps it under every window and
// under the snow overlay), opaque black, click-through, covering one display. Its painting is handed to the
// X server as the window's background, so the process keeps no copy of it, and once shown the panel lets go
// of the picture too (when the backdrop can give it again); while one picture cross-fades over another, it
// paints through a backing store of its own from copies of both painted once per size, the old one read back
// from the server when the panel let go of it (and always so where the server cannot take the pixels as they
// stand). Fades run on the window opacity, instant without a compositor.
#include <QBackingStore>
#include <QImage>
#include <QVariantAnimation>
#include <QWindow>
#include <memory>

#include "decor/Backdrop.h"

namespace kestrove {

class BackdropPanel final : public QWindow, public Backdrop::Panel {
public:
    BackdropPanel();
    ~BackdropPanel() override;

    void setFrame(const CGRect& frame, bool topPanel) override;
    void setPicture(std::shared_ptr<const QImage> image, double fade) override;
    void setShade(const Backdrop::Shade& shade) override;
    bool visible() const override { return shown_; }
    void bringUp(double seconds) override;
    void fadeAway(double seconds, Backdrop::Task closed) override;
    void closeNow() override;
    bool fits(const Backdrop::Display& display) const override { return !fitting || fitting(display); }
    bool holdsPicture() const override { return picture_ != nullptr; }

    // Whether the panel still suits its display's desktop (none: always).
    std::function<bool(const Backdrop::Display&)> fitting;

    // A global frame with y up, from the primary display's bottom left, in Qt's coordinates.
    static QRect toNative(const CGRect& frame);

protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage render(const std::shared_ptr<const QImage>& picture) const;
    bool fadeRunning() const;
    // Asks for the picture (on a later turn) when a change must be painted anew and the panel let go of it;
    // false when it holds the picture or no one can give it.
    bool ask();
    // Shows what changed on a later turn, once however many changes come before it.
    void update();
    // The painting as the window's background, or else through the backing store.
    void present();
    // Paints the window through the backing store (the cross-fade's frames).
    void paintStore();
    void fadeOpacity(double to, double seconds, std::function<void()> then);
    // Right below another program's translucent desktop window over the display, when there is one.
    void restack();

    std::shared_ptr<const QImage> picture_, previous_;
    QImage current_, fading_; // while cross-fading: the pictures painted at the window's size
    double mix_ = 1;          // of `current_` over `fading_`
    bool topPanel_ = false;
    Backdrop::Shade shade_;
    bool shown_ = false;
    bool pending_ = false;    // an update waits for its turn
    bool background_ = false; // the X server shows the painting as the window's background
    std::unique_ptr<QBackingStore> store_;
    QVariantAnimation crossFade_, opacity_;
};

} // namespace kestrove
