/*
 * Cuts one tree picture into separately drawable pieces and measures how each rests on the ground
 * when turned. An outline (a fixed polygon, a ball with its hanger or a seeded needle shape) goes
 * through piece(), which cuts the picture along it, trims the result and tabulates its reach at
 * each step of a full turn. The picture and the pieces are built on first use and then kept in
 * function statics, so a failed load is remembered too. registerSprites() copies the images into
 * the bank and, by asking for the pieces, builds those not yet made.
 */
#include "render/TreeArt.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/Seeded.h"
#include "render/Resources.h"
#include "render/SpriteBank.h"

namespace kestrove::TreeArt {

namespace {
constexpr CGFloat twoPi = 2 * std::numbers::pi;
// piece() repeats the 5 degrees as a literal, so the two must change together.
constexpr int steps = 72; // one depth every 5 degrees

const Picture* paintingOrNull() {
    const auto& p = painting();
    return p ? &*p : nullptr;
}

// Redraws a picture 1:1 into the bank under `key`.
void addPicture(SpriteBank& bank, const std::string& key, const Picture& picture) {
    bank.paint(key, picture.width(), picture.height(), [&](PaintContext& g) {
        g.drawImage(picture, {0, 0});
    });
}
} // namespace

// The angle becomes a position in the table, and the two neighbouring entries are blended. At 7
// degrees with 72 entries the position is 1.4, giving 0.6 of entry 1 plus 0.4 of entry 2; past the
// last entry it blends back into entry 0.
CGFloat Piece::depth(CGFloat angle) const {
    if (depths.empty()) return box.height() / 2;
    const size_t n = depths.size();
    if (!std::isfinite(angle)) angle = 0;
    CGFloat x = angle / twoPi;
    x -= std::floor(x); // into one turn, also for negative angles
    x *= CGFloat(n);
    const CGFloat whole = std::floor(x);
    // A tiny negative angle can round up to a full turn, which makes `whole` equal to n; the
    // remainder brings it back to entry 0.
    const size_t i = size_t(whole) % n;
    const CGFloat f = x - whole;
    return f * depths[(i + 1) % n] + (1 - f) * depths[i];
}

const std::optional<Picture>& painting() {
    static const std::optional<Picture> picture = []() -> std::optional<Picture> {
        Picture p = loadResourcePicture("toy-tree");
        if (p.isEmpty()) return std::nullopt;
        return p;
    }();
    return picture;
}

PaintPath path(std::span<const CGFloat> xy) {
    return PaintPath::polyline(xy, true);
}

std::optional<Picture> cut(const PaintPath& outline, CGRect rect, const Picture* picture) {
    if (!picture || picture->isEmpty() || !rect.isFinite()) return std::nullopt;
    rect = rect.standardized();
    PaintContext g(int(rect.width()), int(rect.height()));
    if (!g.isValid()) return std::nullopt;
    // The shift puts the rectangle's origin at pixel (0, 0), while the outline and the picture
    // both stay in picture coordinates. It must come before the clip and the drawing.
    g.translate(-rect.origin.x, -rect.origin.y);
    g.clip(outline, FillRule::nonZero);
    g.drawImage(*picture, {0, 0});
    Picture result = g.picture();
    if (result.isEmpty()) return std::nullopt;
    return result;
}

PaintPath ball(int row, CGFloat g) {
    PaintPath p;
    if (row < 0 || row >= int(ornaments.size())) return p;
    const Ornament& o = ornaments[size_t(row)];
    const CGFloat r = o.radius + g;
    p.addEllipse({o.x - r, o.y - r, 2 * r, 2 * r});
    // The hanger is a strip 2.6 wide from the hook down to the ball's centre, so it overlaps the
    // circle and the union is one shape. Row 0 gives x 76.4 to 79.0 and y 60 to 67.5.
    PaintPath hanger;
    hanger.addRect({o.x - 1.3 - g, o.hook - g, 2.6 + 2 * g, o.y - o.hook});
    return p.united(hanger);
}

PaintPath boughShape(int n, const Ellipse& e) {
    const int m = int((e.rx + e.ry) * 0.62);
    PaintPath outline;
    if (m < 1) return outline;
    const CGFloat step = twoPi / m;
    // The seed depends on n alone, so a bough gets the same outline on every run. Each step takes
    // three draws in a fixed order; adding or reordering draws changes every later needle.
    Seeded rng{uint64_t(45062 + n)};
    auto at = [&](CGFloat a, CGFloat s) {
        return CGPoint{e.cx + s * e.rx * std::cos(a), e.cy + s * e.ry * std::sin(a)};
    };
    for (int i = 0; i < m; ++i) {
        const CGFloat u1 = rng.next(), u2 = rng.next(), u3 = rng.next();
        const CGPoint outer = at(i * step, 0.95 + 0.17 * u1);
        const CGPoint inner = at((i + 0.6 + 0.25 * u3) * step, 0.76 + 0.10 * u2);
        if (i == 0)
            outline.moveTo(outer);
        else
            outline.lineTo(outer);
        outline.lineTo(inner);
    }
    outline.close();
    return outline;
}

Piece bough(int n, const Ellipse& e, const Picture* picture) {
    PaintPath outline = boughShape(n, e);
    for (size_t row = 0; row < ornaments.size(); ++row) {
        const Ornament& o = ornaments[row];
        const CGFloat dx = (o.x - e.cx) / e.rx, dy = (o.y - e.cy) / e.ry;
        // An ornament centred well within the ellipse hangs on this bough and is cut out with it;
        // any other is removed with a 0.6 margin so that no rim of it remains. For bough 0,
        // ornament 0 gives about 0.17 and is taken in, while ornament 1 gives about 1.8 and is
        // removed.
        if (dx * dx + dy * dy < 0.8)
            outline = outline.united(ball(int(row), 0));
        else
            outline = outline.subtracted(ball(int(row), 0.6));
    }
    outline = outline.subtracted(path(starLine)).subtracted(path(potLine));
    return piece("tree.bough" + std::to_string(n), outline, picture);
}

Piece piece(std::string key, const PaintPath& outline, const Picture* picture) {
    Piece result;
    result.key = std::move(key);
    CGRect b = outline.bounds();
    if (b.isNull()) b = CGRect(0, 0, 0, 0);
    const CGFloat x0 = std::floor(b.minX() - 1), y0 = std::floor(b.minY() - 1);
    const CGFloat x1 = std::ceil(b.maxX() + 1), y1 = std::ceil(b.maxY() + 1);
    const CGRect box0(x0, y0, x1 - x0, y1 - y0);
    result.box = box0;
    const std::optional<Picture> c = cut(outline, box0, picture);
    // Without a cut picture the piece keeps its untrimmed box and an empty table, so depth() falls
    // back to half the box height.
    if (!c) return result;

    struct Pixel {
        int j, k;
    };
    std::vector<Pixel> opaque;
    int minX = std::numeric_limits<int>::max(), maxX = -1, minY = std::numeric_limits<int>::max(), maxY = -1;
    for (int k = 0; k < c->height(); ++k)
        for (int j = 0; j < c->width(); ++j)
            if (c->pixel(j, k)[3] >= opaqueAlpha) {
                opaque.push_back({j, k});
                minX = std::min(minX, j);
                maxX = std::max(maxX, j);
                minY = std::min(minY, k);
                maxY = std::max(maxY, k);
            }
    if (opaque.empty()) minX = maxX = minY = maxY = 0;
    // Leaves two pixels around the opaque ones, as far as the cut picture reaches: columns 10 to
    // 20 give a start of 8 and a width of 15, which is columns 8 to 22.
    CGRect crop = CGRect(minX - 2, minY - 2, maxX - minX + 5, maxY - minY + 5)
                      .intersection(CGRect(0, 0, c->width(), c->height()));
    if (crop.isNull()) crop = CGRect(0, 0, c->width(), c->height());
    result.box = crop.offsetBy(box0.origin.x, box0.origin.y);
    result.image = c->cropped(int(crop.minX()), int(crop.minY()), int(crop.width()), int(crop.height()));

    const CGFloat cx = crop.midX(), cy = crop.midY();
    result.depths.assign(steps, 0);
    if (!opaque.empty()) {
        for (int a = 0; a < steps; ++a) {
            const CGFloat t = a * 5 * std::numbers::pi / 180;
            const CGFloat cs = std::cos(t), sn = std::sin(t);
            CGFloat best = -std::numeric_limits<CGFloat>::infinity();
            // This is the pixel centre's height below the crop's centre after the turn, y being
            // down. At 90 degrees it is minus the horizontal offset, so the leftmost pixel decides
            // and a positive angle turns the piece counterclockwise on screen.
            for (const Pixel& p : opaque)
                best = std::max(best, (p.k + 0.5 - cy) * cs - (p.j + 0.5 - cx) * sn);
            result.depths[size_t(a)] = best;
        }
    }
    // A rest must be no deeper than 1.35 times the shallowest step and than its three neighbours,
    // 15 degrees, on either side. With a minimum of 20 the cutoff is 27. Equal neighbours all
    // count, so a flat stretch yields several rests.
    const CGFloat threshold = 1.35 * *std::min_element(result.depths.begin(), result.depths.end());
    for (int a = 0; a < steps; ++a) {
        const CGFloat d = result.depths[size_t(a)];
        bool rest = d <= threshold;
        for (int o = 1; o <= 3 && rest; ++o)
            rest = d <= result.depths[size_t((a + o) % steps)] &&
                   d <= result.depths[size_t((a - o + steps) % steps)];
        if (rest) result.rests.push_back(a * 5 * std::numbers::pi / 180);
    }
    return result;
}

const Piece& pot() {
    static const Piece p = piece("tree.pot", path(potLine), paintingOrNull());
    return p;
}

const Piece& star() {
    static const Piece p = piece("tree.star", path(starLine), paintingOrNull());
    return p;
}

std::span<const Piece> boughs() {
    static const std::vector<Piece> list = [] {
        std::vector<Piece> v;
        for (size_t n = 0; n < boughEllipses.size(); ++n)
            v.push_back(bough(int(n), boughEllipses[n], paintingOrNull()));
        return v;
    }();
    return list;
}

// Keys number the baubles, not the ornament rows: "tree.bauble7" is ornament row 13.
std::span<const Piece> baubles() {
    static const std::vector<Piece> list = [] {
        std::vector<Piece> v;
        for (size_t i = 0; i < baubleOrnaments.size(); ++i)
            v.push_back(
                piece("tree.bauble" + std::to_string(i), ball(baubleOrnaments[i], 0), paintingOrNull()));
        return v;
    }();
    return list;
}

void registerSprites(SpriteBank& bank) {
    const Picture* picture = paintingOrNull();
    if (!picture) {
        bank.addImage("toy-tree", "toy-tree");
        return;
    }
    // The whole tree is everything above crownRows united with the pot's polygon, so whatever lies
    // beside the pot below that row is left out.
    PaintPath whole;
    whole.addRect({0, 0, CGFloat(picture->width()), CGFloat(crownRows)});
    whole = whole.united(path(potLine));
    if (auto tree = cut(whole, {0, 0, CGFloat(picture->width()), CGFloat(picture->height())}, picture))
        addPicture(bank, "toy-tree", *tree);
    auto add = [&](const Piece& p) {
        if (p.image) addPicture(bank, p.key, *p.image);
    };
    add(pot());
    add(star());
    for (const Piece& p : boughs()) add(p);
    for (const Piece& p : baubles()) add(p);
}

} // namespace kestrove::TreeArt
