#pragma once
// The user's idle time from the X server's screen-saver extension (time since the last input event).
#include <cstdint>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace kestrove {

class IdleSource {
public:
    // `display` null: $DISPLAY. The connection is opened on first use and again after it broke.
    explicit IdleSource(const char* display = nullptr);
    ~IdleSource();
    IdleSource(const IdleSource&) = delete;
    IdleSource& operator=(const IdleSource&) = delete;

    // Seconds since the last keyboard or pointer input; none when the server or extension is missing.
    std::optional<double> idleSeconds();

private:
    bool connect();
    void disconnect();
    std::optional<std::string> display_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    bool noExtension_ = false; // the server lacks the extension: don't ask again
};

} // namespace kestrove
