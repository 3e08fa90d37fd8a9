#pragma once
// The desktop picture of Plasma, per display: the org.kde.image wallpaper of the current activity's desktop
// containment on that display (matched by its screen geometry), read and written through the shell's
// script call. Every value goes into the script as a JSON string literal.
#include <QRect>
#include <functional>
#include <optional>
#include <string>

#include "platform/DesktopPictures.h"

namespace kestrove {

class PlasmaPictures final : public DesktopPictures {
public:
    struct Services {
        std::function<std::optional<QRect>(const std::string& id)>
            geometry; // a display's, in Qt's coordinates
    };
    explicit PlasmaPictures(Services services) : services_(std::move(services)) {}

    // The workspace plays no part.
    std::optional<std::string> current(const std::string& id, Workspace) override;
    bool set(const std::string& id, Workspace, const std::string& path, const Options& options) override;

    // The scripts sent (tests).
    static std::string readScript(const QRect& screen);
    static std::string writeScript(const QRect& screen, const std::string& path, const Options& options);
    // `text` as a script literal.
    static std::string literal(const std::string& text);
    static std::optional<int> fillMode(const Options& options);

private:
    Services services_;
};

} // namespace kestrove
