#pragma once
// The window list of an EWMH window manager, read over a connection of the reading thread's own.
#include <memory>
#include <optional>
#include <string>

#include "platform/WindowSource.h"

namespace kestrove {

class X11Connection;

class X11WindowSource final : public WindowSource {
public:
    // `display` empty: $DISPLAY. The connection is made by the first read, on the reading thread.
    // `devicePixelRatio`: device pixels per point, as the program's windows are scaled.
    explicit X11WindowSource(std::string display = {}, double devicePixelRatio = 1);
    ~X11WindowSource() override;

    std::optional<Reading> read() override;

    static constexpr uint32_t maxWindows = 1024;

private:
    std::string display_;
    double k_;
    std::unique_ptr<X11Connection> x_;
};

} // namespace kestrove
