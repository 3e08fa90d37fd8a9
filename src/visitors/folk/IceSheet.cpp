// The frost sheet: its mask and how it is painted, revealed, completed, woken and wiped.
#include "visitors/folk/IceSheet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/FrostBrush.h"
#include "render/HearthArt.h"

namespace kestrove {

namespace {

// Paints a frost picture once, then shows and erases it by editing one byte per cell, where 0 is
// no frost. The constructor fills `fullMask` and builds distance and wave tables for each axis;
// `reveal` scales the picture into `mask` behind a moving front. `rest`, `wake` and `thaw` end the
// creep by emptying `fullMask`, after which `reveal` returns early. `stamp` wipes cells in
// whichever buffer is current, so its caller rotates first and makes up for the steps a returning
// buffer missed.
constexpr CGFloat pi = std::numbers::pi;

// The cells i0...i1 (exclusive) of one row of the front at `a`, without branches so the loop vectorises.
[[gnu::optimize("vect-cost-model=dynamic")]] void
revealRow(const uint8_t* __restrict full, uint8_t* __restrict out, const int32_t* __restrict cds,
          const int32_t* __restrict cws, int i0, int i1, int32_t rd, int32_t rw, int32_t a) {
    for (int i = i0; i < i1; ++i) {
        const int32_t cd = cds[i], v = full[i];
        const int32_t dm = std::min(rd, cd);
        const int32_t diff = rd > cd ? rd - cd : cd - rd; // the corners grow faster
        const int32_t G = diff < 362 ? 180 - (diff >> 1) : 0;
        const int32_t E = v > 154 ? 3 * v - 465 : 0; // ferns and specks show ahead of the front
        // The two waves together shift the front by at most 232 either way, so at a - dm = 488 the
        // sum is at least 256 and the cell shows all of v. Ahead of the front the additions reach
        // at most 180 + 300 + 232 = 712, so cells further out stay 0. `reveal` skips cells by
        // these two limits; changing a term here means changing its 488 and 720.
        const int32_t R = std::clamp((a - dm) + G + E + rw + cws[i], 0, 256);
        out[i] = uint8_t(a >= dm + 488 ? v : (v * R) >> 8);
    }
}

} // namespace

bool IceSheet::fits(CGSize s) {
    return std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0;
}

std::pair<int, int> IceSheet::cells(CGSize s) {
    if (!fits(s)) return {0, 0};
    // Aims at three million cells: 2560 x 1440 points gives f = 0.902, then 2320 x 1300 cells, the
    // width rounded up to a multiple of 16.
    const CGFloat f = std::clamp(std::sqrt(3'000'000 / (s.width * s.height)), 0.4, 1.0);
    const CGFloat w = std::ceil(s.width * f / 16) * 16, h = std::ceil(s.height * f);
    // Keeps the conversions to int in range; a larger mask becomes no cells at all.
    if (!(w <= 1 << 20) || !(h <= 1 << 20)) return {0, 0};
    return {int(w), int(h)};
}

IceSheet::IceSheet(const SceneFrame& frame, bool isStory, uint64_t salt) : size(frame.size), story(isStory) {
    std::tie(width, height) = cells(size);
    area = int64_t(width) * height;
    if (frame.pointer.isInside) last = frame.pointer.point;
    glitter.reserve(glitterCapacity);
    recent.reserve(3);
    const size_t n = size_t(width) * size_t(height);
    mask = std::make_shared<std::vector<uint8_t>>(n, 0);
    for (Buffer& b : spares) b = std::make_shared<std::vector<uint8_t>>(n, 0);
    if (n > 0) {
        FrostBitmap bitmap(width, height, 139);
        paint(bitmap, width, height, salt);
        fullMask = bitmap.grey();
    }
    Axis cols = axis(width, 0.7), rows = axis(height, 2.8);
    colDist = std::move(cols.distances);
    colWave = std::move(cols.waves);
    rowDist = std::move(rows.distances);
    rowWave = std::move(rows.waves);
    if (frame.reducedMotion) rest();
}

void IceSheet::paint(FrostBrush& brush, int width, int height, uint64_t salt) {
    if (width <= 0 || height <= 0) return;
    Seeded random{118357};
    if (salt != 0) {
        Seeded mix{salt};
        // Every later draw follows from this state, so the same size and salt repeat the same
        // picture, and adding or reordering a draw changes all that comes after it.
        random.state ^= uint64_t(mix.next() * 0x1p53);
    }
    std::vector<FrostLine> scratch;
    const CGFloat W = width, H = height;
    const CGFloat d = std::min(std::min(W, H) * 0.19, 190.0);
    const CGFloat alphas[] = {0.39, 0.11, 0};
    const CGPoint corners[] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    for (int k = 0; k < 4; ++k) {
        // +x along the edge, +y into the screen.
        const FrostFrame edge{corners[k], k * pi / 2};
        brush.gradient(edge.apply({0, 0}), edge.apply({0, d}), alphas);
        const CGFloat along = k % 2 == 0 ? W : H;
        for (CGFloat c = 0; c < along;) {
            const CGFloat l = (0.42 + 0.63 * random.next()) * d;
            const CGFloat theta = 1.44 * random.next() - 0.72;
            HearthArt::fern(brush, edge, c, l, theta, random, scratch);
            HearthArt::fern(brush, edge, c + 15, l / 2, theta + 0.52, random, scratch);
            c += 45 + 58 * random.next();
        }
    }
    const int64_t cellCount = int64_t(width) * height;
    if (cellCount < 2400) return;
    const int64_t specks = cellCount / 2400;
    for (int64_t i = 0; i < specks; ++i) {
        const CGFloat x = random.next() * W, y = random.next() * H;
        const CGFloat r = 0.45 + 1.15 * random.next();
        brush.disc({x, y}, r, 0.51);
        if (i % 16 == 0) {
            brush.rect(CGRect(x - 0.45, y - 3 * r, 0.9, 6 * r), 0.51);
            brush.rect(CGRect(x - 2 * r, y - 0.45, 4 * r, 0.9), 0.51);
        }
    }
}

IceSheet::Axis IceSheet::axis(int count, CGFloat phase) {
    Axis a;
    const int n = std::max(count, 0);
    a.distances.resize(size_t(n));
    a.waves.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        // Scaling by the count lets fronts from all four edges reach the middle together, whatever
        // the screen's shape. The product is 64-bit because a long axis would overflow 32 bits.
        a.distances[size_t(i)] = int32_t(int64_t(std::min(i, n - 1 - i)) * 8192 / n);
        const CGFloat q = i + 76 * phase;
        a.waves[size_t(i)] = int32_t(std::trunc(34 * std::sin(0.073 * q + phase) + 68 * std::sin(0.026 * q) +
                                                14 * std::cos(0.18 * q)));
    }
    return a;
}

