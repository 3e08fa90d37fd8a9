#include "platform/null/SyntheticDesktop.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestrove {

namespace {

constexpr uint32_t dockNumber = 0x100;

struct Place {
    CGFloat x, y, w, h; // fractions of the display
    unsigned colour;
};

// Back to front; the last one of those shown is the dragged one.
constexpr Place places[] = {
    {0.08, 0.34, 0.40, 0.46, 0x3b4252}, {0.55, 0.26, 0.36, 0.44, 0x4c566a},
    {0.30, 0.16, 0.34, 0.36, 0x5e6f8a}, {0.04, 0.58, 0.22, 0.30, 0x434c5e},
    {0.70, 0.60, 0.24, 0.28, 0x3e4a61}, {0.18, 0.08, 0.20, 0.22, 0x56627a},
    {0.62, 0.06, 0.26, 0.18, 0x4a5870}, {0.42, 0.52, 0.18, 0.30, 0x5a6781},
};

constexpr int placed = static_cast<int>(std::size(places));

// The place of window i beyond the eight above: spread over the display by a golden-ratio sequence.
Place extra(int i) {
    auto part = [](double x) { return x - std::floor(x); };
    const double a = part(0.13 + 0.6180339887 * i), b = part(0.29 + 0.7548776662 * i);
    const double w = 0.16 + 0.16 * part(0.5 + 0.5698402910 * i),
                 h = 0.16 + 0.18 * part(0.3 + 0.4142135624 * i);
    return {a * (0.96 - w) + 0.02, b * (0.86 - h) + 0.08, w, h, 0x3b4252u + 0x030507u * unsigned(i % 8)};
}

} // namespace

SyntheticDesktop::SyntheticDesktop(CGSize s, int count) : size(s), count_(std::clamp(count, 1, maxWindows)) {
    layout(0);
}

void SyntheticDesktop::layout(CGFloat t) {
    const CGFloat W = size.width, H = size.height;
    dock = CGRect(W * 0.5 - 300, 0, 600, 64);
    auto ramp = [](CGFloat x) { return std::clamp(x, 0.0, 1.0); };
    const CGFloat drag = ramp((t - 3) / 2) - ramp((t - 9) / 2);
    windows.clear();
    // The dragged window is the third (front-most of the first three) so that three windows give the
    // classic arrangement; more windows stack behind it.
    std::vector<int> order;
    for (int i = count_ - 1; i >= placed; --i) order.push_back(i);
    for (int i = 0; i < std::min(count_, placed); ++i)
        if (i != 2) order.push_back(i);
    if (count_ > 2) order.push_back(2);
    for (int i : order) {
        const Place p = i < placed ? places[i] : extra(i);
        CGRect r(W * p.x, H * p.y, W * p.w, H * p.h);
        if (i == 2) r.origin.x += drag * W * 0.25;
        windows.push_back({static_cast<uint32_t>(0x200 + i), r, p.colour});
    }
}

DesktopInput::Screen SyntheticDesktop::screen() const {
    DesktopInput::Screen s;
    s.id = 1;
    s.name = "SYNTHETIC-1";
    s.frame = CGRect(0, 0, size.width, size.height);
    s.visibleFrame = CGRect(0, 0, size.width, size.height - 28);
    return s;
}

WindowSource::Reading SyntheticDesktop::reading(CGPoint pointer) const {
    WindowSource::Reading r;
    const CGFloat H = size.height;
    auto listed = [H](const CGRect& rect) {
        return CGRect(rect.minX(), H - rect.maxY(), rect.width(), rect.height());
    };
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        WindowSource::Entry e;
        e.number = it->number;
        e.bounds = listed(it->rect);
        r.entries.push_back(e);
    }
    WindowSource::Entry d;
    d.number = dockNumber;
    d.bounds = listed(dock);
    d.layer = WindowSource::dockLayer;
    d.dock = true;
    r.entries.push_back(d);
    r.pointer = CGPoint(pointer.x, H - pointer.y);
    return r;
}

} // namespace kestrove
