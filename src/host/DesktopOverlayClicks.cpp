// The overlay's click panels: the hand over a grabbable visitor, the presents, and the manual cover.
#include <algorithm>
#include <cmath>
#include <functional>

#include "host/DesktopOverlay.h"
#include "host/WindowProbe.h"
#include "visitors/folk/Hearth.h"
#include "visitors/folk/Snowfolk.h"
#include "visitors/holiday/ChristmasTree.h"
#include "visitors/holiday/Sleigh.h"
#include "visitors/holiday/Yeti.h"
#include "visitors/pet/Pet.h"
#include "visitors/pet/Plow.h"

namespace kestrove {

namespace {

// Grows a box outward to whole coordinates, so an edge pair of 10.2 and 19.5 becomes 10 and 20. A
// null box is returned as it is, before any arithmetic on its edges.
CGRect integral(const CGRect& r) {
    if (r.isNull()) return r;
    CGFloat x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    return CGRect(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
}

// Keeps the part of `r` on `point`'s side of `wall`; null when the point lies inside the wall.
void clipAway(CGRect& r, const CGRect& wall, CGPoint point) {
    if (!wall.intersects(r)) return;
    CGRect i = integral(wall);
    // The sides are tried in a fixed order, left and right first, so a wall diagonal to the point
    // costs width and not height. With r from 0 to 100 on both axes, a wall from 60 to 80 on both
    // and the point at (50, 50), r keeps its full height and ends at x 60.
    if (i.minX() > point.x) {
        r = CGRect(r.minX(), r.minY(), std::max(i.minX() - r.minX(), 0.0), r.height());
    } else if (i.maxX() <= point.x) {
        CGFloat maxX = r.maxX();
        r = CGRect(i.maxX(), r.minY(), std::max(maxX - i.maxX(), 0.0), r.height());
    } else if (i.minY() > point.y) {
        r = CGRect(r.minX(), r.minY(), r.width(), std::max(i.minY() - r.minY(), 0.0));
    } else if (i.maxY() <= point.y) {
        CGFloat maxY = r.maxY();
        r = CGRect(r.minX(), i.maxY(), r.width(), std::max(maxY - i.maxY(), 0.0));
    } else {
        r = CGRect::null();
    }
}

// An occluder holds its centre and then its half sizes: {50, 40, 10, 5} is the box at (40, 35), 20
// wide and 10 high.
CGRect occluderRect(const WindowGeometry::Occluder& o) {
    return CGRect(o[0] - o[2], o[1] - o[3], 2.0 * o[2], 2.0 * o[3]);
}

// Holding one of these refuses a click outright. Option is left out because clickPoint gives it a
// narrower rule of its own.
constexpr uint32_t refusingModifiers = DesktopInput::shift | DesktopInput::control | DesktopInput::command;

} // namespace

// Cuts a wanted box down to the part that may take clicks, in coordinates local to the display.
// The first `depth` blockers count as standing in front; `avoid` cuts at every depth. The result
// lies on the point's side of each wall but need not contain the point, so a caller that needs
// this must test it.
std::optional<CGRect> DesktopOverlay::hitRect(CGRect rect, CGPoint point, int depth) const {
    if (!rect.isFinite() || !std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    CGRect r = integral(rect).intersection(CGRect(0, 0, geometry.width(), geometry.height()));
    for (const CGRect& a : avoid) clipAway(r, a, point);
    if (depth > 0) {
        size_t n = std::min(static_cast<size_t>(depth), blockers.size());
        for (size_t i = 0; i < n; ++i) clipAway(r, occluderRect(blockers[i]), point);
    }
    if (r.isEmpty()) return std::nullopt;
    return r;
}

CGPoint DesktopOverlay::pointerLocal() const {
    CGPoint at = services_.input->state().location;
    return {at.x - geometry.minX(), at.y - geometry.minY()};
}

// Decides at the moment of a click whether it counts, and where. It reads the pointer, modifiers
// and occluders afresh, because the click panels were placed for an earlier frame and things may
// have moved since. An empty result means the click is ignored.
std::optional<CGPoint> DesktopOverlay::clickPoint(bool gift) const {
    if (!world) return std::nullopt;
    DesktopInput::State state = services_.input->state();
    CGPoint p{state.location.x - geometry.minX(), state.location.y - geometry.minY()};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    if (coverUp()) return std::nullopt;
    for (const CGRect& a : avoid)
        if (a.contains(p)) return std::nullopt;
    if (state.modifiers & refusingModifiers) return std::nullopt;
    // With option held, the one thing that can be clicked is a finished snowman within reach;
    // presents refuse it.
    if (state.modifiers & DesktopInput::option) {
        if (gift) return std::nullopt;
        const Snowfolk::Resident* r = world->folk->reachable(p);
        if (!r || !r->isFinishedSnowman()) return std::nullopt;
    }
    // The probe is not owned here, so the watch must be tested before the pointer is used.
    if (behindWindows && windowProbe && !probeAlive_.expired()) {
        std::vector<WindowGeometry::Occluder> occluders = windowProbe->occluders(screen);
        int depth = world->touchDepth(p, static_cast<int>(occluders.size()), gift);
        if (depth > 0) {
            size_t n = std::min(static_cast<size_t>(depth), occluders.size());
            float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
            for (size_t i = 0; i < n; ++i) {
                const auto& o = occluders[i];
                // The edges count as covered: a centre of 50 with a half width of 10 refuses x
                // from 40 to 60 inclusive.
                if (std::abs(x - o[0]) <= o[2] && std::abs(y - o[1]) <= o[3]) return std::nullopt;
            }
        }
    }
    return p;
}

// Places the hand panel for this frame: over whatever can be touched under the pointer, else over
// a visiting Yeti, else nowhere. It needs `panel` to exist once there is something to cover.
void DesktopOverlay::reachOut(const SceneFrame& frame) {
    if (closed || !world) return;
    // During a grip the hand is neither moved nor hidden, it only stops taking the mouse. The
    // first placement after the grip turns that back on.
    if (world->gripped()) {
        if (hand) hand->setIgnoresMouse(true);
        return;
    }
    const PointerSample& pointer = frame.pointer;
    std::optional<CGRect> clipped;
    // Being inside the display and holding option are kept out of `plain`, because the Yeti
    // fallback must work with the pointer elsewhere, while the snowman rule needs option.
    const bool plain = !hasCover() && !pointer.shift && !pointer.control && !pointer.command &&
                       !pointer.anyButtonDown && !hasFrost();
    bool allowed = plain && pointer.isInside;
    if (allowed && pointer.option) {
        const Snowfolk::Resident* r = world->folk->reachable(pointer.point);
        allowed = r && r->isFinishedSnowman();
    }
    if (allowed) {
        if (std::optional<CGRect> area = world->touchArea(pointer.point)) {
            int depth = world->touchDepth(pointer.point, static_cast<int>(blockers.size()), false);
            // The area grows by 4 points on each side, so 40 by 40 becomes 48 by 48, before the
            // walls cut it. What is left is dropped if the pointer is not in it.
            clipped = hitRect(area->insetBy(-4, -4), pointer.point, depth);
            if (clipped && !clipped->contains(pointer.point)) clipped.reset();
        }
    }
    // Nothing under the pointer: the hand waits over a Yeti that can be hit, so that a press arriving with
    // the pointer (a quick hand, a script) is a hit and does not fall through to what lies under the snow.
    if (!clipped && plain && !pointer.option && world->yeti->visit) {
        // Depth and clipping are measured from the chest, not the pointer, so the part kept is the
        // one around the Yeti's own body.
        const CGPoint chest = world->yeti->chest(*world->yeti->visit);
        if (std::optional<CGRect> area = world->yeti->touchArea(chest)) {
            int depth = world->touchDepth(chest, static_cast<int>(blockers.size()), false);
            clipped = hitRect(area->insetBy(-4, -4), chest, depth);
        }
    }
    if (!clipped) {
        if (hand && hand->isVisible()) hand->orderOut();
        return;
    }
    if (!hand) {
        hand = std::make_unique<HandPanel>(services_.panels->make(CGRect(0, 0, 40, 40), false));
        hand->setIgnoresMouse(false);
        hand->press = life_.guard(*this, std::mem_fn(&DesktopOverlay::handPress));
        hand->release = life_.guard(*this, std::mem_fn(&DesktopOverlay::handRelease));
    }
    // One level above the overlay's panel, set at each placement so that the hand follows when the
    // panel changes level.
    hand->setLevel(panel->level() + 1);
    hand->setIgnoresMouse(false);
    hand->setFrame(clipped->offsetBy(geometry.minX(), geometry.minY()));
    if (!hand->isVisible()) hand->orderFront();
}

// Being hit is not enough: clickPoint must still accept the live pointer. Option and the double
// click come from the click itself.
void DesktopOverlay::handPress(const PanelWindow::Click& click) {
    if (std::optional<CGPoint> p = clickPoint(false))
        world->press(*p, (click.modifiers & DesktopInput::option) != 0, click.clickCount > 1);
}

// Does not ask clickPoint, so letting go works even where a press would be refused, such as with
// shift held or a cover up.
void DesktopOverlay::handRelease() {
    if (!world) return;
    world->folk->release(pointerLocal());
    world->pet->handDown = false;
    world->tree->handDown = false;
}

// Works out the clickable boxes for the presents and passes them on only when they differ from the
// last request, so an unchanged sleigh posts nothing.
void DesktopOverlay::placeGifts() {
    const Sleigh& sleigh = *world->sleigh;
    if (coverUp() || sleigh.parcels.empty()) {
        if (!desiredGiftBoxes.empty() || activeGiftCount > 0) scheduleGifts({});
        return;
    }
    giftScratch_.clear();
    int background = static_cast<int>(blockers.size());
    for (const CGRect& g : sleigh.gifts) {
        // Each present gets its own depth, taken at its middle, so one can be cut by a window that
        // another lies in front of.
        int depth = world->touchDepth(g.mid(), background, true);
        if (std::optional<CGRect> clipped = hitRect(g, world->frame.pointer.point, depth))
            giftScratch_.push_back(*clipped);
    }
    if (giftScratch_ != desiredGiftBoxes) scheduleGifts(giftScratch_);
}

// Panels change on a later turn of the scheduler. Several calls before then share one flush, which
// uses the boxes of the last call.
void DesktopOverlay::scheduleGifts(std::vector<CGRect> boxes) {
    desiredGiftBoxes = std::move(boxes);
    if (giftSyncQueued) return;
    giftSyncQueued = true;
    services_.scheduler->post(life_.guard(*this, [](DesktopOverlay& o) {
        // Cleared before the flush, so that a request made during it would be posted again.
        o.giftSyncQueued = false;
        o.flushGifts();
    }));
}

// Makes the present panels match the wanted boxes, reusing the pool and growing it when short.
// Going from three boxes to one moves the first panel and hides the other two, which stay in the
// pool.
void DesktopOverlay::flushGifts() {
    if (closed) return;
    if (!panel->isVisible() || desiredGiftBoxes.empty()) {
        hideActiveGifts();
        return;
    }
    int level = panel->level() + 1;
    while (giftPanels.size() < desiredGiftBoxes.size()) giftPanels.push_back(makeGift());
    for (size_t i = 0; i < desiredGiftBoxes.size(); ++i) {
        GiftTarget& gift = *giftPanels[i];
        CGRect rect =
            integral(desiredGiftBoxes[i].offsetBy(geometry.minX(), geometry.minY()).intersection(geometry));
        gift.setLevel(level);
        if (!rect.isNull()) gift.setFrame(rect);
        gift.setIgnoresMouse(false);
        // The click is resolved by its point and not by the panel's index, so a panel reused for
        // another present needs no record of which one it covers.
        gift.action = life_.guard(*this, [](DesktopOverlay& o) {
            if (std::optional<CGPoint> p = o.clickPoint(true)) o.world->sleigh->open(*p);
        });
        if (!gift.isVisible()) gift.orderFront();
    }
    for (size_t i = desiredGiftBoxes.size(); i < activeGiftCount && i < giftPanels.size(); ++i) {
        GiftTarget& gift = *giftPanels[i];
        gift.action = nullptr;
        gift.setIgnoresMouse(true);
        if (gift.isVisible()) gift.orderOut();
    }
    activeGiftCount = desiredGiftBoxes.size();
}

void DesktopOverlay::hideActiveGifts() {
    for (size_t i = 0; i < activeGiftCount && i < giftPanels.size(); ++i) {
        GiftTarget& gift = *giftPanels[i];
        gift.action = nullptr;
        gift.setIgnoresMouse(true);
        if (gift.isVisible()) gift.orderOut();
    }
    activeGiftCount = 0;
}

// A cover the user did not start leaves clicks alone, and so does a manual one while there is ice
// without a story.
bool DesktopOverlay::wantsCoverClicks() const {
    if (!world || !world->plow->cover || !world->plow->cover->manual) return false;
    return !world->hearth->ice || world->hearth->ice->story;
}

void DesktopOverlay::updateCoverClicks() {
    bool wanted = wantsCoverClicks();
    // Repeated calls in the same state must stop here, or each would restart the fallback timer
    // and put off its end.
    if (wanted == blocked) return;
    blocked = wanted;
    panel->setIgnoresMouse(!wanted);
    if (grabTimeout) services_.scheduler->cancel(*grabTimeout);
    grabTimeout.reset();
    if (wanted) scheduleCoverFallback(coverFallback);
}

// Cancels the pending timer first, so at most one fallback is waiting.
void DesktopOverlay::scheduleCoverFallback(double after) {
    if (grabTimeout) services_.scheduler->cancel(*grabTimeout);
    grabTimeout = services_.scheduler->after(
        after, life_.guard(*this, std::mem_fn(&DesktopOverlay::coverFallbackFired)));
}

void DesktopOverlay::coverFallbackFired() {
    // The timer has fired, so its handle is dropped before anything else could try to cancel it.
    // The cover may have ended meanwhile, hence the second test.
    grabTimeout.reset();
    if (!wantsCoverClicks()) return;
    world->cancelCover();
    hidePanels();
}

} // namespace kestrove
