#pragma once
// The settled and falling snow of one world: a bank of snow columns per shelf, the clumps in the air
// between shelves, and the shelf ledger that lets a window's snow outlive the world that drew it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "world/SceneFrame.h"
#include "world/Shelf.h"

namespace kestrove {

class Canvas;
namespace snowmath {
struct Vertex;
}

// One-dimensional value noise in -1...1: smooth between the lattice values `rippleValue(k, seed)`.
CGFloat ripple(CGFloat x, uint64_t seed);
// The lattice value of `ripple` at integer k, in -1...1.
CGFloat rippleValue(int64_t k, uint64_t seed);

class SnowPack {
public:
    static constexpr size_t flurryCapacity = 400;
    static constexpr size_t ghostCapacity = 8;
    static constexpr size_t bankCapacity = 32;
    static constexpr int maxColumns = 2049;
    // Shelf coordinates beyond this many points are not window geometry; such shelves are ignored.
    static constexpr CGFloat geometryLimit = 1.0e6;
    static constexpr CGFloat ghostLife = 0.22;
    static constexpr CGFloat ledgerLife = 3;
    // Slow change (growth, melt, settling, landed flakes, streams) redraws a bank at its turns, this many a
    // second, once a column has moved `creepShows` device pixels since the bank was last laid out: a turn
    // passes it by before, as the drift would look the same and be drawn again whole. A column moved
    // `creepReach` points beyond that (a clump landed) is laid out at once.
    static constexpr CGFloat creepTurns = 4;
    static constexpr CGFloat creepShows = 0.25;
    static constexpr CGFloat creepReach = 0.25;
    // A bank changed in place (scraped, poured on, hit by a clump) within this many seconds is drawn as one
    // group per stretch of the canvas `stretchWidth` points wide (from x = 0), and laid out between its
    // turns with only the snow so changed moved: a plow at work, or the clumps it throws, redraws the
    // stretches they reach and leaves the others' pictures standing.
    static constexpr CGFloat touchHold = 1;
    static constexpr float stretchWidth = 64;
    // Such a bank takes its turns this many a second: a turn lays out every stretch, where a change in place
    // between them lays out only those it reaches.
    static constexpr CGFloat touchedTurns = 1;

    class Bank;

    // One column of snow along a shelf.
    struct Column {
        CGFloat depth = 0;   // points of snow above the shelf
        CGFloat profile = 1; // the column's share of the target depth, near 1
        CGFloat grain = 0;   // per-column noise, -1...1
        friend bool operator==(const Column&, const Column&) = default;
    };

    // One cross-section of a drift at one x.
    struct Section {
        CGPoint bottom;   // foot of the drift (below the shelf line where snow overhangs)
        CGPoint shoulder; // at 34 percent of the height
        CGPoint crest;    // top of the snow
        CGFloat height = 0;
        CGFloat rim = 0;   // 0 at the rounded ends, 1 away from them
        CGFloat cover = 0; // opacity from the depth
        CGVector crestNormal;
        CGVector lipNormal;

        Section() = default;
        Section(CGPoint bottom, CGPoint shoulder, CGPoint crest, CGFloat height, CGFloat rim, CGFloat cover)
            : bottom(bottom), shoulder(shoulder), crest(crest), height(height), rim(rim), cover(cover) {}
        // The cross-section of `bank` at x.
        Section(const Bank& bank, CGFloat x);
    };

    // One clump of snow in the air.
    struct Flurry {
        CGPoint point;
        CGVector velocity;           // points per second
        CGFloat radius = 0;          // points
        CGFloat volume = 0;          // square points of snow carried
        uint64_t source = 0;         // the shelf it left; it never lands there again
        int zIndex = 0;              // the source shelf's depth
        bool fine = false;           // a grain of a window stream
        std::optional<CGFloat> soft; // life left of a farewell clump, seconds
    };

    // A stretch of sections drawn as one drift: indices lower ..< upper.
    struct Run {
        int lower = 0;
        int upper = 0;
        friend bool operator==(const Run&, const Run&) = default;
    };

    // A glint on deep snow.
    struct Speck {
        CGPoint at;
        bool bright = false;
        CGFloat shine = 0;
    };

    // Snow shaken off at one time.
    struct Shed {
        CGFloat time = 0;
        CGFloat volume = 0;
    };

    // The snow on one shelf.
    class Bank {
    public:
        explicit Bank(const Shelf& shelf);

