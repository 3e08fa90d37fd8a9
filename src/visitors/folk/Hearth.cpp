#include "visitors/folk/Hearth.h"

#include <cmath>
#include <numbers>

#include "core/Seeded.h"

namespace kestrove {

Hearth::Garland::Garland(CGFloat length, uint64_t id, const std::vector<int>& row, std::optional<int> loops)
    : length(length) {
    int n = loops ? *loops : static_cast<int>(std::lround(std::isfinite(length) ? length / 82 : 0));
    n = std::clamp(n, 1, 256);
    CGFloat w = length / n;
    CGFloat sag = std::clamp(0.076 * w, 5.0, 8.0);
    auto sagOf = [&](int loop) { return (n >= 3 && (loop == 0 || loop == n - 1)) ? sag * 0.55 : sag; };
    wire.reserve(static_cast<size_t>(12 * n + 1));
    for (int i = 0; i <= 12 * n; ++i) {
        int loop = std::min(i / 12, n - 1);
        CGFloat j = i / 12.0 - loop;
        wire.push_back({10 + (i / 12.0) * w, -1.2 - 4 * sagOf(loop) * j * (1 - j)});
    }
    for (int k = 0; k <= n; ++k) pins.push_back({10 + k * w, -1.2});
    Seeded random{id};
    int k = 0;
    for (int loop = 0; loop < n; ++loop) {
        for (CGFloat f : {1.0 / 8, 3.0 / 8, 5.0 / 8, 7.0 / 8}) {
            Bulb bulb;
            bulb.pin = {10 + (loop + f) * w, -1.2 - 4 * sagOf(loop) * f * (1 - f)};
            bulb.phase = random.range(0, 2 * std::numbers::pi);
            bulb.color = row.empty() ? 0 : row[static_cast<size_t>(k) % row.size()];
            lamps.push_back(bulb);
            ++k;
        }
    }
}

Hearth::Hearth() : ledger(std::make_shared<Ledger>()) {}

const std::vector<int>& Hearth::palette(const std::optional<std::string>& style) {
    static const std::vector<int> plain{0, 4, 0, 4, 0, 1, 0, 4};
    static const std::vector<int> robin{0, 4, 4, 0, 4, 1, 4, 0};
    static const std::vector<int> express{4, 0, 4, 4, 0, 4, 1, 4};
    static const std::vector<int> cocoa{0, 0, 4, 0, 0, 4, 0, 4};
    static const std::vector<int> globe{4, 0, 4, 4, 0, 9, 4, 4};
    if (!style) return plain;
    if (*style == "robin") return robin;
    if (*style == "express") return express;
    if (*style == "cocoa") return cocoa;
    if (*style == "globe") return globe;
    return plain;
}

void Hearth::update(const SceneFrame& frame, bool lights, CGFloat) {
    if (ice) {
        if (ice->size != frame.size) {
            ice.reset(); // made for another screen: dropped without a thaw
        } else {
            ice->update(frame);
            if (ice->thawing && (frame.reducedMotion || ice->alpha <= 0.00001)) ice.reset();
        }
    }
    if (!lights) {
        if (showLights) unhang();
        return;
    }
    showLights = true;
}

void Hearth::unhang() {
    swags.clear();
    motion.clear();
    showLights = false;
    pulse = 0;
}

void Hearth::thawFrost() {
    if (!ice) return;
    ice->thawing = true;
    ice->phase = IceSheet::Phase::idleAwake;
}

void Hearth::coldSnap(const SceneFrame& frame) {
    if (ice || frame.reducedMotion || !(frame.size.width > 0) || !(frame.size.height > 0)) return;
    ice.emplace(frame, true);
}

} // namespace kestrove