void IceSheet::rotateMask() {
    // A buffer swapped out returns on the fourth call, having missed three steps. That is why
    // `fronts` has four entries and the frost step replays three strokes.
    std::swap(mask, spares[size_t(next)]);
    next = (next + 1) % 3;
    ++version;
}

void IceSheet::reveal() {
    if (fullMask.size() != size_t(width) * size_t(height) || width <= 0 || height <= 0) return;
    rotateMask();
    std::vector<uint8_t>& m = *mask;
    const int32_t a = int32_t(creep * 4608), b = a + 720;
    surface = (surface + 1) % 4;
    // `fronts` holds where the front stood when this buffer was last written; whatever lies 488
    // behind that is already final in it. The initial -1 makes g negative, so a buffer's first
    // turn skips nothing.
    const int32_t g = fronts[size_t(surface)] - 488;
    fronts[size_t(surface)] = a;
    const int64_t w = width;
    const int32_t t = int32_t(std::max<int64_t>(0, w * g / 8192));
    const int32_t h = int32_t(std::min<int64_t>(w * b / 8192, w / 2));
    auto cells = [&](int j, int i0, int i1) {
        const size_t at = size_t(j) * size_t(width);
        revealRow(fullMask.data() + at, m.data() + at, colDist.data(), colWave.data(), i0, i1,
                  rowDist[size_t(j)], rowWave[size_t(j)], a);
    };
    for (int j = 0; j < height; ++j) {
        if (!(rowDist[size_t(j)] > g)) continue;
        // A row deeper than the front can show frost only near its two ends. With w = 1920 and a =
        // 2304, b is 3024 and h is 708, so columns 709 to 1210 are left alone. If the end bands
        // would meet, the whole span is done once.
        if (rowDist[size_t(j)] > b && 2 * (int64_t(h) + 1) < w) {
            cells(j, t, std::min(h + 1, width));
            cells(j, std::max(int(w - h - 1), t), width - t);
        } else {
            cells(j, t, width - t);
        }
    }
}