        Shelf shelf;
        std::vector<Column> columns;
        bool dirty = true;     // laid out again by the next draw
        bool local = false;    // a change in place made it dirty: the next layout shows `laidOut`
        CGFloat unseen = 0;    // depth changed since the last layout, summed over the columns
        bool creeping = false; // slow change enough to show waits for the bank's next turn
        bool crept = false;    // slow change since the last pace check
        int64_t turn = 0;      // the turn of the last layout
        // The column depths of the last layout; on a bank changed in place, with those changes since, so
        // that a layout between the bank's turns moves only the snow changed that way.
        std::vector<CGFloat> laidOut;
        std::optional<CGFloat> touched; // the time of its last change in place, while within `touchHold`
        CGFloat veil = 1;
        std::optional<CGFloat> minimized;
        std::vector<Section> sections;
        std::vector<Run> runs;
        std::vector<Speck> specks;
        // The sections of `runs` that a live bank is drawn from, run after run, each run's list led by its
        // length: picked by the first draw after `rebuild`, which empties it.
        mutable std::vector<uint32_t> pieces;
        uint64_t layout = 0; // names its last layout; no other layout of any bank has had it
        // The versions of the stretch groups of a bank changed in place, from its first stretch on, as drawn
        // at `stretchesDrawn` (its layout and what the caller named).
        mutable std::vector<uint64_t> stretchVersions;
        mutable uint64_t stretchesDrawn = 0;
        CGFloat step = 6;
        CGFloat lastMotion = -std::numeric_limits<CGFloat>::infinity();
        bool newToStage = false;
        CGVector velocity;
        std::optional<CGFloat> stamp;
        std::vector<Shed> history;
        std::map<int64_t, Column> trimmed;
        int64_t first = 0;
        CGFloat phase = 0;
        CGFloat rest = 0;
        CGFloat pause = 2;
        CGFloat stream = 0;
        bool streamRight = false;

        // Rebuilds the column grid for the current `shelf`; `leftMove` is how far its left end moved
        // (positive to the right), so the snow stays in place on screen.
        void resize(CGFloat leftMove);
        // The column at or left of x, clamped to 0 ... count - 2.
        int index(CGFloat x) const;
        // The snow depth at x, smooth between columns and rounded off at the open ends of windows and the
        // Dock.
        CGFloat depth(CGFloat x) const;
        // x of column i.
        CGFloat columnX(int i) const { return shelf.x + phase + i * step; }
        // Adds `delta` to column i's depth and accounts the change: the next draw lays the drift out again
        // once the changes since the last layout add up to more than a third of a point.
        void change(int i, CGFloat delta);
        // Lays the whole bank out again by the next draw.
        void relayout() {
            dirty = true;
            local = false;
        }
        // Notes a change in place at `now`; a bank not so changed before is laid out again, its groups going
        // from one to a stretch's each.
        void touch(CGFloat now) {
            if (!touched) relayout();
            touched = now;
        }
        // The same for slow change: the layout waits for the bank's turn (`SnowPack::creepTurns`).
        void creep(int i, CGFloat delta);
        void noteCreep(CGFloat change);
        // Whether x lies inside one of the shelf's spans, ends included.
        bool open(CGFloat x) const;
    };

    // A bank whose shelf has gone, fading out.
    struct Ghost {
        std::unique_ptr<Bank> bank;
        CGFloat age = 0;
    };

    // The live banks by shelf id; iterates in ascending id.
    class BankMap {
    public:
        class Iterator {
        public:
            using Base = std::vector<std::unique_ptr<Bank>>::const_iterator;
            explicit Iterator(Base b) : base(b) {}
            Bank& operator*() const { return **base; }
            Bank* operator->() const { return base->get(); }
            Iterator& operator++() {
                ++base;
                return *this;
            }
            friend bool operator==(const Iterator&, const Iterator&) = default;

        private:
            Base base;
        };

        BankMap();
        // The bank of a shelf id, or nullptr.
        Bank* find(uint64_t id) const;
        bool contains(uint64_t id) const { return find(id) != nullptr; }
        size_t size() const { return items.size(); }
        bool empty() const { return items.empty(); }
        Iterator begin() const { return Iterator(items.begin()); }
        Iterator end() const { return Iterator(items.end()); }

        // Stores a bank under its shelf id, replacing and returning any bank there.
        std::unique_ptr<Bank> put(std::unique_ptr<Bank> bank);
        // Takes the bank of a shelf id out of the map (nullptr when none).
        std::unique_ptr<Bank> take(uint64_t id);
        void clear();

    private:
        std::vector<std::unique_ptr<Bank>> items; // ascending shelf id
        std::unordered_map<uint64_t, Bank*> lookup;
    };

    // Window snow by shelf id, shared by the snow packs of one desktop.
    class Ledger {
    public:
        struct Entry {
            CGFloat time = 0;
            CGFloat width = 0;
            int64_t first = 0;
            CGFloat phase = 0;
            std::vector<Column> columns;
        };
        std::map<uint64_t, Entry> entries;
    };

    SnowPack();
    ~SnowPack();
    SnowPack(const SnowPack&) = delete;
    SnowPack& operator=(const SnowPack&) = delete;

