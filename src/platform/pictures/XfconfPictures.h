#pragma once
// The desktop picture of Xfce, per monitor and workspace, through xfconf on the session bus:
// /backdrop/screen0/monitor<output>/workspace<n>/last-image, image-style and rgba1.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "platform/DesktopPictures.h"

namespace kestrove {

class XfconfPictures final : public DesktopPictures {
public:
    struct Services {
        std::function<std::optional<std::string>(const std::string& id)> output; // a display's output name
        std::function<int()> workspace;                                          // the current workspace
    };
    explicit XfconfPictures(Services services) : services_(std::move(services)) {}

    std::optional<std::string> current(const std::string& id) override;
    bool set(const std::string& id, const std::string& path, const Options& options) override;

    // xfdesktop's image-style of the options; none keeps its own.
    static std::optional<int> style(const Options& options);

private:
    std::optional<std::string> base(const std::string& id) const;
    Services services_;
};

} // namespace kestrove
