#pragma once
// The backdrop on a desktop that paints its picture and its icons in one window: the scene picture becomes
// the desktop's own picture for as long as it is shown. The earlier picture is recorded first (the record
// the legacy restore reads, flushed to the file) and the scene picture placed in the Wallpapers folder; when
// the panel goes, the earlier picture is put back and the record removed. After a crash the record stays,
// and the next start's restore puts the picture back.
#include <functional>
#include <optional>
#include <string>

#include "decor/Backdrop.h"
#include "decor/LegacyWallpaper.h"

namespace kestrove {

class DesktopPicturePanel final : public Backdrop::Panel {
public:
    DesktopPicturePanel(std::string id, LegacyWallpaper& legacy) : id_(std::move(id)), legacy_(legacy) {}
    ~DesktopPicturePanel() override { putBack(); }

    void setFrame(const CGRect&, bool) override {}
    void setPicture(std::shared_ptr<const QImage> image, double fade) override;
    void setShade(const Backdrop::Shade&) override {}
    bool visible() const override { return applied_.has_value(); }
    void bringUp(double) override {}
    void fadeAway(double seconds, Backdrop::Task closed) override;
    void closeNow() override { putBack(); }
    bool fits(const Backdrop::Display& display) const override { return !fitting || fitting(display); }

    // Whether the desktop still paints its own picture (none: always).
    std::function<bool(const Backdrop::Display&)> fitting;

    // The scene picture as placed: Wallpapers/winter-<digest>.jpg; none when it cannot be written.
    std::optional<std::string> place(const QImage& image);

private:
    void putBack();
    std::string id_;
    LegacyWallpaper& legacy_;
    std::optional<std::string> applied_; // the placed picture the desktop shows
};

} // namespace kestrove
