#pragma once
// The desktop's own picture setting, per display, and on desktops that keep one per workspace, per
// workspace of a display.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kestrove {

class DesktopPictures {
public:
    // How a picture is set; an absent option keeps the desktop's own.
    struct Options {
        std::optional<int>
            scaling; // 0 scaled down, 1 stretched, 2 centred, 3 scaled to fill (clipping) or fit
        std::optional<bool> clipping;
        std::optional<std::array<double, 4>> fill; // red, green, blue, alpha from 0 to 1
        friend bool operator==(const Options&, const Options&) = default;
    };
    // A workspace whose picture is meant; none: the one the display shows now.
    using Workspace = std::optional<int>;

    virtual ~DesktopPictures() = default;
    // The picture display `id` shows on `workspace`, as a file path; none when unknown.
    virtual std::optional<std::string> current(const std::string& id, Workspace workspace) = 0;
    // Sets the picture of display `id` on `workspace`; false when the desktop refused.
    virtual bool set(const std::string& id, Workspace workspace, const std::string& path,
                     const Options& options) = 0;
    // Every workspace whose picture display `id` can show, where the desktop keeps one per workspace;
    // otherwise the one setting (none).
    virtual std::vector<Workspace> workspaces(const std::string& id) {
        (void)id;
        return {std::nullopt};
    }
    // The X server went away: from now on nothing asks it, and calls may come from any thread.
    virtual void displayGone() {}
};

} // namespace kestrove