    std::shared_ptr<Ledger> ledger;
    CGFloat lastPrune = -std::numeric_limits<CGFloat>::infinity();
    bool brushing = false;
    BankMap banks;
    std::vector<Shelf> shelves;
    std::vector<Flurry> falling;
    std::vector<Ghost> ghosts;
    Seeded random{369102};
    CGFloat thaw = 0;
    CGFloat accumulated = 0;
    std::optional<CGPoint> previousPointer;
    int particleLimit = 400;
    bool masked = false;
    CGFloat viewWidth = 0;
    bool quiet = false;
    bool hushed = false;
    CGFloat clock = 0;  // the time of the last update
    CGFloat pixels = 1; // device pixels a point, as of the last update

    // Advances the snow by one frame.
    void update(const SceneFrame& frame, bool settle, bool holding);

    // Draws ghosts, the drift of every shelf (back to front, `after` called after each shelf) and the
    // flurries.
    void draw(Canvas& canvas, bool behind, std::optional<std::span<const Shelf>> ledges = std::nullopt,
              const std::function<void(const Shelf&)>& after = nullptr);
    // Appends the drift of one bank; `gone` is 0 for a live bank, the eased fading state for a ghost. A live
    // bank's drift is one group (one changed in place, one for each stretch it reaches, keyed by `driftKey`);
    // `version` names what their records follow from beyond the bank's layout and the canvas's depth limit
    // (the fade the caller lays over them), 0: the groups are drawn and not held.
    void draw(Canvas& canvas, const Bank& bank, CGFloat gone, uint64_t version = 0);
    static uint64_t driftKey(uint64_t shelf, int64_t stretch);

    // Scrapes the bank between x = a and x = b and throws the snow toward b, as loose clumps or, with a
    // chute, sprayed from that point. Answers the mean depth removed per unit of weight.
    CGFloat displace(Bank& bank, CGFloat a, CGFloat b, CGFloat strength, std::optional<CGPoint> chute);
    // Spreads `volume` square points of snow over the columns around x on the bank of a shelf.
    void pour(uint64_t shelf, CGFloat x, CGFloat volume);
    // Recomputes the bank's sections, runs and specks.
    void rebuild(Bank& bank);
    // The turn at `time` of the bank of shelf `id`, `rate` turns a second: each bank's turns are offset by
    // a share of a turn of its own, so that banks are laid out on different frames.
    static int64_t turnOf(CGFloat time, uint64_t id, CGFloat rate = creepTurns);
    // The turns a second of a bank: fewer while it is changed in place.
    static CGFloat turnsOf(const Bank& bank) { return bank.touched ? touchedTurns : creepTurns; }
    // Turns a bank whose shelf went into a ghost; with farewell, it also sheds clumps along its snow.
    void bid(std::unique_ptr<Bank> bank, bool farewell);
    // Removes every bank, flurry and ghost.
    void clear();

    // The snow depth on a shelf at x when x lies in one of its open spans; 0 otherwise or without a bank.
    CGFloat height(uint64_t shelf, CGFloat x) const;

private:
    void moveFlurries(CGFloat dt, CGFloat T, CGFloat wind, CGFloat width);
    void trackShelves(const SceneFrame& frame, CGFloat dt, CGFloat T, CGFloat G, CGFloat D);
    void shakeOff(Bank& bank, CGVector v, CGVector v2, CGFloat elapsed, CGFloat D);
    void settlePass(CGFloat dt, bool snowing, CGFloat amount, bool lowPower);
    void runStreams(CGFloat dt, CGFloat T, CGFloat wind, bool snowing);
    void brush(const SceneFrame& frame, CGFloat T, bool holding);
    void keepLedger(CGFloat D);
    void paceLayouts();
    // Its sections, runs and specks from the columns' depths.
    void layOut(Bank& bank);
    // Notes that the bank was laid out now (`local`: from `laidOut`, the slow change left for the turn).
    void markLaidOut(Bank& bank, bool local) const;

    struct Landing {
        Bank* bank;
        CGFloat y, lo, hi;
    };
    std::vector<Landing> landings; // scratch for the flurry pass
    std::vector<Shelf> previousShelves;
    std::vector<Section> sunk;                  // a fading bank's sections as drawn, scratch
    std::vector<CGFloat> kept;                  // their presence, scratch
    std::vector<snowmath::Vertex> verts;        // drawn points of a bank's sections, scratch
    std::vector<uint32_t> order;                // drawing order of the shelves, scratch
    std::vector<uint32_t> picks;                // the sections of a run that are drawn, scratch
    std::vector<uint32_t> fading;               // those of every run of a fading bank, scratch
    std::vector<size_t> cursors;                // where each run's drawing stands, scratch
    std::vector<std::unique_ptr<Bank>> leaving; // scratch for the shelf pass
};

} // namespace kestrove
