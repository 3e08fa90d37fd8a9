// The interface pictures painted with the character rigs and the house style: the pets seated, the outfit
// pictures of the snowman, the plow and the Yeti, the toy sleigh, the brand badge and the folder art.
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "Artwork.h"
#include "Costumes.h"
#include "Pets.h"
#include "Rig.h"

namespace kestrove::artwork {

namespace {

// Produces finished Pictures in two ways. Some are drawn straight onto a PaintContext: round
// strokes are set, the origin is moved and scaled, the rig or shapes are painted, and the pet and
// the Yeti are then cropped by scanning for inked rows. The snowman and the sleigh are instead
// composed with QPainter from sheet frames, which pass through toImage on the way in and fromImage
// on the way out, and both read one common sheet built on first use. For folders, a style number
// selects colour and emblem, and the emblem decides the disc beneath it.
constexpr CGFloat pi = std::numbers::pi;

// Both sides hold premultiplied RGBA bytes in the same channel order, so rows are copied
// unchanged. Going through scanLine for each row leaves the stride to QImage, while the Picture's
// rows are packed at width * 4 bytes. The image needs no fill first, because every row is
// overwritten.
QImage toImage(const Picture& p) {
    QImage image(p.width(), p.height(), QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < p.height(); ++y)
        std::memcpy(image.scanLine(y), p.bytes() + size_t(y) * size_t(p.width()) * 4, size_t(p.width()) * 4);
    return image;
}

// The inverse of toImage. Converting first means a source in another QImage format still arrives
// as premultiplied RGBA, and the copy drops any row padding, since the Picture's bytes are packed
// at width * 4 per row.
Picture fromImage(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    std::vector<uint8_t> bytes(size_t(image.width()) * size_t(image.height()) * 4);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bytes.data() + size_t(y) * size_t(image.width()) * 4, image.constScanLine(y),
                    size_t(image.width()) * 4);
    return Picture(image.width(), image.height(), std::move(bytes));
}

// Called on each PaintContext made here before anything is painted on it. Open strokes such as the
// snowflake's arms, the steam and the stems rely on it for their rounded ends.
void setup(PaintContext& g) {
    g.setLineCap(LineCap::round);
    g.setLineJoin(LineJoin::round);
}

// Returns the first clip with that name, or null, so callers test the result before using it. The
// pointer leads into the sheet's own vector: the sheet must outlive it, so don't pass a temporary.
const ClipArt* clipNamed(const SheetArt& s, std::string_view name) {
    for (const ClipArt& c : s.clips)
        if (c.name == name) return &c;
    return nullptr;
}

// The sheet is painted on the first call and kept until the program ends, so later pictures reuse
// it and pointers from clipNamed into it stay valid.
const SheetArt& shared() {
    static const SheetArt sheet = sharedSheet();
    return sheet;
}

} // namespace

// ---- Visitors

Picture paintPetPicture(int n) {
    // Clamping comes before the cast, so an out-of-range n gives the first or last species: -2
    // becomes 0 and 9 becomes 4.
    const Species s = Species(std::clamp(n, 0, 4));
    // The same flag has to choose both the pose and the painter below, because a biped pose goes
    // with paintBiped and a quadruped pose with paintQuadruped.
    const bool upright = s == Species::gingerbread || s == Species::penguin;
    const PetPose pose = upright ? bipedPose(s, "idle", 0, 12) : quadrupedPose(s, "idle", 0, 12);
    // Painted seated and centred on a taller canvas, then cut so that its lowest pixels are the bottom row.
    PaintContext g(384, 480);
    setup(g);
    g.translate(192, 420);
    g.scale(1.72, 1.72);
    if (upright)
        paintBiped(g, s, pose, {0, 0});
    else
        paintQuadruped(g, s, pose, {0, 0});
    const Picture tall = g.picture();
    // Finds the last row that counts as solid: at least 24 pixels with alpha above 160. Soft
    // shadows and a few stray edge pixels therefore don't push the crop down. If no row qualifies,
    // lowest stays 0 and the crop starts at the top.
    int lowest = 0;
    for (int y = 0; y < tall.height(); ++y) {
        int ink = 0;
        for (int x = 0; x < tall.width(); ++x) ink += tall.pixel(x, y)[3] > 160;
        if (ink >= 24) lowest = y;
    }
    // Puts the lowest solid row on row 383, the last of the 384 kept. With lowest = 430 the crop
    // starts at 47, and 430 - 47 = 383. The clamp keeps the start within 0 to 96, so the crop
    // stays on the 480-row canvas; a pet ending above row 383 keeps empty rows below it.
    const int top = std::clamp(lowest - 383, 0, tall.height() - 384);
    return tall.cropped(0, top, 384, 384);
}

Picture paintPlowSkin(int n) {
    PaintContext g(384, 216);
    setup(g);
    // The whole vehicle side-on, its wheels on the bottom edge.
    const CGFloat k = 216.0 / 376;
    // The scale fits 376 rig units into the 216 rows, about 0.57 pixels a unit, which leaves room
    // for some 668 units across. The rig's origin lies one pixel below the bottom edge, at the
    // middle of the width.
    g.translate(192, 217);
    g.scale(k, k);
    paintPlow(g, n, 0, {0, 0});
    return g.picture();
}

Picture paintYetiSkin(int n) {
    // From the chest up, the raised paw waving: painted on a taller canvas, then cut so that the top of the
    // hat (whose height differs from costume to costume) sits just under the top edge.
    PaintContext g(384, 600);
    setup(g);
    const CGFloat k = 1.12;
    g.translate(180, 590);
    g.scale(k, k);
    paintYetiWaving(g, n, {0, 0});
    const Picture tall = g.picture();
    // Looks for the first row with any paint at all. Unlike the pet's scan, a single faint pixel
    // is enough, so the soft edge of a hat or pompom isn't cut. On an empty canvas top runs to
    // 600, and the clamp below brings the crop back in range.
    int top = 0;
    while (top < tall.height()) {
        bool ink = false;
        for (int x = 0; x < tall.width() && !ink; ++x) ink = tall.pixel(x, top)[3] > 0;
        if (ink) break;
        ++top;
    }
    // Leaves 8 clear rows above the first painted one: with top = 150 the crop starts at 142. The
    // start is held between 0 and 384, so the 216 rows taken always lie on the 600-row canvas.
    return tall.cropped(0, std::clamp(top - 8, 0, tall.height() - 216), 384, 216);
}

