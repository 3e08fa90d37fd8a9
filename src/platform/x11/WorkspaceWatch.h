#pragma once
// Follows the current workspace and the number of workspaces (_NET_CURRENT_DESKTOP and
// _NET_NUMBER_OF_DESKTOPS on the root window) on a connection of its own, read through the main thread's
// event loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
struct xcb_connection_t;

namespace kestrove {

class WorkspaceWatch {
public:
    // `display` null: $DISPLAY. Without a server the watch stays silent and current() is none.
    explicit WorkspaceWatch(const char* display = nullptr);
    ~WorkspaceWatch();
    WorkspaceWatch(const WorkspaceWatch&) = delete;
    WorkspaceWatch& operator=(const WorkspaceWatch&) = delete;

    // The current workspace number; none when unknown (no server, or no window manager publishes it).
    std::optional<std::uint32_t> current() const { return current_; }
    // How many workspaces there are; none when unknown.
    std::optional<std::uint32_t> count() const { return count_; }
    // Called on the main thread when the current workspace changes.
    std::function<void(std::optional<std::uint32_t>)> onChange;

private:
    void readEvents();
    std::optional<std::uint32_t> read(std::uint32_t atom);
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t currentAtom_ = 0, countAtom_ = 0;
    std::optional<std::uint32_t> current_, count_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kestrove
