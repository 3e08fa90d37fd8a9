#pragma once
// The window list of an EWMH window manager, read over a connection of the reading thread's own. Each
// read asks every listed window for its map state and geometry; the properties it needs besides (type,
// state, frame extents, opacity, workspace, struts) are kept from the read that first saw the window until
// the server says one of them changed or the window went.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

    // The windows whose properties are kept.
    std::size_t keptWindows() const { return kept_.size(); }

private:
    using Items = std::optional<std::vector<uint32_t>>;
    // A window's properties as last read.
    struct Kept {
        Items types, states, frame, gtkFrame, opacity, desktop, strutPartial, strut;
    };

    // Takes the connection's queued events: a window whose property changed or that went is read afresh.
    void takeEvents();

    std::string display_;
    double k_;
    std::unique_ptr<X11Connection> x_;
    std::unordered_map<uint32_t, Kept> kept_;
};

} // namespace kestrove