Picture paintSnowmanSkin(int n) {
    // One clamped number picks both the hat, through headSheet, and the scarf clip, so the two
    // always belong to the same costume.
    const int k = std::clamp(n, 0, 4);
    const SheetArt& s = shared();
    const SheetArt head = headSheet(k);
    QImage image(384, 216, QImage::Format_RGBA8888_Premultiplied);
    // A new QImage has undefined pixels, so it has to be cleared before the sprites are blended
    // onto it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Points of the standing snowman (y up from the ground) at 1.45 pixels a point, the waist at the bottom.
    const double px = 1.45, bottom = 58;
    // Turns points with y upward into canvas pixels with y downward. Height 58 falls on the bottom
    // edge, 216; height 122, where the head goes, gives 216 - 64 * 1.45 = 123.2; the top edge is
    // at about 207 points.
    auto at = [&](double x, double y) { return QPointF(192 + x * px, 216 - (y - bottom) * px); };
    // Draws the first frame of a shared clip, stretched to w by h points and centred on (x, y).
    // The angle is in radians, counterclockwise, hence the minus sign: QPainter turns clockwise,
    // in degrees. The mirroring is set after the rotation and so acts on the image first, which
    // means the angle applies to the already flipped sprite. A missing or empty clip is skipped,
    // and the rest of the figure is still painted.
    auto sprite = [&](const char* clip, double x, double y, double w, double h, double angle, bool mirrored) {
        const ClipArt* c = clipNamed(s, clip);
        if (!c || c->frames.empty()) return;
        p.save();
        p.translate(at(x, y));
        p.rotate(-angle * 180 / pi);
        if (mirrored) p.scale(-1, 1);
        p.drawImage(QRectF(-w * px / 2, -h * px / 2, w * px, h * px), toImage(c->frames[0].picture));
        p.restore();
    };
    for (int side : {-1, 1}) {
        // The near arm waves.
        const double a = side > 0 ? 0.55 : 0.16;
        // The arm's centre lies 27 points from the shoulder at (25, 92) along its own angle. Being
        // 62 long, it reaches 4 points back past the shoulder, where the belly, painted next, can
        // cover the join. For the right arm, a = 0.55 puts the centre near (48, 106). On the left,
        // the negated angle together with the mirroring raises the hand as well.
        sprite("snowman.arm", side * (25 + 27 * std::cos(a)), 92 + 27 * std::sin(a), 62, 30, side * a,
               side < 0);
    }
    // Painting order does the layering from here: the belly over the arms, the scarf over the
    // belly, the head over the scarf.
    sprite("snowman.belly", 0, 82, 68, 68, 0, false);
    const std::string scarf = "scarf" + std::to_string(k);
    if (const ClipArt* c = clipNamed(s, scarf); c && !c->frames.empty()) {
        // The frame is fetched here just for its proportions. The width is fixed at 72 points and
        // the height follows from the picture, so scarves with longer ends aren't squashed.
        const Picture& f = c->frames[0].picture;
        sprite(scarf.c_str(), 0, 96, 72, 72.0 * f.height() / f.width(), 0, false);
    }
    if (const ClipArt* c = clipNamed(head, "head"); c && !c->frames.empty()) {
        const Frame& f = c->frames[0];
        // Canvas pixels for one sheet pixel: 74 sheet pixels stand for 31 points at 1.45 pixels
        // each, giving about 0.607. The 200 x 300 head frame becomes roughly 121 x 182.
        const double h = 31.0 / 74 * px;
        const QPointF foot = at(0, 122);
        // The frame is placed by its foot, the centre of the head ball, and not by its corner.
        // That foot lands at (192, 123.2), and with 200 rows above it at 0.607 the frame's top is
        // at about 1.7, so even a tall hat stays on the canvas.
        p.drawImage(QRectF(foot.x() - f.foot.x * h, foot.y() - f.foot.y * h, f.picture.width() * h,
                           f.picture.height() * h),
                    toImage(f.picture));
    }
    // Painting has to be finished before the image's pixels are read back.
    p.end();
    return fromImage(image);
}