void IceSheet::rest() {
    if (fullMask.size() == mask->size()) {
        // Swaps contents, not pointers, so the spares still hold old frost; the first three wipes
        // copy the whole mask for that reason.
        mask->swap(fullMask);
        ++version;
    }
    std::vector<uint8_t>().swap(fullMask);
    phase = story ? Phase::idleAwake : Phase::idleResting;
}

void IceSheet::wake() {
    if (phase == Phase::idleAwake || thawing) return;
    if (phase == Phase::idleCreeping) {
        // Counts only the frost shown so far, since the share wiped is measured against `area` and
        // an interrupted creep leaves cells empty.
        area = std::count_if(mask->begin(), mask->end(), [](uint8_t v) { return v != 0; });
        if (area == 0) thawing = true;
    }
    phase = Phase::idleAwake;
    std::vector<uint8_t>().swap(fullMask);
}

void IceSheet::thaw() {
    thawing = true;
    std::vector<uint8_t>().swap(fullMask);
    phase = Phase::idleAwake;
}

uint8_t IceSheet::sample(CGPoint p) const {
    if (!fits(size) || width <= 0 || height <= 0) return 0;
    // Flooring before the range test puts a point just left of or above the screen in cell -1, not
    // cell 0.
    const CGFloat cx = std::floor(width * p.x / size.width), cy = std::floor(height * p.y / size.height);
    if (!(cx >= 0 && cx < width && cy >= 0 && cy < height)) return 0;
    const size_t at = size_t(cy) * size_t(width) + size_t(cx);
    return at < mask->size() ? (*mask)[at] : 0;
}

CGFloat IceSheet::brushRadius() const {
    return std::clamp(0.08 * size.height, 62.0, 78.0);
}

void IceSheet::stamp(CGPoint A, CGPoint B, bool counted) {
    if (!fits(size) || width <= 0 || height <= 0 || mask->size() != size_t(width) * size_t(height)) return;
    if (!isFinite(A) || !isFinite(B)) return;
    std::vector<uint8_t>& m = *mask;
    const CGFloat r = brushRadius();
    const CGFloat sx = width / size.width, sy = height / size.height;
    const CGFloat inner = 0.87 * r, ring = r * r - inner * inner;
    const CGFloat l = distance(A, B);
    // Stamps lie at most 0.23 r apart: with r = 72, a 100-point stroke gets k = 7, so eight
    // stamps. At least one step keeps the division valid when A equals B.
    const int k = std::max(1, int(std::min(std::ceil(l / (0.23 * r)), 100000.0)));
    for (int s = 0; s <= k; ++s) {
        const CGFloat f = CGFloat(s) / k;
        const CGFloat cx = (A.x + f * (B.x - A.x)) * sx, cy = (A.y + f * (B.y - A.y)) * sy;
        const CGFloat rowLo = std::max(0.0, std::floor(cy - r * sy)),
                      rowHi = std::min(height - 1.0, std::floor(cy + r * sy));
        for (CGFloat jr = rowLo; jr <= rowHi; ++jr) {
            const int j = int(jr);
            const CGFloat dy = (j + 0.5 - cy) / sy;
            const CGFloat mm = std::sqrt(std::max(r * r - dy * dy, 0.0)) * sx;
            const CGFloat colLo = std::max(0.0, std::floor(cx - mm)),
                          colHi = std::min(CGFloat(width), std::floor(cx + mm));
            for (CGFloat ir = colLo; ir < colHi; ++ir) {
                const int i = int(ir);
                const size_t at = size_t(j) * size_t(width) + size_t(i);
                const uint8_t v = m[at];
                // Skipping empty cells keeps overlapping stamps from counting a cell twice.
                if (v == 0) continue;
                const CGFloat dx = (i + 0.5 - cx) / sx;
                const uint32_t dither =
                    ((5u * uint32_t(uint64_t(j) * uint64_t(width) + uint64_t(i))) ^ (3u * uint32_t(j))) & 15u;
                // n runs from 0 at the inner radius to 1 at the rim. The dither depends only on
                // the cell, so a replayed stroke gives the same edge in another buffer.
                const CGFloat n = (dx * dx + dy * dy - inner * inner) / ring + 0.009 * dither;
                if (n <= 0) {
                    m[at] = 0;
                    if (counted) ++cleared;
                } else if (n < 1) {
                    // The rim value is 1 to 209, never 0, so only the branch above clears cells.
                    // Taking the minimum means a stamp never adds frost back.
                    m[at] = std::min<uint8_t>(v, uint8_t(std::trunc(209 * n * n * (3 - 2 * n) + 1)));
                }
            }
        }
    }
}

} // namespace kestrove
