#pragma once
// String lights swinging under window tops, with the frost sheet on the glass.
//
// Each frame `update` rebuilds `swags`, the visible pieces of string, from the persistent swing of every
// window (`motion`). A swing is shared with the other displays through the ledger, so a string keeps its
// swing when its window moves to another display or an overlay is rebuilt. A garland's geometry is made
// once per layout and shared, immutable, by the swing and the swags drawn from it. The window-top pass of
// the scene draws each swag with `drawSwag` right after its window's snow, at its window's depth.
//
// Main thread only. The ledger is shared by the worlds of all displays, stepped one after another.
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Geometry.h"
#include "core/Serial.h"
#include "visitors/folk/IceSheet.h"
#include "world/SceneFrame.h"
#include "world/Shelf.h"
#include "world/Spring.h"

namespace kestrove {

class Canvas;
struct Clip;

class Hearth {
public:
    struct Bulb {
        CGPoint pin;
        CGFloat phase = 0;
        int color = 0; // frame of the shared sheet's clip "lamp"
    };

    // A string's wire, pins and bulbs, laid out from x = 10 (y negative below the window top).
    struct Garland {
        CGFloat length = 0;
        std::vector<CGPoint> wire;
        std::vector<CGPoint> pins;
        std::vector<Bulb> lamps;
        OwnSerial serial; // names this geometry among every garland's

        Garland() = default;
        // `loops` none: one loop per 82 points, at least one; a given count of 0 counts as one.
        Garland(CGFloat length, uint64_t id, const std::vector<int>& row,
                std::optional<int> loops = std::nullopt);
        // The automatic loop count of a string `length` long.
        static int loopsFor(CGFloat length);
    };
    using Layout = std::shared_ptr<const Garland>;

    // One drawable piece of a string.
    struct Swag {
        CGPoint origin; // the window shelf's left x and top y
        ClosedRange span;
        int depth = 0;
        CGFloat lean = 0;
        Layout layout;
        std::optional<uint64_t> id;
        CGFloat alpha = 0;
        CGFloat lit = 0;
    };

    // The state of one window's string.
    struct Swing {
        CGFloat origin = 0;
        CGFloat velocity = 0;
        Spring pendulum{0, 0, 52, 7.6};
        Layout layout;
        Layout old;
        CGFloat blend = 1;
        bool present = false;
        CGFloat alpha = 0;
        CGFloat lit = 0;
        std::optional<Shelf> last;
        std::optional<CGFloat> stamp;
        std::vector<ClosedRange> runs;
        CGFloat leaving = -std::numeric_limits<CGFloat>::infinity();
    };

    // Swing states by shelf id; one ledger is shared by every display's lights.
    class Ledger {
    public:
        struct Entry {
            CGFloat time = 0;
            Spring spring;
            CGFloat velocity = 0;
        };
        std::map<uint64_t, Entry> entries;
    };

    Hearth();

    // The frame step: the frost first, then the strings.
    void update(const SceneFrame& frame, bool lights, CGFloat beat);
    // Takes every string down at once.
    void unhang();
    // Where what `drawSwag` draws for the swag can show (y up): within its span's clip, from above its
    // window's top down past its lowest bulb's glow.
    CGRect reach(const Swag& swag, const Clip& lamp) const;
    // Its reach, and how far a bulb's frame reaches from its pin, turned any way.
    struct Extent {
        CGRect reach;
        CGFloat frame = 0;
    };
    Extent extent(const Swag& swag, const Clip& lamp) const;
    // Draws one swag; the caller has set the canvas's depth limit to the swag's depth. `lamp` holds the
    // bulbs' frames (none: the bulbs are drawn without their sprite); `within` is extent(swag, lamp).
    void drawSwag(Canvas& canvas, const Swag& swag, const Clip& lamp);
    void drawSwag(Canvas& canvas, const Swag& swag, const Clip& lamp, const Extent& within);
    void thawFrost();
    void coldSnap(const SceneFrame& frame);
    // A different style lays every string out again with its palette.
    void setHolidayStyle(std::optional<std::string_view> style);

    // The bulb palette for a holiday style.
    static const std::vector<int>& palette(const std::optional<std::string>& style);

    std::optional<std::string> holidayStyle;
    CGFloat night = 0;
    bool gentle = false;
    std::vector<CGPoint> wirePoints; // scratch for the wire of each swag
    // A bulb of the swag in hand that shows: where its pin and its glass are, its swing, light and fade.
    struct LitBulb {
        CGPoint P, C;
        CGFloat U, level, E;
        int color;
        bool hidden = false; // by a window in front
    };
    std::vector<LitBulb> litBulbs; // scratch for the bulbs of each swag
    std::optional<IceSheet> ice;
    uint64_t frostSalt = 0; // the display's seed salt, handed to each new sheet
    CGFloat t = 0;
    CGFloat scale = 1;
    CGFloat pulse = 0;
    bool still = false;
    std::vector<Swag> swags;
    std::map<uint64_t, Swing> motion;
    bool showLights = false;
    std::shared_ptr<Ledger> ledger;

private:
    void frostStep(const SceneFrame& frame);
    void hang(const Shelf& shelf, const SceneFrame& frame, const std::vector<int>& row, CGFloat inset);

    std::vector<ClosedRange> pieces_;         // scratch for cutting a run by the avoid rectangles
    std::vector<std::array<float, 4>> front_; // scratch: the windows in front that reach the swag in hand

    // How far a bulb's frame reaches from its pin, turned any way.
    CGFloat frameReach(const Clip& lamp) const;
    // The swag's reach with its bulbs' frames reaching `frame` from their pins.
    CGRect reach(const Swag& swag, CGFloat frame) const;
};

} // namespace kestrove