Picture paintToySanta() {
    const SheetArt& s = shared();
    QImage image(380, 200, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    // QPainter can't be copied or moved, so it is handed back through a unique_ptr. Its lifetime
    // matters: the painter ends with its enclosing block, and an image must have no active painter
    // when it is drawn elsewhere or gets a second painter.
    auto painter = [](QImage& on) {
        auto p = std::make_unique<QPainter>(&on);
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        return p;
    };
    // A frame drawn with its foot at `at`, k pixels a sheet pixel, turned by `turn` (clockwise) about its
    // foot.
    auto place = [](QPainter& p, const Frame& f, QPointF at, double k, double turn) {
        // The calls act on the picture in reverse: the foot is moved to the origin, then scaled,
        // turned and carried to `at`. The foot thus stays on `at` whatever k and turn are.
        p.save();
        p.translate(at);
        p.rotate(turn * 180 / pi);
        p.scale(k, k);
        p.drawImage(QPointF(-f.foot.x, -f.foot.y), toImage(f.picture));
        p.restore();
    };
    // The view draws the reins from Santa's fist at (145, 80...85) to the first reindeer at (240, 73...78).
    // The team climbs a little, nose up. The near reindeer's rump carries the ring the reins run to, just
    // past their end, so the reins meet it and run clear of the rump until then: a point just inside the
    // rump (67 sheet pixels behind the foot as it gallops stretched out) lands on the ring.
    const double k = 0.64, climb = -0.05;
    // The rump's offset from the foot is already scaled by k, about (-42.9, -0.6) pixels.
    const QPointF ring(241.5, 75.5), rump(-67 * k, -1 * k);
    // Works backward from the ring to the foot. The offset is rotated by climb exactly as place
    // will rotate it, then subtracted, which gives a foot near (284.4, 74.0). Changing k or climb
    // keeps the rump on the ring, because both enter this sum.
    const QPointF nearFoot = ring - QPointF(rump.x() * std::cos(climb) - rump.y() * std::sin(climb),
                                            rump.x() * std::sin(climb) + rump.y() * std::cos(climb));
    if (const ClipArt* deer = clipNamed(s, "deer"); deer && deer->frames.size() >= 4) {
        // The far reindeer, a step ahead and higher, in the cooler shade of distance.
        QImage far(image.size(), QImage::Format_RGBA8888_Premultiplied);
        far.fill(Qt::transparent);
        {
            auto p = painter(far);
            place(*p, deer->frames[4], nearFoot + QPointF(38, -11), k * 0.92, climb);
            // SourceAtop colours pixels by the alpha already in the layer, so the rectangle tints
            // the reindeer and leaves the empty canvas clear. The wash has alpha 64, about a
            // quarter. This is why the far reindeer needs a layer of its own.
            p->setCompositionMode(QPainter::CompositionMode_SourceAtop);
            p->fillRect(far.rect(), QColor(24, 51, 76, 64));
        }
        // A second layer, apart from the far reindeer: on a shared one, the strap's SourceAtop
        // strokes would also mark the far animal where they cross it.
        QImage nearDeer(image.size(), QImage::Format_RGBA8888_Premultiplied);
        nearDeer.fill(Qt::transparent);
        {
            auto p = painter(nearDeer);
            place(*p, deer->frames[0], nearFoot, k, climb);
            // The breeching strap round its rump, laid on the reindeer only.
            p->setCompositionMode(QPainter::CompositionMode_SourceAtop);
            QPainterPath strap;
            strap.moveTo(ring + QPointF(14, -15));
            strap.quadTo(ring + QPointF(-4, -6), ring + QPointF(2, 13));
            // The same path is stroked twice, 7.4 wide in dark blue and then 4.4 in red, leaving a
            // dark edge of 1.5 pixels on each side. Strap ends that run past the body vanish under
            // the composition mode.
            p->setPen(QPen(QColor(0x1a, 0x29, 0x40), 7.4, Qt::SolidLine, Qt::RoundCap));
            p->drawPath(strap);
            p->setPen(QPen(QColor(0xd4, 0x2c, 0x3a), 4.4, Qt::SolidLine, Qt::RoundCap));
            p->drawPath(strap);
        }
        // The layers' painters have ended with their blocks, so both can now be drawn. The far one
        // goes first, so the near reindeer overlaps it. This painter in turn ends with the
        // enclosing block, before the sleigh opens another on the same image.
        auto p = painter(image);
        p->drawImage(0, 0, far);
        p->drawImage(0, 0, nearDeer);
    }
    // The sleigh, Santa's near fist (at (336, 134) in its frame) holding the reins where the view starts
    // them.
    if (const ClipArt* sleigh = clipNamed(s, "sleigh"); sleigh && sleigh->frames.size() > 1) {
        const Frame& f = sleigh->frames[1];
        const double ks = 0.45;
        auto p = painter(image);
        // Solves for the foot position that puts frame point (336, 134) on (144, 82.5): the foot
        // is offset from the fist by their distance in the frame times ks. This holds because the
        // turn is 0; a tilted sleigh would need the offset rotated, as for the reindeer.
        place(*p, f, QPointF(144, 82.5) + QPointF((f.foot.x - 336) * ks, (f.foot.y - 134) * ks), ks, 0);
    }
    // The brass ring on the strap, where the reins end.
    PaintContext g(380, 200);
    setup(g);
    // The composed image becomes the background of a PaintContext, so the ring can be stroked with
    // the house shapes and ink above everything else.
    g.drawImage(fromImage(image), {0, 0});
    const Tone brassTone = Tone::of(0xfff0a8, 0xe0aa3a, 0x8e5a14);
    // Ink 3.4 wide under brass 1.6 wide on the same circle leaves 0.9 pixels of ink inside and
    // outside the brass.
    g.stroke(circle({ring.x(), ring.y()}, 3), ink, 3.4);
    g.stroke(circle({ring.x(), ring.y()}, 3), brassTone.base, 1.6);
    return g.picture();
}

// ---- The brand mark: a night-blue badge, a white snowflake over a snowy roof with one lit window

namespace {

// Six arms, 60 degrees apart, the first pointing straight up because y runs down. Barbs leave each
// arm at 0.55 and 0.8 of its length, 0.75 radians to either side; the test against 0.6 gives the
// inner pair 0.28 r and the outer pair 0.2 r. For r = 64 that is about 17.9 and 12.8. The disc at
// the end covers the joint of the arms.
void snowflake(PaintContext& g, CGPoint c, CGFloat r, const RGBA& color, CGFloat width) {
    for (int i = 0; i < 6; ++i) {
        const CGFloat a = -pi / 2 + i * pi / 3;
        const CGPoint tip = polar(c, a, r);
        g.stroke(smoothOpen(std::array{c, tip}), color, width);
        for (CGFloat t : {0.55, 0.8}) {
            const CGPoint m = polar(c, a, r * t);
            const CGFloat b = r * (t > 0.6 ? 0.2 : 0.28);
            g.stroke(smoothOpen(std::array{m, polar(m, a - 0.75, b)}), color, width * 0.85);
            g.stroke(smoothOpen(std::array{m, polar(m, a + 0.75, b)}), color, width * 0.85);
        }
    }
    g.fill(circle(c, width * 0.9), color);
}

} // namespace

Picture paintBrand() {
    PaintContext g(384, 384);
    setup(g);
    const CGPoint c{192, 192};
    const PaintPath badge = circle(c, 184);
    g.save();
    g.clip(badge);
    g.radialGradient(Gradient{{{0, rgbHex(0x3a5fa8)}, {0.6, rgbHex(0x1e3470)}, {1, rgbHex(0x101c44)}}},
                     {170, 150}, 0, 260, {true, true});
    // A few stars, the roof under its snow, the lit window.
    for (const CGPoint s : {CGPoint{86, 110}, CGPoint{300, 92}, CGPoint{316, 176}, CGPoint{70, 190}})
        softSpot(g, s, 9, RGBA::white, 0.9);
    // The roof sits low enough that a band of night stays between its ridge and the snowflake.
    const PaintPath house = polygon(std::array{CGPoint{70, 400}, CGPoint{70, 300}, CGPoint{192, 228},
                                               CGPoint{314, 300}, CGPoint{314, 400}});
    // The walls run down to y = 400, below the canvas, so no lower edge of the house can show: the
    // badge's circular clip forms the bottom.
    g.fill(house, rgbHex(0x0c1430));
    // The snow overhangs the walls by 30 pixels on each side. Its lower edge dips and swells along
    // the eaves and rises to 278 under the ridge, which leaves the wall free for the window.
    PaintPath snow;
    snow.moveTo({40, 318});
    snow.lineTo({192, 222});
    snow.lineTo({344, 318});
    snow.cubicTo({330, 336}, {310, 318}, {296, 330});
    snow.cubicTo({270, 314}, {250, 318}, {230, 302});
    snow.lineTo({192, 278});
    snow.lineTo({154, 302});
    snow.cubicTo({134, 318}, {114, 314}, {88, 330});
    snow.cubicTo({74, 318}, {54, 336}, {40, 318});
    snow.close();
    g.fill(snow, rgbHex(0xf4f8ff));
    const PaintPath window = roundedPolygon(
        std::array{CGPoint{166, 310}, CGPoint{218, 310}, CGPoint{218, 362}, CGPoint{166, 362}}, 6);
    // The glow is laid over wall and snow but under the panes, so the light spills outward while
    // the window itself stays crisp.
    softSpot(g, {192, 336}, 70, rgbHex(0xffc860), 0.55);
    g.fill(window, rgbHex(0xffd27a));
    g.stroke(smoothOpen(std::array{CGPoint{192, 310}, CGPoint{192, 362}}), rgbHex(0x0c1430), 5);
    g.stroke(smoothOpen(std::array{CGPoint{166, 336}, CGPoint{218, 336}}), rgbHex(0x0c1430), 5);
    g.restore();
    // With its round ends the flake reaches down to 118 + 64 + 6.5 = 188.5. The snow's ridge is at
    // 222, so some 33 pixels of night remain; enlarging either one eats into that band.
    snowflake(g, {192, 118}, 64, RGBA::white, 13);
    // Drawn after the clip is lifted, so the part of the line that lies outside the circle isn't
    // cut off.
    outline(g, badge, 6, rgbHex(0x0a1230));
    return g.picture();
}

// ---- Folder art

namespace {

struct FolderLook {
    uint32_t color;
    int emblem; // -1 a plain snowflake, else an emblem below
};

// The order is significant: folderLook turns style - 100 straight into one of these values, and
// the same number indexes its colour table. Insert, remove or reorder entries in both together.
// The enum is unscoped, so paintFolder can compare its plain int with these names.
enum Emblem {
    wreath,
    lantern,
    house,
    bells,
    robin,
    holly,
    birdhouse,
    snowdrops,
    locomotive,
    peaks,
    signal,
    pines,
    mug,
    cookie,
    cane,
    marshmallows,
    aurora,
    globe,
    moon,
    flake
};

// Styles 100 to 119 take a pack colour and the emblem of the same index: 107 gives colour 7 and
// snowdrops. Other values are clamped into the six classic colours with emblem -1, so -3 gives the
// first, and 50 or 120 the last.
FolderLook folderLook(int style) {
    static const uint32_t classic[6] = {0x4a8fd8, 0xc8323c, 0x2f8a52, 0xe6a93a, 0x8a4a9a, 0x5f7288};
    static const uint32_t packs[20] = {0xb8202e, 0x2e8a4a, 0xe9eef4, 0xe2b03a, 0x6cb6ea, 0x3a9a50, 0x8a5a34,
                                       0xe4ecf0, 0x24386e, 0x607488, 0xc83a32, 0x2e7a4a, 0x6e4226, 0xc8843c,
                                       0xf2e6cc, 0xf0a0b8, 0x1e8a8a, 0x1e2a5a, 0x1a2850, 0xbfe4f2};
    if (style >= 100 && style < 120) return {packs[style - 100], style - 100};
    return {classic[std::clamp(style, 0, 5)], -1};
}

// Emblems are drawn in a 100-unit square around the origin (y down), scaled onto the folder's front.
void paintEmblem(PaintContext& g, int e) {
    // The default finish for emblem parts; its third value is the width of the ink line, in emblem
    // units. Smaller details pass a thinner line of 2 to 2.4 so that the ink doesn't swallow them.
    const Shade S{0.25, 0.35, 3.2};
    auto C = [](uint32_t a, uint32_t b, uint32_t c) { return Tone::of(a, b, c); };
    const Tone green = C(0x7ad07a, 0x2e9a4e, 0x17603a), red = C(0xff8a86, 0xd8323e, 0x8e1628),
               gold = C(0xfff2a8, 0xf2c230, 0xa8701a), white = C(0xffffff, 0xf4f7fb, 0xb8c6d8),
               brown = C(0xc08a5a, 0x8a5a34, 0x4e2e14), dark = C(0x5a6070, 0x2c303c, 0x14161e),
               glassT = C(0xe8f6ff, 0xa8d4f0, 0x5a88b4), warm = C(0xfff2c0, 0xffc860, 0xc07a20);
    // There is a case for every Emblem and no default, so a number outside the enum would paint
    // nothing. paintFolder passes what folderLook returned, 0 to 19 here.
    switch (Emblem(e)) {
    case wreath: {
        // Neighbouring leaves stand about 15 units apart on the ring and are 28 wide, so they
        // overlap and close it.
        for (int i = 0; i < 14; ++i) {
            const CGFloat a = 2 * pi * i / 14;
            paintShape(g, ellipse(polar({0, 0}, a, 34), 14, 10), green, S);
        }
        // Steps of 1.25 radians are just under a fifth of a turn, which spreads the five berries
        // almost evenly.
        for (int i = 0; i < 5; ++i)
            paintShape(g, circle(polar({0, 0}, 0.9 + 1.25 * i, 34), 5.5), red, {0.2, 0.5, 2});
        paintShape(g, polygon(std::array{CGPoint{0, 30}, CGPoint{-22, 18}, CGPoint{-22, 44}}), red, S);
        paintShape(g, polygon(std::array{CGPoint{0, 30}, CGPoint{22, 18}, CGPoint{22, 44}}), red, S);
        paintShape(g, circle({0, 30}, 7), red, S);
        break;
    }
    case lantern:
        paintShape(g,
                   roundedPolygon(
                       std::array{CGPoint{-24, -30}, CGPoint{24, -30}, CGPoint{20, 34}, CGPoint{-20, 34}}, 5),
                   warm, S);
        for (CGFloat x : {-8.0, 8.0})
            g.stroke(smoothOpen(std::array{CGPoint{x, -28}, CGPoint{x * 0.8, 32}}), ink, 3);
        paintShape(g, polygon(std::array{CGPoint{-32, -30}, CGPoint{0, -50}, CGPoint{32, -30}}), dark, S);
        paintShape(g,
                   roundedPolygon(
                       std::array{CGPoint{-28, 34}, CGPoint{28, 34}, CGPoint{28, 44}, CGPoint{-28, 44}}, 3),
                   dark, S);
        g.stroke(circle({0, -54}, 7), ink, 4);
        break;
    case house:
        paintShape(g,
                   roundedPolygon(
                       std::array{CGPoint{-34, -6}, CGPoint{34, -6}, CGPoint{34, 44}, CGPoint{-34, 44}}, 3),
                   C(0xe0a070, 0xb8703e, 0x6e3c1a), S);
        paintShape(g, polygon(std::array{CGPoint{-46, 0}, CGPoint{0, -44}, CGPoint{46, 0}}), red, S);
        // This band shares the red roof's three outer corners and lies on top of it. Its inner
        // edge is 14 units lower at the ridge, and the red stays visible below; move the roof's
        // corners and the snow's together.
        paintShape(g,
                   polygon(std::array{CGPoint{-46, 0}, CGPoint{0, -44}, CGPoint{46, 0}, CGPoint{38, 4},
                                      CGPoint{0, -30}, CGPoint{-38, 4}}),
                   white, {0.15, 0.3, 2.4});
        paintShape(
            g,
            roundedPolygon(std::array{CGPoint{-22, 6}, CGPoint{-4, 6}, CGPoint{-4, 24}, CGPoint{-22, 24}}, 2),
            warm, {0.1, 0.5, 2.4});
        paintShape(
            g,
            roundedPolygon(std::array{CGPoint{8, 14}, CGPoint{24, 14}, CGPoint{24, 44}, CGPoint{8, 44}}, 3),
            brown, {0.2, 0.3, 2.4});
        break;
    case bells:
        // The bells are centred 17 units off the middle but are 20 wide to each side, so they
        // overlap by 6 at the mouth, and the right one, painted second, lies in front.
        for (int side : {-1, 1}) {
            PaintPath b;
            const CGFloat x = side * 17;
            b.moveTo({x - 20, 26});
            b.cubicTo({x - 16, 0}, {x - 18, -30}, {x, -30});
            b.cubicTo({x + 18, -30}, {x + 16, 0}, {x + 20, 26});
            b.close();
            paintShape(g, b, gold, S);
            paintShape(g, circle({x, 30}, 6), gold, {0.2, 0.4, 2.4});
        }
        paintShape(g, polygon(std::array{CGPoint{0, -30}, CGPoint{-24, -46}, CGPoint{-24, -20}}), red, S);
        paintShape(g, polygon(std::array{CGPoint{0, -30}, CGPoint{24, -46}, CGPoint{24, -20}}), red, S);
        paintShape(g, circle({0, -30}, 7), red, S);
        break;
    case robin:
        // A line gets its outline from a wider ink stroke beneath a narrower coloured one, here 9
        // under 5 for an edge of 2 units. Poles, stems, the mug's handle and the flake are built
        // the same way, so change such widths in pairs.
        g.stroke(smoothOpen(std::array{CGPoint{-48, 34}, CGPoint{48, 26}}), ink, 9);
        g.stroke(smoothOpen(std::array{CGPoint{-48, 34}, CGPoint{48, 26}}), brown.base, 5);
        paintShape(g, ellipse({-2, 2}, 30, 24), brown, S);
        paintShape(g, circle({20, -16}, 16), brown, S);
        paintShape(g, ellipse({10, 6}, 17, 16), C(0xffa070, 0xe85a2a, 0x9a3010), {0.2, 0.3, 0});
        paintShape(g, polygon(std::array{CGPoint{-30, -4}, CGPoint{-50, -14}, CGPoint{-46, 8}}), brown, S);
        paintShape(g, polygon(std::array{CGPoint{34, -18}, CGPoint{46, -14}, CGPoint{34, -10}}), gold,
                   {0.1, 0.3, 2});
        g.fill(circle({24, -19}, 3.4), ink);
        break;
    case holly:
        for (int side : {-1, 1}) {
            g.save();
            g.rotate(side * 0.5);
            std::vector<CGPoint> leaf;
            // Walks the upper edge outward and then the lower edge back, so the polygon doesn't
            // cross itself. Odd steps give the spines, 18 units from the midline, and even steps
            // the hollows, at 8. x runs from 6 to 48 on the leaf's own side, and the rotation
            // makes both tips droop.
            for (int i = 0; i <= 6; ++i)
                leaf.push_back({CGFloat(side * (6 + 7 * i)), CGFloat(-4 + (i % 2 ? -14 : -4))});
            for (int i = 6; i >= 0; --i)
                leaf.push_back({CGFloat(side * (6 + 7 * i)), CGFloat(4 + (i % 2 ? 14 : 4))});
            paintShape(g, roundedPolygon(leaf, 2), green, S);
            g.restore();
        }
        for (const CGPoint b : {CGPoint{-8, 10}, CGPoint{8, 10}, CGPoint{0, -2}})
            paintShape(g, circle(b, 9), red, S);
        break;
    case birdhouse:
        g.stroke(smoothOpen(std::array{CGPoint{0, 30}, CGPoint{0, 50}}), ink, 10);
        g.stroke(smoothOpen(std::array{CGPoint{0, 30}, CGPoint{0, 50}}), brown.dark, 6);
        paintShape(g,
                   roundedPolygon(
                       std::array{CGPoint{-26, -10}, CGPoint{26, -10}, CGPoint{26, 32}, CGPoint{-26, 32}}, 3),
                   C(0xf0c890, 0xd09858, 0x8a5a2a), S);
        paintShape(g, polygon(std::array{CGPoint{-38, -6}, CGPoint{0, -40}, CGPoint{38, -6}}), red, S);
        g.fill(circle({0, 8}, 9), rgbHex(0x2a1a10));
        paintShape(g,
                   polygon(std::array{CGPoint{-38, -6}, CGPoint{0, -40}, CGPoint{38, -6}, CGPoint{30, -4},
                                      CGPoint{0, -30}, CGPoint{-30, -4}}),
                   white, {0.1, 0.3, 2.4});
        break;
    case snowdrops:
        // Two big nodding bells on green stems over broad leaves, white on the night-green medallion.
        for (int side : {-1, 1}) {
            PaintPath leaf;
            leaf.moveTo({side * 6.0, 46});
            leaf.cubicTo({side * 30.0, 30}, {side * 40.0, 0}, {side * 34.0, -18});
            leaf.cubicTo({side * 22.0, 4}, {side * 14.0, 26}, {side * 6.0, 46});
            leaf.close();
            paintShape(g, leaf, green, S);
        }
        for (const auto& [x, y, tilt] : {std::tuple{-14.0, -8.0, -1.0}, std::tuple{18.0, 4.0, 1.0}}) {
            // For the left flower, x = -14 and y = -8: the stem rises from (-4.2, 46) to (-14,
            // -28), and the bell hangs from (-14, -26). Stem, bell and green cap are painted in
            // that order, so the cap hides the joint.
            PaintPath stem;
            stem.moveTo({x * 0.3, 46});
            stem.cubicTo({x * 0.3, 10}, {x - tilt * 4, y - 38}, {x, y - 20});
            g.stroke(stem, ink, 9);
            g.stroke(stem, green.base, 5);
            PaintPath bell;
            const CGPoint c{x, y - 18};
            bell.moveTo(c);
            bell.cubicTo({c.x - 20, c.y + 4}, {c.x - 18, c.y + 34}, {c.x - 4, c.y + 38});
            bell.quadTo({c.x, c.y + 32}, {c.x + 4, c.y + 38});
            bell.cubicTo({c.x + 18, c.y + 34}, {c.x + 20, c.y + 4}, c);
            bell.close();
            paintShape(g, bell, white, S);
            g.stroke(smoothOpen(std::array{CGPoint{c.x, c.y + 6}, CGPoint{c.x, c.y + 30}}), white.dark, 2.4);
            paintShape(g, ellipse({c.x, c.y + 1}, 6, 4), green, {0.2, 0.3, 2.4});
        }
        g.save();
        // The disc's radius of 140 pixels is 58.3 units at the scale of 2.4, so a clip of 57 keeps
        // the snow inside its rim. The mound is 60 units wide to each side and would otherwise
        // spill over; coming last, it buries the feet of the stems.
        g.clip(circle({0, 0}, 57));
        paintShape(g, ellipse({0, 52}, 60, 12), white, {0.15, 0.35, 3.2});
        g.restore();
        break;
    case locomotive:
        paintShape(
            g,
            roundedPolygon(
                std::array{CGPoint{-44, -30}, CGPoint{-14, -30}, CGPoint{-14, 22}, CGPoint{-44, 22}}, 4),
            red, S);
        paintShape(g,
                   roundedPolygon(
                       std::array{CGPoint{-16, -6}, CGPoint{40, -6}, CGPoint{40, 22}, CGPoint{-16, 22}}, 12),
                   red, S);
        paintShape(g,
                   polygon(std::array{CGPoint{18, -6}, CGPoint{32, -6}, CGPoint{36, -26}, CGPoint{14, -26}}),
                   dark, S);
        paintShape(
            g,
            roundedPolygon(
                std::array{CGPoint{-38, -24}, CGPoint{-20, -24}, CGPoint{-20, -8}, CGPoint{-38, -8}}, 3),
            warm, {0.1, 0.4, 2.4});
        for (CGFloat x : {-30.0, -2.0, 26.0}) paintShape(g, circle({x, 30}, 11), dark, S);
        break;
    case peaks:
        paintShape(g, polygon(std::array{CGPoint{-50, 38}, CGPoint{-14, -30}, CGPoint{22, 38}}),
                   C(0xa8b8d0, 0x6a7e9c, 0x3a4a66), S);
        paintShape(g, polygon(std::array{CGPoint{-10, 38}, CGPoint{22, -44}, CGPoint{54, 38}}),
                   C(0xb8c8de, 0x7a8eac, 0x44546e), S);
        // Each cap starts at its mountain's summit and its outer corners lie on the flanks, so
        // moving a summit means moving its cap as well.
        paintShape(g,
                   polygon(std::array{CGPoint{22, -44}, CGPoint{9, -12}, CGPoint{17, -16}, CGPoint{24, -8},
                                      CGPoint{30, -16}, CGPoint{35, -12}}),
                   white, {0.1, 0.3, 2.4});
        paintShape(g,
                   polygon(std::array{CGPoint{-14, -30}, CGPoint{-25, -8}, CGPoint{-18, -12},
                                      CGPoint{-12, -6}, CGPoint{-6, -12}, CGPoint{-3, -8}}),
                   white, {0.1, 0.3, 2.4});
        break;
    case signal:
        g.stroke(smoothOpen(std::array{CGPoint{0, 10}, CGPoint{0, 50}}), ink, 10);
        g.stroke(smoothOpen(std::array{CGPoint{0, 10}, CGPoint{0, 50}}), dark.light, 6);
        paintShape(
            g,
            roundedPolygon(std::array{CGPoint{-22, -48}, CGPoint{22, -48}, CGPoint{22, 14}, CGPoint{-22, 14}},
                           10),
            dark, S);
        paintShape(g, circle({0, -28}, 12), red, {0.1, 0.6, 2.4});
        softSpot(g, {0, -28}, 22, rgbHex(0xff6050), 0.4);
        paintShape(g, circle({0, -2}, 10), C(0x9ae0a0, 0x3a8a4a, 0x1a4a2a), {0.2, 0.3, 2.4});
        break;
    case pines:
        for (int i = -1; i <= 1; ++i) {
            // The middle tree is a third taller in scale: its tip is at 40 - 96 = -56, the outer
            // ones at -32. Painted from left to right, each tree overlaps the one before it.
            const CGFloat x = i * 30, s = i == 0 ? 1.2 : 0.9, base = 40;
            paintShape(g,
                       polygon(std::array{CGPoint{x - 26 * s, base - 10}, CGPoint{x, base - 80 * s},
                                          CGPoint{x + 26 * s, base - 10}}),
                       green, S);
            paintShape(g,
                       polygon(std::array{CGPoint{x, base - 80 * s}, CGPoint{x - 10 * s, base - 56 * s},
                                          CGPoint{x, base - 60 * s}, CGPoint{x + 10 * s, base - 56 * s}}),
                       white, {0.1, 0.3, 2});
            g.stroke(smoothOpen(std::array{CGPoint{x, base - 10}, CGPoint{x, base}}), brown.dark, 6);
        }
        break;
    case mug:
        // The handle is a whole ring, and the body painted over it hides the left part.
        g.stroke(ellipse({30, 6}, 14, 16), ink, 12);
        g.stroke(ellipse({30, 6}, 14, 16), white.base, 6);
        paintShape(g,
                   roundedPolygon(
                       std::array{CGPoint{-30, -18}, CGPoint{30, -18}, CGPoint{26, 40}, CGPoint{-26, 40}}, 8),
                   white, S);
        paintShape(
            g,
            roundedPolygon(std::array{CGPoint{-30, 0}, CGPoint{30, 0}, CGPoint{29, 10}, CGPoint{-29, 10}}, 2),
            red, {0.1, 0.3, 2});
        g.fill(ellipse({0, -18}, 28, 6), rgbHex(0x6a3a1c));
        for (int i = -1; i <= 1; ++i) {
            PaintPath steam;
            steam.moveTo({i * 14.0, -28});
            steam.cubicTo({i * 14.0 - 8, -38}, {i * 14.0 + 8, -44}, {i * 14.0, -54});
            g.stroke(steam, RGBA(1, 1, 1, 0.9f), 4.5);
        }
        break;
    case cookie: {
        PaintPath man = circle({0, -28}, 16);
        // Head, trunk and limbs are merged into one path before painting, so the ink follows the
        // silhouette with no lines where the parts meet.
        man = man.united(roundedPolygon(
            std::array{CGPoint{-16, -14}, CGPoint{16, -14}, CGPoint{14, 18}, CGPoint{-14, 18}}, 8));
        man = man.united(limb({-12, -8}, {-36, 4}, 9, 8)).united(limb({12, -8}, {36, 4}, 9, 8));
        man = man.united(limb({-8, 14}, {-18, 44}, 10, 9)).united(limb({8, 14}, {18, 44}, 10, 9));
        paintShape(g, man, C(0xe0a060, 0xb8702e, 0x6e3a12), S);
        for (const CGPoint b : {CGPoint{0, -8}, CGPoint{0, 4}}) g.fill(circle(b, 4), rgbHex(0xe03a4a));
        g.fill(circle({-6, -31}, 3), ink);
        g.fill(circle({6, -31}, 3), ink);
        PaintPath smile;
        smile.moveTo({-7, -22});
        smile.quadTo({0, -17}, {7, -22});
        g.stroke(smile, RGBA::white, 3);
        break;
    }
    case cane: {
        PaintPath c;
        c.moveTo({10, 46});
        c.lineTo({10, -22});
        c.cubicTo({10, -50}, {-30, -50}, {-30, -22});
        // The bent line is turned into an area 18 units wide, so it can be shaded, outlined and
        // used as the clip for the stripes.
        const PaintPath body = c.stroked(18);
        paintShape(g, body, white, S);
        g.save();
        g.clip(body);
        for (int i = 0; i < 12; ++i) {
            const CGFloat y = -60 + 11 * i;
            g.stroke(smoothOpen(std::array{CGPoint{-40, y}, CGPoint{30, y + 24}}), rgbHex(0xd8323e), 6);
        }
        g.restore();
        // The stripes have covered the inner half of the ink laid by paintShape, so the outline is
        // drawn again on top.
        outline(g, body, 3.2);
        break;
    }
    case marshmallows:
        // Seen from above, floating in a cup of cocoa: big square puffs, white and pink, on the brown.
        paintShape(g, circle({0, 0}, 50), C(0xb07a4a, 0x6a3a1c, 0x3a1a0a), {0.2, 0.4, 3.2});
        for (const auto& [m, a, pink] :
             {std::tuple{CGPoint{-16, 12}, 0.25, false}, std::tuple{CGPoint{18, 14}, -0.3, true},
              std::tuple{CGPoint{0, -18}, 0.1, false}}) {
            std::array<CGPoint, 4> q{};
            // Four corners at 22 units from the middle, a quarter turn apart, make a square with
            // sides of about 31. Starting at pi / 4 leaves it upright when a is 0, so a is simply
            // its tilt.
            for (int i = 0; i < 4; ++i) q[size_t(i)] = polar(m, a + pi / 4 + i * pi / 2, 22);
            paintShape(g, roundedPolygon(q, 8), pink ? C(0xffe0ea, 0xf8a8c0, 0xb86a84) : white, S);
            g.fill(ellipse(offset(m, -4, -5), 7, 4), RGBA(1, 1, 1, 0.8f));
        }
        break;
    case aurora:
        // Bright ribbons of light over snowy peaks, on the night-blue medallion (clipped to it).
        g.save();
        g.clip(circle({0, 0}, 57));
        for (const CGPoint st : {CGPoint{-30, -40}, CGPoint{26, -44}, CGPoint{40, -8}, CGPoint{-44, 0}})
            g.fill(circle(st, 2.6), RGBA::white);
        for (const auto& [y, c, w] :
             {std::tuple{-30.0, 0xb07af0u, 11.0}, std::tuple{-6.0, 0x5af0a0u, 16.0}}) {
            PaintPath band;
            band.moveTo({-52, y + 10});
            band.cubicTo({-22, y - 18}, {12, y + 26}, {52, y - 6});
            // Three strokes on one path make the glow: a translucent one 1.8 times as wide, the
            // full colour, then a pale core. For w = 16 the widths are 28.8, 16 and 4.8.
            g.stroke(band, rgbHex(c).withAlpha(0.45f), w * 1.8);
            g.stroke(band, rgbHex(c), w);
            g.stroke(band, mix(rgbHex(c), RGBA::white, 0.6), w * 0.3);
        }
        paintShape(g,
                   polygon(std::array{CGPoint{-60, 62}, CGPoint{-24, 14}, CGPoint{-8, 30}, CGPoint{16, 4},
                                      CGPoint{60, 62}}),
                   white, S);
        g.restore();
        break;
    case globe:
        paintShape(g,
                   roundedPolygon(
                       std::array{CGPoint{-30, 30}, CGPoint{30, 30}, CGPoint{36, 48}, CGPoint{-36, 48}}, 5),
                   brown, S);
        paintShape(g, circle({0, -6}, 38), glassT, {0.15, 0.6, 3.2});
        g.save();
        // The clip repeats the glass circle, so the two must change together. It trims the snow,
        // which reaches down to 44 while the glass ends at 32. The snow's top at 16 hides the
        // tree's base at 20.
        g.clip(circle({0, -6}, 38));
        paintShape(g, polygon(std::array{CGPoint{-16, 20}, CGPoint{0, -22}, CGPoint{16, 20}}), green,
                   {0.2, 0.3, 2});
        g.fill(ellipse({0, 30}, 40, 14), rgbHex(0xf4f8ff));
        for (const CGPoint s : {CGPoint{-20, -26}, CGPoint{18, -30}, CGPoint{24, -6}, CGPoint{-26, 0}})
            g.fill(circle(s, 3), RGBA::white);
        g.restore();
        break;
    case moon: {
        // The cut circle is 30 in radius and shifted by about 18.9 toward the upper right. As 30 +
        // 18.9 is more than 34, it breaks through the rim and leaves two horns instead of a ring.
        const PaintPath crescent = circle({-6, 0}, 34).subtracted(circle({10, -10}, 30));
        paintShape(g, crescent, gold, S);
        for (const CGPoint s : {CGPoint{26, 18}, CGPoint{34, -30}, CGPoint{8, 36}}) {
            std::vector<CGPoint> star;
            // Ten points a tenth of a turn apart, alternating radii 11 and 4.5, starting straight
            // up: a five-pointed star.
            for (int i = 0; i < 10; ++i) star.push_back(polar(s, -pi / 2 + i * pi / 5, i % 2 ? 4.5 : 11));
            paintShape(g, polygon(star), gold, {0.1, 0.4, 2.4});
        }
        break;
    }
    case flake:
        snowflake(g, {0, 0}, 46, ink, 15);
        snowflake(g, {0, 0}, 46, RGBA::white, 9);
        break;
    }
}

} // namespace

Picture paintFolder(int style) {
    const FolderLook look = folderLook(style);
    const Tone tone = Tone::of(look.color);
    PaintContext g(512, 512);
    setup(g);
    // The back panel with its tab, and the front panel over it, bottom-aligned in a 448 x 384 area.
    const CGFloat x0 = 32, x1 = 480, top = 128, bottom = 508;
    PaintPath back =
        roundedPolygon(std::array{CGPoint{x0, top + 30}, CGPoint{x0, top}, CGPoint{x0 + 170, top},
                                  CGPoint{x0 + 200, top + 30}, CGPoint{x1, top + 30}, CGPoint{x1, bottom},
                                  CGPoint{x0, bottom}},
                       18);
    // The back panel uses the folder's own tones moved one step darker, so the front, painted in
    // the plain tones, stands out from it.
    paintShape(g, back, {tone.base, mix(tone.base, tone.dark, 0.5), tone.dark}, {0.2, 0.2, 4});
    // A sheet of paper peeking out.
    paintShape(g,
               roundedPolygon(std::array{CGPoint{x0 + 30, top + 46}, CGPoint{x1 - 30, top + 46},
                                         CGPoint{x1 - 30, bottom - 40}, CGPoint{x0 + 30, bottom - 40}},
                              10),
               Tone::of(0xffffff, 0xf6f8fb, 0xc8d2de), {0.1, 0.2, 3});
    // The front starts at y = 212 and the paper at 174, so 38 pixels of paper show above it. Back,
    // paper and front must be painted in this order.
    const PaintPath front = roundedPolygon(
        std::array{CGPoint{x0, top + 84}, CGPoint{x1, top + 84}, CGPoint{x1, bottom}, CGPoint{x0, bottom}},
        20);
    paintShape(g, front, tone, {0.25, 0.3, 4});
    g.save();
    g.clip(front);
    g.fill(roundedPolygon(std::array{CGPoint{x0 + 4, top + 88}, CGPoint{x1 - 4, top + 88},
                                     CGPoint{x1 - 4, top + 98}, CGPoint{x0 + 4, top + 98}},
                          5),
           RGBA(1, 1, 1, 0.35f));
    g.restore();
    // The middle of the front panel, lowered by 6: (212 + 508) / 2 + 6 = 366. A medallion of
    // radius 140 then spans 226 to 506 and stays within the panel.
    const CGPoint centre{256, (top + 84 + bottom) / 2 + 6};
    g.save();
    g.translate(centre.x, centre.y);
    if (look.emblem < 0) {
        g.scale(2.1, 2.1);
        // The dark flake is 2 units wider on each side, and the white one is lifted by 2, so the
        // dark shows below the arms and hardly above them, like a shadow.
        snowflake(g, {0, 0}, 44, tone.dark.withAlpha(0.55f), 12);
        snowflake(g, {0, -2}, 44, RGBA(1, 1, 1, 0.95f), 8);
    } else {
        // A medallion keeps every emblem clear of its folder's colour: pale, but dark under the white ones.
        const Tone pale = Tone::of(0xffffff, 0xf2f6fb, 0xc4d0e0),
                   night = Tone::of(0x3a5a8a, 0x1a2a52, 0x0c1430),
                   spruce = Tone::of(0x3a7a6a, 0x1a4a44, 0x0c2622);
        const Tone disc = look.emblem == aurora || look.emblem == flake ? night
                          : look.emblem == snowdrops                    ? spruce
                                                                        : pale;
        // The disc is painted before the scaling, so its radius and ink line are in canvas pixels.
        // The emblem after it is in units of 2.4 pixels, which makes a reach of 50 units 120
        // pixels.
        paintShape(g, circle({0, 0}, 140), disc, {0.15, 0.4, 4});
        g.scale(2.4, 2.4);
        paintEmblem(g, look.emblem);
    }
    g.restore();
    return g.picture();
}

} // namespace kestrove::artwork
