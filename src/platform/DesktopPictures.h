#pragma once
// The desktop's own picture setting, per display.
#include <array>
#include <optional>
#include <string>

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
    virtual ~DesktopPictures() = default;
    // The picture display `id` shows now, as a file path; none when unknown.
    virtual std::optional<std::string> current(const std::string& id) = 0;
    // Sets the picture of display `id`; false when the desktop refused.
    virtual bool set(const std::string& id, const std::string& path, const Options& options) = 0;
};

} // namespace kestrove
