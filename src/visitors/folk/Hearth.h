#pragma once
// String lights swinging under window tops, with the frost sheet on the glass.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "visitors/folk/IceSheet.h"
#include "world/SceneFrame.h"
#include "world/Spring.h"

namespace kestrove {

class Canvas;

class Hearth {
public:
    // The swing of one window's string.
    struct Swing {
        CGFloat time = 0;
        Spring swing;
        CGFloat velocity = 0;
    };

    // Swing state of the garlands by shelf id; one ledger is shared by every display's lights.
    class Ledger {
    public:
        std::map<uint64_t, Swing> swings;
    };

    struct Bulb {
        CGPoint pin;
        CGFloat phase = 0;
        int color = 0; // frame of the shared sheet's clip "lamp"
    };

    // A garland's wire, pins and bulbs, laid out from x = 10 (y negative below the window top).
    struct Garland {
        CGFloat length = 0;
        std::vector<CGPoint> wire;
        std::vector<CGPoint> pins;
        std::vector<Bulb> lamps;

        Garland() = default;
        Garland(CGFloat length, uint64_t id, const std::vector<int>& row,
                std::optional<int> loops = std::nullopt);
    };

    struct Swag {
        CGPoint origin;
        ClosedRange span;
        int depth = 0;
        CGFloat lean = 0;
        Garland layout;
        std::optional<uint64_t> id;
        CGFloat alpha = 0;
        CGFloat lit = 0;
    };

    Hearth();

    void update(const SceneFrame& frame, bool lights, CGFloat beat);
    void unhang();
    void thawFrost();
    void coldSnap(const SceneFrame& frame);

    // The bulb palette for a holiday style.
    static const std::vector<int>& palette(const std::optional<std::string>& style);

    std::optional<std::string> holidayStyle;
    CGFloat night = 0;
    bool gentle = false;
    bool showLights = false;
    std::optional<IceSheet> ice;
    std::vector<CGPoint> wirePoints;
    CGFloat t = 0;
    CGFloat scale = 1;
    CGFloat pulse = 0;
    bool still = false;
    std::vector<Swag> swags;
    std::map<uint64_t, Swing> motion;
    std::shared_ptr<Ledger> ledger;
};

} // namespace kestrove
