/*
 * Reads the window list on a worker queue and turns it into shelves, occluders and full-screen
 * states per display. A read goes from sample() through collect() to merge(), which swaps in the
 * new state, chooses the delay to the next read and calls onChange. Desktop events and mouse
 * buttons enter through resample(), which makes the read under way stale and starts a new one.
 * Between reads, project() moves a dragged window in the sampled list and lays the displays out
 * again. pointer() keeps its own memory per display to find clicks, and may hurry the next read.
 */
#include "host/WindowProbe.h"

#include <algorithm>
#include <cmath>

namespace kestrove {

namespace {

// Window geometry from other clients beyond this is not believed.
constexpr CGFloat maxCoordinate = 1 << 20;

// The finite test comes first and also rejects NaN. A negative size is refused, while negative
// origins are allowed because displays can lie left of or above the primary one.
bool believable(const CGRect& r) {
    return r.isFinite() && r.size.width >= 0 && r.size.height >= 0 && std::abs(r.origin.x) <= maxCoordinate &&
           std::abs(r.origin.y) <= maxCoordinate && r.size.width <= maxCoordinate &&
           r.size.height <= maxCoordinate;
}

// The frame of a display in window-list coordinates.
CGRect listRect(const CGRect& frame, CGFloat primaryTop) {
    // Turns y-up screen coordinates into the list's y-down ones, measured from the primary
    // display's top. With primaryTop 1080, a display spanning y 1080 to 2160 starts at list y
    // -1080, directly above the primary.
    return CGRect(frame.minX(), primaryTop - frame.maxY(), frame.width(), frame.height());
}

// Inside the frame as the screen's own coordinates see it (y up: the bottom edge is outside, the top inside).
bool onScreen(CGPoint p, const CGRect& f) {
    return p.x >= f.minX() && p.x < f.maxX() && p.y > f.minY() && p.y <= f.maxY();
}

} // namespace

WindowProbe::WindowProbe(Clock& clock, Scheduler& scheduler, std::shared_ptr<WindowSource> source,
                         DesktopInput& input)
    : clock_(clock), scheduler_(scheduler), source_(std::move(source)), input_(input) {}

WindowProbe::~WindowProbe() {
    // Ends the guard on posted work and input handlers before the state they use is cleared.
    life_.end();
    stop();
}

void WindowProbe::setOwnPanels(std::vector<uint32_t> numbers) {
    // The input gets the list first because the next line moves it away. A read already under way
    // keeps the old list, since sample() copies ownPanels_ when it starts.
    input_.setOwnPanels(numbers);
    ownPanels_ = std::move(numbers);
}

std::vector<WindowProbe::Window> WindowProbe::collect(const std::vector<WindowSource::Entry>& entries,
                                                      const std::vector<uint32_t>& ownPanels) {
    std::vector<Window> out;
    out.reserve(entries.size());
    for (const WindowSource::Entry& e : entries) {
        if (e.layer < 0) continue;
        if (std::find(ownPanels.begin(), ownPanels.end(), e.number) != ownPanels.end()) continue;
        // Keeps the menu layer, everything from layer 0 up to the floating layer, and docks on
        // whatever non-negative layer they sit.
        if (!(e.layer == WindowSource::menuLayer || e.layer <= WindowSource::floatingLayer || e.dock))
            continue;
        if (!believable(e.bounds)) continue;
        const CGRect r = e.bounds;
        if (r.width() < 16 || r.height() < 12) continue;
        // A missing or non-finite alpha counts as fully opaque, so a window without a usable value
        // is kept.
        const double alpha = e.alpha && std::isfinite(*e.alpha) ? clamp01(*e.alpha) : 1.0;
        if (!(alpha > 0.08)) continue;
        Window w;
        // The sum is made in 64 bits, so the highest 32-bit window number does not wrap. Drags,
        // positions and the front window use this id, not the raw number.
        w.id = uint64_t(e.number) + 2;
        w.rect = r;
        w.isDock = e.dock;
        w.isMenuBar = e.layer == WindowSource::menuLayer && r.height() <= 64 && r.width() >= 120;
        // Collectable windows can become the front window, be dragged or make a display full
        // screen. The others still reach the layout. A normal window 64 high fails this test, one
        // 65 high can pass.
        w.canCollect = e.layer == 0 && r.width() >= 96 && r.height() > 64 && alpha > 0.35;
        w.opaque = alpha >= 0.99;
        out.push_back(w);
    }
    return out;
}

bool WindowProbe::isFullScreen(const std::vector<Window>& windows, const Screen& screen, CGFloat primaryTop) {
    const CGRect s = listRect(screen.frame, primaryTop);
    const CGFloat inset = std::max<CGFloat>(screen.topInset, 0);
    // The strip at the top where a menu bar is looked for. An inset of 24 gives max(28, 32) = 32,
    // an inset of 40 gives 44.
    const CGFloat band = std::max<CGFloat>(inset + 4, 32);
    const CGRect bar(s.minX(), s.minY(), s.width(), band);
    const bool menuShows = std::any_of(windows.begin(), windows.end(), [&](const Window& w) {
        return w.isMenuBar && w.rect.intersects(bar);
    });
    for (const Window& w : windows) {
        // The first window to pass this line decides the answer, because every path below returns.
        // A full-screen window behind a smaller collectable one on the same display therefore does
        // not count.
        if (!w.canCollect || w.isDock || w.isMenuBar || !w.rect.intersects(s)) continue;
        // The 1.5 margin forgives small gaps: on a 1920 by 1080 display at the origin, a window
        // from (1, 1) to (1919, 1079) still covers it.
        if (w.rect.contains(s.insetBy(1.5, 1.5))) return true;
        // With a top inset and no menu bar in the strip, filling the area below the inset is
        // enough. While a menu bar shows, a window that merely ends beneath it is not full screen.
        if (inset > 0 && !menuShows) {
            const CGRect below(s.minX(), s.minY() + inset, s.width(),
                               std::max<CGFloat>(s.height() - inset, 0));
            const CGRect inner = below.insetBy(1.5, 1.5);
            return !inner.isNull() && w.rect.contains(inner);
        }
        return false;
    }
    return false;
}

WindowProbe::Snapshot WindowProbe::layout(const std::vector<Window>& windows, const Screen& screen,
                                          CGFloat primaryTop) {
    const CGFloat menu = std::max(screen.topInset, screen.frame.maxY() - screen.visibleFrame.maxY());
    Snapshot snap = WindowGeometry::layout(windows, screen.frame, primaryTop, screen.visibleFrame);
    // Shelf heights are compared from the display's bottom edge. With height 1080 and a panel of
    // 24, the limit is 1080 - 30 = 1050, so a window shelf at 1050 goes and one at 1049 stays.
    // Other kinds of shelf are kept.
    const CGFloat limit = screen.frame.height() - std::max<CGFloat>(menu, 30);
    std::erase_if(snap.shelves, [&](const Shelf& s) { return s.kind == ShelfKind::window && s.y >= limit; });
    return snap;
}

std::vector<Shelf> WindowProbe::shelves(const Screen& screen) const {
    auto it = snapshots_.find(displayID(screen));
    if (it != snapshots_.end()) return it->second.shelves;
    // Before the first read, or for an unknown display, the layout runs without windows. The
    // display's own top serves as primaryTop, so no sampled state is needed.
    return WindowGeometry::layout({}, screen.frame, screen.frame.maxY(), screen.visibleFrame).shelves;
}

bool WindowProbe::covered(const Screen& screen) const {
    auto it = snapshots_.find(displayID(screen));
    return it != snapshots_.end() && it->second.covered;
}

std::vector<WindowGeometry::Occluder> WindowProbe::occluders(const Screen& screen) const {
    auto it = snapshots_.find(displayID(screen));
    return it != snapshots_.end() ? it->second.occluders : std::vector<WindowGeometry::Occluder>{};
}

CGFloat WindowProbe::primaryTop(const std::vector<Screen>& screens) const {
    // An empty display list falls back to the top remembered by the last merge that saw a display.
    return screens.empty() ? primaryTop_ : screens.front().frame.maxY();
}

void WindowProbe::start() {
    if (active_) return;
    active_ = true;
    DesktopInput::Handlers handlers;
    handlers.changed = life_.guard(*this, [](WindowProbe& p) {
        p.positions_.clear(); // no movement is inferred across the event
        p.resample();
    });
    handlers.mouse = life_.guard(*this, [](WindowProbe& p, DesktopInput::MouseEvent event, CGPoint location) {
        p.mouseEvent(event, location);
    });
    input_.watch(std::move(handlers));
    sample();
}

void WindowProbe::stop() {
    const bool wasActive = active_;
    active_ = false;
    // A read that has already begun cannot be recalled. The new generation makes merge() ignore
    // its answer, while the flag below stops one that has not yet run.
    ++generation_;
    if (pending_) scheduler_.cancel(pending_);
    pending_ = 0;
    if (reading_) *reading_ = false;
    reading_.reset();
    if (wasActive) input_.unwatch();
    needsFollowUp_ = false;
    snapshots_.clear();
    fullScreens_.clear();
    mice_.clear();
    positions_.clear();
    sampled_.clear();
    drag_.reset();
    fastUntil_ = sampleTime_ = geometryTime_ = windowMovingUntil_ = switchedUntil_ = 0;
    frontWindow_.reset();
}

void WindowProbe::resample() {
    if (!active_) return;
    fastUntil_ = clock_.uptime() + 0.3;
    // Marks the next merge as following an event: a change then counts as structural, and another
    // read comes after 0.01 s to catch a desktop that is still settling.
    needsFollowUp_ = true;
    ++generation_;
    if (reading_) *reading_ = false;
    reading_.reset();
    sample();
}

void WindowProbe::sample() {
    // One current read at a time: while reading_ is set, further calls do nothing, and merge()
    // clears it when the answer arrives.
    if (!active_ || reading_) return;
    if (pending_) scheduler_.cancel(pending_);
    pending_ = 0;
    auto run = std::make_shared<std::atomic<bool>>(true);
    reading_ = run;
    auto deliver = life_.guard(*this, [](WindowProbe& p, Result result) { p.merge(std::move(result)); });
    worker_.async([run, source = source_, own = ownPanels_, generation = generation_, &clock = clock_,
                   &scheduler = scheduler_, deliver] {
        // Touches no probe state: everything it needs came by value.
        if (!*run) return;
        Result result;
        result.generation = generation;
        result.time = clock.uptime();
        // A failed read leaves windows unset, which merge() answers with a retry. An empty list is
        // a valid answer and replaces the old state.
        if (auto reading = source->read()) {
            result.windows = collect(reading->entries, own);
            result.pointer = reading->pointer;
        }
        scheduler.post([deliver, result = std::move(result)]() mutable { deliver(std::move(result)); });
    });
}

void WindowProbe::scheduleSample(double delay) {
    pending_ = scheduler_.after(delay, life_.guard(*this, [](WindowProbe& p) {
        // The timer has fired, so its handle is cleared before sample() could try to cancel it.
        p.pending_ = 0;
        p.sample();
    }));
}

void WindowProbe::merge(Result result) {
    // A stale answer must leave reading_ alone, because that may already belong to the newer read
    // started by resample().
    if (!active_ || result.generation != generation_) return;
    reading_.reset();
    if (!result.windows) {
        // The old geometry stays in place after a failed read. The first retry after an event is
        // quick, later ones wait 0.25 s.
        scheduleSample(needsFollowUp_ ? 0.01 : 0.25);
        needsFollowUp_ = false;
        return;
    }
    const std::vector<Window>& list = *result.windows;
    const std::vector<Screen> screens = input_.screens();
    if (!screens.empty()) primaryTop_ = screens.front().frame.maxY();

    std::set<uint32_t> full;
    std::map<uint32_t, Snapshot> snaps;
    for (const Screen& screen : screens) {
        const uint32_t id = displayID(screen);
        if (!list.empty() && isFullScreen(list, screen, primaryTop_)) full.insert(id);
        snaps[id] = layout(list, screen, primaryTop_);
    }

    const double now = clock_.uptime();
    // snapshots_ may already hold geometry from project(), so a read that confirms the projected
    // position reports no change.
    const bool changed = snaps != snapshots_ || full != fullScreens_;
    const bool sameIds = std::equal(list.begin(), list.end(), sampled_.begin(), sampled_.end(),
                                    [](const Window& a, const Window& b) { return a.id == b.id; });
    // Must be worked out before the members below are overwritten, since it compares the new read
    // with the previous one. A window that merely moves gives changed without structural, unless
    // an event or a full-screen change is involved.
    const bool structural =
        changed && (needsFollowUp_ || snapshots_.empty() || full != fullScreens_ || !sameIds);
    fullScreens_ = std::move(full);
    if (changed) {
        snapshots_ = std::move(snaps);
        fastUntil_ = std::max(fastUntil_, now + 0.18);
    }

    // Window motion and drags. A drag is stamped when its read's answer is taken in, not when the read
    // began: a busy main loop takes answers in late, and the projection must not stop for that.
    const bool left = leftDown();
    const std::optional<WindowDrag> prior = drag_;
    std::optional<WindowDrag> next;
    std::optional<uint64_t> front;
    std::map<uint64_t, CGRect> moved;
    for (const Window& w : list) {
        if (w.isDock || w.isMenuBar) continue;
        if (w.canCollect && !front) front = w.id;
        auto old = positions_.find(w.id);
        if (old != positions_.end() && w.canCollect) {
            // Compares one read with the next, not with projected rectangles, because project()
            // leaves positions_ untouched.
            if (old->second != w.rect) windowMovingUntil_ = now + (left ? 0.3 : 0.15);
            if (left) {
                if (prior) {
                    // Another window cannot take over a running drag, and a change of size ends it
                    // because next then stays empty. Without a prior drag, a window's step since
                    // the last read is weighed against the pointer's.
                    if (w.id == prior->id && w.rect.size == prior->rect.size)
                        next = prior->continued(w.rect, result.pointer, now);
                } else if (!next) {
                    next = WindowDrag::started(w.id, old->second, w.rect, samplePoint_, result.pointer, now);
                }
            }
        }
        moved[w.id] = w.rect;
    }
    samplePoint_ = result.pointer;
    sampleTime_ = result.time;
    sampled_ = list;
    drag_ = next;
    positions_ = std::move(moved);

    // The first front window seen after a start is no switch. Losing the front window altogether
    // does count as one.
    if (frontWindow_ && front != frontWindow_) switchedUntil_ = now + 1.6;
    frontWindow_ = front;

    double delay = 0.1;
    if (needsFollowUp_) {
        delay = 0.01;
    } else if (left || windowMovingUntil_ > now) {
        delay = 1.0 / 60;
    } else if (fastUntil_ > now) {
        delay = 1.0 / 30;
    }
    // The delay runs from the start of the read, so a slow read does not lower the rate. A read
    // begun at 10.000 and merged at 10.012 with a delay of 1/60 waits about 0.005 s more.
    scheduleSample(std::max(0.0, result.time + delay - clock_.uptime()));

    // Called once the new state is in place and the next read is scheduled, so the callback sees
    // finished geometry.
    if (changed && onChange) onChange(structural);
    needsFollowUp_ = false;
}

void WindowProbe::mouseEvent(DesktopInput::MouseEvent event, CGPoint location) {
    if (!active_) return;
    switch (event) {
    case DesktopInput::MouseEvent::leftDown:
        drag_.reset();
        for (const Window& w : sampled_) {
            if (w.isDock || w.isMenuBar) continue;
            if (!w.rect.contains(location)) continue;
            // Arms the drag on the frontmost window under the pointer, before any movement is
            // seen. If that window is not collectable, the search still stops, so a window behind
            // it is not picked up.
            if (w.canCollect) drag_ = WindowDrag{w.id, w.rect, location, std::nullopt};
            break;
        }
        break;
    case DesktopInput::MouseEvent::leftUp:
        drag_.reset();
        break;
    case DesktopInput::MouseEvent::rightUp:
        break;
    }
    resample();
}

void WindowProbe::project(double time) {
    // The geometry is at least as new as the last read, even when nothing is being dragged.
    geometryTime_ = std::max(geometryTime_, sampleTime_);
    if (!drag_ || !leftDown()) return;
    auto it =
        std::find_if(sampled_.begin(), sampled_.end(), [&](const Window& w) { return w.id == drag_->id; });
    if (it == sampled_.end()) return;
    const std::vector<Screen> screens = input_.screens();
    const CGFloat top = primaryTop(screens);
    const CGPoint location = input_.state().location;
    // The input reports y up, while window rectangles are y down from the primary top.
    const CGPoint pointer{location.x, top - location.y};
    const std::optional<CGRect> r = drag_->projected(it->rect, pointer, time);
    if (!r) return;
    CGFloat minY = r->minY();
    for (const Screen& screen : screens) {
        if (onScreen(location, screen.frame)) {
            // Keeps the window's top edge from rising above the visible frame of the display under
            // the pointer. With top 1080 and a visible frame ending at 1056, minY is at least 24.
            minY = std::max(minY, top - screen.visibleFrame.maxY());
            break;
        }
    }
    // Written into sampled_, so the layouts below and the hit test in mouseEvent() use the
    // projected place until the next read replaces it.
    it->rect = CGRect(r->minX(), minY, r->width(), r->height());
    geometryTime_ = time;
    for (const Screen& screen : screens) snapshots_[displayID(screen)] = layout(sampled_, screen, top);
}

PointerSample WindowProbe::pointer(const Screen& screen, bool onGlass) {
    if (!active_) return {};
    const uint32_t id = displayID(screen);
    const double now = clock_.uptime();
    const DesktopInput::State state = input_.state();
    const CGRect frame = screen.frame;
    const bool inside = onScreen(state.location, frame);
    const bool left = (state.buttons & 1) != 0;
    bool recentKey = false;
    uint32_t modifiers = 0;
    // Key activity and modifiers are reported just for the display that holds the pointer.
    if (inside) {
        recentKey = input_.secondsSinceKeyDown() < 0.35;
        modifiers = state.modifiers;
    }
    const std::optional<uint32_t> count =
        onGlass ? std::optional<uint32_t>(input_.leftDownCount()) : std::nullopt;

    auto found = mice_.find(id);
    // On the first call for a display, the current state doubles as the previous one, so a button
    // already held is not taken for a click.
    const Mouse prev = found != mice_.end() ? found->second : Mouse{now, left, count, inside, std::nullopt};
    const double dt = now - prev.time;
    const CGPoint p{state.location.x - frame.minX(), state.location.y - frame.minY()};

    const bool newlyDown = left && !prev.down;
    bool edge = false, counted = false;
    if (inside && prev.inside) {
        if (onGlass) {
            // Unsigned subtraction survives the counter's wrap: from 4294967295 to 0 gives 1. A
            // delta of 2 means both presses of a double click fell between two calls, which the
            // button state alone would miss.
            const uint32_t delta = prev.glassClicks ? *count - *prev.glassClicks : 0;
            counted = delta == 2;
            edge = delta != 0 || newlyDown;
        } else {
            edge = newlyDown;
        }
    }

    const double interval = input_.doubleClickInterval();
    auto near = [&](const Mouse::Click& c) { return distance(c.point, p) <= 5 && now - c.time <= interval; };
    bool clicked = false, doubleClicked = false;
    std::optional<Mouse::Click> waiting = prev.click;
    // After a gap of more than 0.25 s between calls, the waiting click is dropped and a new press
    // is not reported as a click either.
    if (dt > 0.25) {
        waiting.reset();
    } else if (edge) {
        clicked = true;
        if ((waiting && near(*waiting)) || counted) {
            doubleClicked = true;
            // Clearing the waiting click makes a third quick press start a new pair instead of a
            // second double click.
            waiting.reset();
        } else {
            waiting = Mouse::Click{now, p};
        }
    } else if (!(inside && waiting && near(*waiting))) {
        waiting.reset();
    }
    mice_[id] = Mouse{now, left, count, inside, waiting};

    // A button change seen here, or typing outside a fast spell, brings the next read forward
    // instead of waiting out the timer.
    if ((inside && left != prev.down) || (recentKey && now >= fastUntil_)) {
        fastUntil_ = now + 0.18;
        sample();
    }

    PointerSample s;
    s.point = p;
    s.isInside = inside;
    s.option = modifiers & DesktopInput::option;
    s.shift = modifiers & DesktopInput::shift;
    s.control = modifiers & DesktopInput::control;
    s.command = modifiers & DesktopInput::command;
    s.primaryDown = left && inside;
    s.leftDown = left;
    s.clicked = clicked;
    s.doubleClicked = doubleClicked;
    s.anyButtonDown = state.buttons != 0;
    s.recentKeyDown = recentKey;
    return s;
}

} // namespace kestrove
