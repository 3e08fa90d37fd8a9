#pragma once
// The desktop picture of Xfce, per monitor and workspace, through xfconf on the session bus:
// /backdrop/screen0/monitor<output>/workspace<n>/last-image, image-style and rgba1. In xfdesktop's
// single-workspace mode (its default) every workspace shows workspace <single-workspace-number>'s picture.
// Outputs and the number of workspaces are remembered as last seen, so that pictures can be put back when
// the X server is gone.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/DesktopPictures.h"

namespace kestrove {

class XfconfPictures final : public DesktopPictures {
public:
    struct Services {
        std::function<std::optional<std::string>(const std::string& id)> output; // a display's output name
        std::function<int()> workspace;                                          // the current workspace
        std::function<std::optional<int>()> workspaceCount;                      // none: unknown
    };
    explicit XfconfPictures(Services services) : services_(std::move(services)) {}

    std::optional<std::string> current(const std::string& id, Workspace workspace) override;
    bool set(const std::string& id, Workspace workspace, const std::string& path,
             const Options& options) override;
    // The single workspace in single-workspace mode, else every workspace.
    std::vector<Workspace> workspaces(const std::string& id) override;
    // From now on the X server is not asked: outputs and workspaces are the ones last seen.
    void displayGone() override;

    // xfdesktop's image-style of the options; none keeps its own.
    static std::optional<int> style(const Options& options);
    static constexpr int maxWorkspaces = 64;

private:
    std::optional<std::string> base(const std::string& id, Workspace workspace);
    std::optional<std::string> output(const std::string& id);
    Services services_;
    std::mutex mutex_; // what was last seen, for a call from another thread once the display is gone
    std::map<std::string, std::string> outputs_;
    std::optional<int> workspace_, count_;
    bool gone_ = false;
};

} // namespace kestrove
