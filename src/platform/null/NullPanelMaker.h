/*
 * Stands in for real windows by keeping state and counting calls. The caller owns each panel,
 * while the maker keeps plain pointers to them in `made`. A panel reports its own destruction
 * through `gone`, so the maker must outlive its panels. Closing and destroying are separate:
 * `close` adds a record to `closings`, and only destruction empties the slot.
 */
#pragma once
// Panels that only record what is done to them, and their maker (compositing on unless told otherwise).
#include <algorithm>
#include <vector>

#include "platform/PanelWindow.h"

namespace kestrove {

class NullPanelMaker;

class NullPanel final : public PanelWindow {
public:
    NullPanel(NullPanelMaker& maker, uint32_t number, CGRect rect, bool surface)
        : maker(maker), number_(number), rect(rect), surface(surface) {}
    ~NullPanel() override;
    uint32_t number() const override { return number_; }
    CGRect frame() const override { return rect; }
    void setFrame(const CGRect& r) override {
        rect = r;
        ++frames;
    }
    int level() const override { return level_; }
    void setLevel(int l) override {
        level_ = l;
        ++levels;
    }
    bool ignoresMouse() const override { return ignores; }
    void setIgnoresMouse(bool v) override { ignores = v; }
    bool isVisible() const override { return visible; }
    void orderFront() override {
        visible = true;
        ++fronts;
    }
    void orderOut() override {
        visible = false;
        ++outs;
    }
    void close() override;
    double backingScale() const override { return backing; }
    void setDrawable(double s, int w, int h) override {
        scale = s;
        pixels = {w, h};
        ++drawables;
    }

    NullPanelMaker& maker;
    uint32_t number_;
    CGRect rect;
    bool surface;
    int level_ = WindowLevel::desktop + 2;
    bool ignores = true, visible = false;
    int frames = 0, levels = 0, fronts = 0, outs = 0, closes = 0, drawables = 0;
    double backing = 2, scale = 0;
    std::pair<int, int> pixels{0, 0};
};

class NullPanelMaker final : public PanelMaker {
public:
    std::unique_ptr<PanelWindow> make(const CGRect& rect, bool surface) override {
        // Numbers count up from 100 and are not reused, so a number in `closings` names one panel
        // of this maker.
        auto p = std::make_unique<NullPanel>(*this, next++, rect, surface);
        made.push_back(p.get());
        ++generation_;
        return p;
    }
    bool compositing() override { return compositor; }
    std::vector<uint32_t> ownNumbers() const override {
        std::vector<uint32_t> n;
        for (NullPanel* p : made)
            if (p) n.push_back(p->number_);
        return n;
    }
    uint64_t generation() const override { return generation_; }
    // Empties the slot instead of erasing it, so the other panels keep their index: after three
    // are made and the second destroyed, `made` still has three slots and `live` answers 2.
    void gone(NullPanel* p) {
        // The cast is needed because std::replace takes the old and new value as one type.
        std::replace(made.begin(), made.end(), p, static_cast<NullPanel*>(nullptr));
        ++generation_;
    }
    // Panels alive now.
    std::size_t live() const {
        return made.size() - std::size_t(std::count(made.begin(), made.end(), nullptr));
    }

    // A panel as it was closed.
    struct Closing {
        uint32_t number = 0;
        CGRect frame;
        bool surface = false;
    };

    std::vector<NullPanel*> made;  // every panel made, null once destroyed
    std::vector<Closing> closings; // every close, in order
    uint32_t next = 100;
    uint64_t generation_ = 0;
    bool compositor = true;
};

// Defined below the maker because the body needs its full type.
inline NullPanel::~NullPanel() {
    maker.gone(this);
}

// Copies the values, so the record outlives the panel. A closed panel stays in `ownNumbers`, and
// the generation is unchanged, until it is destroyed.
inline void NullPanel::close() {
    visible = false;
    ++closes;
    maker.closings.push_back({number_, rect, surface});
}

} // namespace kestrove
