#pragma once
// The connected displays and the identifier that keys them across launches.
#include <string>
#include <vector>

#include "core/Geometry.h"

namespace kestrove {

struct ScreenInfo {
    std::string name;         // the output, e.g. "HDMI-1"
    std::string manufacturer; // from the monitor's EDID; may be empty
    std::string model;
    std::string serialNumber;
    CGRect frame;          // logical pixels in the virtual desktop, origin top left, y down
    double pixelRatio = 1; // the display's own pixels per logical pixel

    // The name people know the display by: its maker and model (the model alone when it begins with the
    // maker's name), else "Built-in display" for a laptop's panel, else the output.
    std::string label() const;
};

class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    // The displays in the system's order (the primary first).
    virtual std::vector<ScreenInfo> screens() const = 0;
};

// The display identifier: built from maker, model and serial number when the monitor has a serial,
// else from the output name. Texts from the monitor are cleaned of control characters and bounded.
std::string kestroveID(const ScreenInfo& screen);
// Identifiers for a list of displays, in order; a repeat (two monitors reporting the same serial)
// gets "#2", "#3", … so that every entry is unique.
std::vector<std::string> kestroveIDs(const std::vector<ScreenInfo>& screens);

// A text from a monitor or the system, made safe to show and store: no control characters,
// trimmed, at most `limit` bytes (cut on a character boundary).
std::string cleanText(std::string_view text, std::size_t limit = 64);

} // namespace kestrove
