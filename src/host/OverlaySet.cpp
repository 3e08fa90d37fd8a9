/*
 * Matches the overlays to the included displays and picks the overlay a command goes to. reconcile
 * snapshots the list, has plan answer in indices into it, and closes, moves or makes overlays
 * accordingly before the new list replaces the old one. Those indices hold only while list_ keeps
 * its order and size, so nothing is erased from it on the way. On a rebuild the world is handed on
 * to the new overlay.
 */
#include "host/OverlaySet.h"

#include <algorithm>
#include <map>
#include <optional>

#include "host/WindowProbe.h"
#include "scene/WinterScene.h"

namespace kestrove {

OverlaySet::Plan OverlaySet::plan(const std::vector<Current>& current, const std::vector<Screen>& included) {
    Plan p;
    // The last overlay of each display stands for it; earlier ones are displaced as the later one comes.
    std::map<std::string, std::size_t> standing;
    for (std::size_t i = 0; i < current.size(); ++i) {
        auto [it, fresh] = standing.try_emplace(current[i].id, i);
        // For current ids A, B, A the first A goes to displaced and index 2 stands for A, so at
        // most one overlay per id can be kept or rebuilt.
        if (!fresh) {
            p.displaced.push_back(it->second);
            it->second = i;
        }
    }
    for (std::size_t k = 0; k < included.size(); ++k) {
        auto it = standing.find(included[k].id);
        if (it == standing.end()) {
            p.steps.push_back({Plan::Fate::make, k, 0});
            continue;
        }
        const Current& c = current[it->second];
        bool keep = c.geometry == included[k].display.frame && !c.closed;
        p.steps.push_back({keep ? Plan::Fate::reuse : Plan::Fate::rebuild, k, it->second});
        // Taken entries leave the map, so what remains is dropped, and a display id listed twice
        // gets a fresh overlay the second time instead of the same index again.
        standing.erase(it);
    }
    for (const auto& [id, i] : standing) p.dropped.push_back(i);
    return p;
}

bool OverlaySet::reconcile(const std::vector<Screen>& included, const Maker& make,
                           const std::function<void(DesktopOverlay&)>& wire) {
    std::vector<Current> current;
    current.reserve(list_.size());
    for (const auto& o : list_) current.push_back({o->id, o->geometry, o->closed});
    const Plan p = plan(current, included);
    // Copied now, because the front overlay may be moved out of list_ below.
    std::optional<std::string> firstBefore =
        list_.empty() ? std::nullopt : std::optional<std::string>(list_.front()->id);

    for (std::size_t i : p.displaced) {
        list_[i]->world->cancelCover();
        list_[i]->closePanelsOnly();
    }

    List next;
    int firstRate = 60;
    for (const Plan::Step& step : p.steps) {
        const Screen& s = included[step.screen];
        std::unique_ptr<DesktopOverlay> o;
        switch (step.fate) {
        case Plan::Fate::make:
            o = make ? make(s, nullptr) : nullptr;
            if (!o) continue;
            wire(*o);
            break;
        case Plan::Fate::reuse:
            // This leaves a null slot in list_; displaced and dropped hold other indices, so their
            // loops do not meet it.
            o = std::move(list_[step.from]);
            o->screen = s.display;
            break;
        case Plan::Fate::rebuild: {
            DesktopOverlay& old = *list_[step.from];
            // make takes the world out of the old overlay, so afterwards only the old panels are
            // closed and no cover is cancelled through it.
            o = make ? make(s, std::move(old.world)) : nullptr;
            if (o) o->showcase = old.showcase;
            old.closePanelsOnly();
            if (!o) continue;
            wire(*o);
            break;
        }
        }
        // The rate follows the first overlay that was kept or made, which belongs to a later
        // display when make answered none for the first.
        if (next.empty()) firstRate = s.maximumFramesPerSecond;
        next.push_back(std::move(o));
    }
    std::optional<std::string> firstAfter =
        next.empty() ? std::nullopt : std::optional<std::string>(next.front()->id);

    for (std::size_t i : p.dropped) {
        list_[i]->world->cancelCover();
        list_[i]->closePanelsOnly();
    }
    list_ = std::move(next);
    frontRate_ = firstRate;
    if (!list_.empty() && std::none_of(list_.begin(), list_.end(), [](const auto& o) { return o->showcase; }))
        list_.front()->showcase = true;
    // Two empty lists also count as a change.
    return !firstBefore || !firstAfter || *firstBefore != *firstAfter;
}

DesktopOverlay* OverlaySet::showcase() const {
    for (const auto& o : list_)
        if (o->showcase) return o.get();
    return list_.empty() ? nullptr : list_.front().get();
}

bool OverlaySet::fullScreen(const DesktopOverlay& o) const {
    return probe_.fullScreens().count(WindowProbe::displayID(o.screen)) > 0;
}

DesktopOverlay* OverlaySet::actionTarget(const std::optional<std::string>& shown, CGPoint pointer, double now,
                                         bool pauseFullscreen) const {
    std::vector<DesktopOverlay*> candidates;
    for (const auto& o : list_) {
        bool paused = now >= o->exemptUntil && pauseFullscreen && fullScreen(*o);
        if (!paused) candidates.push_back(o.get());
    }
    auto first = [&](auto pred) -> DesktopOverlay* {
        auto it = std::find_if(candidates.begin(), candidates.end(), pred);
        return it == candidates.end() ? nullptr : *it;
    };
    DesktopOverlay* target = nullptr;
    // When the shown display's overlay is paused it is not among the candidates, and the choice
    // falls through to the pointer.
    if (shown) target = first([&](DesktopOverlay* o) { return o->id == *shown; });
    if (!target) target = first([&](DesktopOverlay* o) { return o->geometry.contains(pointer); });
    if (!target) target = first([](DesktopOverlay* o) { return o->showcase; });
    if (!target && !candidates.empty()) target = candidates.front();
    return target;
}

void OverlaySet::hideAll() {
    for (auto& o : list_) {
        o->world->cancelCover();
        o->hidePanels();
    }
}

void OverlaySet::closePanels() {
    for (auto& o : list_) o->closePanelsOnly();
}

void OverlaySet::closeAll() {
    for (auto& o : list_) {
        o->world->cancelCover();
        o->closePanelsOnly();
    }
    // Destroys the overlays, so pointers handed out earlier by showcase or actionTarget are no
    // longer valid.
    list_.clear();
}

} // namespace kestrove
