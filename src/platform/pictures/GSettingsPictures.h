#pragma once
// The desktop picture in GSettings: one value for every display. GNOME (also Unity and Budgie) keeps it in
// org.gnome.desktop.background, Cinnamon in org.cinnamon.desktop.background, MATE in org.mate.background.
#include <memory>
#include <string>

#include "platform/DesktopPictures.h"

namespace kestrove {

class GSettingsPictures final : public DesktopPictures {
public:
    enum class Flavour { gnome, cinnamon, mate };
    // None when the schema is not installed (GSettings would abort on it).
    static std::unique_ptr<GSettingsPictures> open(Flavour flavour);
    ~GSettingsPictures() override;

    // The workspace plays no part.
    std::optional<std::string> current(const std::string& id, Workspace) override;
    bool set(const std::string& id, Workspace, const std::string& path, const Options& options) override;

    // The picture-options value of the options; none keeps the desktop's own.
    static std::optional<std::string> style(const Options& options);
    // "#rrggbb" of a fill.
    static std::string colour(const std::array<double, 4>& fill);

private:
    struct Handle;
    GSettingsPictures(Flavour flavour, std::unique_ptr<Handle> handle);
    std::string pictureKey() const;
    Flavour flavour_;
    std::unique_ptr<Handle> handle_;
};

} // namespace kestrove
