// The five head sheets: one clip "head" of twelve frames on 200 x 300 canvases with the foot at the centre
// of the head ball (100, 200), whose radius is 74 pixels (31 points). Frames 0 to 9 are faces wearing the
// costume's hat, 10 is the face alone and 11 the hat alone, cut tight; 10 under 11 gives frame 0.
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "Artwork.h"
#include "Costumes.h"
#include "Rig.h"
#include "Snow.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;
constexpr CGPoint centre{100, 200};
constexpr CGFloat radius = 74;

enum class Eyes { open, half, closed, up, wink, happy, squint, wide };
enum class Mouth { smile, grin, open, laugh, o, sing };

struct Face {
    Eyes eyes;
    Mouth mouth;
    CGFloat blush = 0.3;
    CGFloat up = 0; // the face turned up toward the sky: 1 looking up
};

// Frames 0 to 9: rest, half blink, closed, looking up, wink, cheer smile, open smile, squint with open
// mouth, wide-eyed "o", singing.
constexpr Face faces[10] = {
    {Eyes::open, Mouth::smile},       {Eyes::half, Mouth::smile},        {Eyes::closed, Mouth::smile},
    {Eyes::up, Mouth::smile, 0.3, 1}, {Eyes::wink, Mouth::grin, 0.4},    {Eyes::happy, Mouth::grin, 0.5},
    {Eyes::open, Mouth::open, 0.45},  {Eyes::squint, Mouth::laugh, 0.5}, {Eyes::wide, Mouth::o, 0.2},
    {Eyes::happy, Mouth::sing, 0.45},
};

// The face is turned a little to the right: the eyes and the nose sit right of the ball's middle.
constexpr CGPoint eyeAt[2] = {{111, 176}, {146, 173}};

void coalEye(PaintContext& g, CGPoint c, CGFloat rx, CGFloat ry, uint64_t seed) {
    Seeded random{seed};
    const PaintPath eye = lumpy(c, rx, ry, 7, random, 0.07);
    paintShape(g, eye, Tone::of(0x6a7088, 0x262936, 0x101219), {0.15, 0.2, 2.2});
    g.fillEllipse({c.x - rx * 0.5, c.y - ry * 0.6, rx * 0.55, ry * 0.45}, RGBA(1, 1, 1, 0.9f));
}

// A closed eye: a dark arc, smiling (bowed down) or plain.
void lid(PaintContext& g, CGPoint c, CGFloat w, CGFloat bow) {
    PaintPath arc;
    arc.moveTo({c.x - w, c.y});
    arc.quadTo({c.x, c.y + bow}, {c.x + w, c.y});
    g.stroke(arc, rgbHex(0x20232e), 5);
}

void paintEyes(PaintContext& g, Eyes eyes) {
    for (int i = 0; i < 2; ++i) {
        const CGPoint c = eyeAt[i];
        const CGFloat rx = i == 0 ? 9 : 7.5, ry = i == 0 ? 10.5 : 9.5;
        const uint64_t seed = 6000 + uint64_t(i);
        switch (eyes) {
        case Eyes::open:
            coalEye(g, c, rx, ry, seed);
            break;
        case Eyes::half: {
            // The lids half down: only the lower half of each coal shows.
            g.save();
            PaintPath lower;
            lower.addRect({c.x - 20, c.y - 1.5, 40, 30});
            g.clip(lower);
            coalEye(g, offset(c, 0, 1.5), rx, ry * 0.9, seed);
            g.restore();
            break;
        }
        case Eyes::closed:
            lid(g, {c.x, c.y + 1}, rx + 1.5, 5);
            break;
        case Eyes::up:
            // Rolled up under raised brows: a little taller, the glint at their top.
            coalEye(g, offset(c, 2, -3), rx * 0.95, ry * 1.12, seed);
            break;
        case Eyes::wink:
            if (i == 1)
                lid(g, {c.x, c.y + 1}, rx + 2, -7);
            else
                coalEye(g, c, rx, ry, seed);
            break;
        case Eyes::happy:
            lid(g, {c.x, c.y + 3}, rx + 2, -10);
            break;
        case Eyes::squint: {
            // Squeezed shut: two strokes meeting toward the nose, like > and <.
            const CGFloat s = i == 0 ? 1 : -1;
            PaintPath v;
            v.moveTo({c.x - s * 8, c.y - 8});
            v.lineTo({c.x + s * 6, c.y});
            v.lineTo({c.x - s * 8, c.y + 7});
            g.stroke(v, rgbHex(0x20232e), 5);
            break;
        }
        case Eyes::wide:
            coalEye(g, offset(c, 0, -2), rx * 1.25, ry * 1.3, seed);
            break;
        }
    }
    if (eyes == Eyes::up || eyes == Eyes::wide) {
        // Raised brows.
        for (int i = 0; i < 2; ++i) {
            PaintPath brow;
            const CGPoint c = offset(eyeAt[i], 0, eyes == Eyes::up ? -22 : -24);
            brow.moveTo({c.x - 8, c.y + 3});
            brow.quadTo({c.x, c.y - 3}, {c.x + 8, c.y + 2});
            g.stroke(brow, rgbHex(0x20232e), 4);
        }
    }
}

void paintMouth(PaintContext& g, Mouth mouth) {
    switch (mouth) {
    case Mouth::smile:
    case Mouth::grin: {
        // Coal pieces along a smile.
        const int n = mouth == Mouth::grin ? 6 : 5;
        const CGFloat w = mouth == Mouth::grin ? 30 : 24, sag = mouth == Mouth::grin ? 12 : 9;
        for (int i = 0; i < n; ++i) {
            const CGFloat u = CGFloat(i) / (n - 1) * 2 - 1;
            const CGPoint c{128 + w * u, 221 + sag * (1 - u * u) - 3 * u};
            paintCoal(g, c, 4.4 - std::abs(u) * 0.8, 6100 + uint64_t(i));
        }
        break;
    }
    case Mouth::open:
    case Mouth::laugh: {
        const CGFloat w = mouth == Mouth::laugh ? 30 : 24, d = mouth == Mouth::laugh ? 28 : 20;
        PaintPath m;
        m.moveTo({128 - w, 216});
        m.quadTo({128, 212}, {128 + w, 214});
        m.cubicTo({128 + w * 0.8, 216 + d}, {128 - w * 0.8, 218 + d}, {128 - w, 216});
        m.close();
        paintShape(g, m, Tone::of(0x5a3a4a, 0x3a1f2c, 0x1c0e16), {0.1, 0, 0});
        g.save();
        g.clip(m);
        g.fillEllipse({128 - w * 0.55, 214 + d * 0.55, w * 1.1, d * 0.8}, rgbHex(0xe0606e));
        g.restore();
        outline(g, m, 3.2);
        break;
    }
    case Mouth::o:
    case Mouth::sing: {
        const CGFloat rx = mouth == Mouth::o ? 9 : 11, ry = mouth == Mouth::o ? 10 : 14;
        const PaintPath m = ellipse({127, 226}, rx, ry);
        paintShape(g, m, Tone::of(0x5a3a4a, 0x3a1f2c, 0x1c0e16), {0.1, 0, 0});
        g.save();
        g.clip(m);
        g.fillEllipse({127 - rx * 0.7, 226 + ry * 0.2, rx * 1.4, ry}, rgbHex(0xe0606e));
        g.restore();
        outline(g, m, 3.2);
        break;
    }
    }
}

void paintCarrot(PaintContext& g) {
    PaintPath carrot;
    carrot.moveTo({136, 188});
    carrot.cubicTo({160, 191}, {180, 198}, {193, 204});
    carrot.cubicTo({181, 207}, {160, 209}, {137, 207});
    carrot.quadTo({131, 197.5}, {136, 188});
    carrot.close();
    paintShape(g, carrot, Tone::of(0xffbf6a, 0xf58a26, 0xb85410), {0.25, 0.45, 0});
    g.save();
    g.clip(carrot);
    for (CGFloat x : {150.0, 163.0, 176.0}) {
        PaintPath ridge;
        ridge.moveTo({x, 191 + (x - 136) * 0.2});
        ridge.quadTo({x + 2.5, 198 + (x - 136) * 0.1}, {x, 206 - (x - 136) * 0.05});
        g.stroke(ridge, RGBA::rgb8(160, 70, 14, 0.55f), 1.8);
    }
    g.restore();
    outline(g, carrot);
}

Picture paintFace(const Face& f) {
    return paintFrame(200, 300, centre,
                      [&f](PaintContext& g) {
                          Seeded random{6200};
                          const PaintPath ball = lumpy(centre, radius, radius, 15, random, 0.006);
                          paintSnow(g, ball, 6201);
                          // Looking up, the face slides up round the ball and the nose tips skyward.
                          auto turnUp = [&] {
                              g.translate(centre.x, centre.y - 5 * f.up);
                              g.rotate(-0.25 * f.up);
                              g.translate(-centre.x, -centre.y);
                          };
                          g.save();
                          g.clip(ball);
                          turnUp();
                          softSpot(g, {97, 205}, 15, 11, rgbHex(0xff8a9a), f.blush);
                          softSpot(g, {160, 199}, 11, 9, rgbHex(0xff8a9a), f.blush * 0.9);
                          g.restore();
                          g.save();
                          turnUp();
                          paintEyes(g, f.eyes);
                          paintMouth(g, f.mouth);
                          paintCarrot(g);
                          g.restore();
                      })
        .picture;
}

// ---- Hats, worn on the top of the head and tipped a little back.

void beanie(PaintContext& g, const Costume& c) {
    const CGPoint domeLine[] = {{36, 150},  {40, 110},  {66, 78},   {100, 68},  {134, 78},
                                {158, 106}, {164, 146}, {130, 138}, {100, 136}, {68, 140}};
    const PaintPath dome = smoothClosed(domeLine);
    g.save();
    g.clip(dome);
    g.fill(dome, c.main.base);
    for (CGFloat y : {92.0, 112.0}) g.fillRect({20, y, 160, 9}, c.trim.base);
    for (CGFloat x = 34; x < 170; x += 9) g.fillRect({x, 60, 1.4, 100}, c.main.dark.withAlpha(0.2f));
    g.restore();
    lightOver(g, dome, {0.32, 0.4, inkWidth});
    // The folded cuff.
    PaintPath cuff;
    cuff.moveTo({32, 150});
    cuff.quadTo({100, 122}, {168, 144});
    cuff.lineTo({168, 160});
    cuff.quadTo({100, 140}, {32, 166});
    cuff.close();
    g.save();
    g.clip(cuff);
    g.fill(cuff, c.main.base);
    for (CGFloat x = 30; x < 172; x += 8) g.fillRect({x, 120, 3.4, 50}, c.main.dark.withAlpha(0.35f));
    g.restore();
    lightOver(g, cuff, {0.3, 0.3, inkWidth});
    paintPompom(g, {98, 50}, 25, c.accent, 6300);
}

void elfHat(PaintContext& g, const Costume& c) {
    // A cone leaning back and curling over at the tip.
    PaintPath cone;
    cone.moveTo({40, 148});
    cone.cubicTo({48, 100}, {70, 62}, {86, 44});
    cone.cubicTo({76, 28}, {52, 20}, {34, 34});
    cone.cubicTo({58, 24}, {84, 26}, {104, 40});
    cone.cubicTo({128, 64}, {150, 100}, {160, 144});
    cone.quadTo({100, 126}, {40, 148});
    cone.close();
    paintShape(g, cone, c.main, {0.3, 0.45, inkWidth});
    g.save();
    g.clip(cone);
    PaintPath seam;
    seam.moveTo({104, 132});
    seam.cubicTo({100, 96}, {96, 62}, {90, 44});
    g.stroke(seam, c.main.dark.withAlpha(0.5f), 2);
    g.restore();
    // The cuff: a band round the brim with a row of points hanging from it.
    auto top = [](CGFloat u) { return CGPoint{34 + 132 * u, 136 - 18 * (1 - (2 * u - 1) * (2 * u - 1))}; };
    PaintPath cuff;
    constexpr int points = 7;
    cuff.moveTo(top(0));
    for (int i = 1; i <= 16; ++i) cuff.lineTo(top(i / 16.0));
    for (int i = points; i > 0; --i) {
        const CGPoint right = top(CGFloat(i) / points), left = top(CGFloat(i - 1) / points);
        const CGPoint mid = lerp(left, right, 0.5);
        cuff.lineTo({right.x, right.y + 12});
        cuff.lineTo({mid.x, mid.y + 23});
        cuff.lineTo({left.x, left.y + 12});
    }
    cuff.close();
    paintShape(g, cuff, c.trim, {0.3, 0.4, inkWidth});
    // The bell at the tip.
    const PaintPath bell = circle({34, 44}, 12);
    paintShape(g, bell, c.accent, {0.3, 0.6, inkWidth});
    PaintPath slot;
    slot.moveTo({26, 48});
    slot.quadTo({34, 52}, {42, 48});
    g.stroke(slot, ink, 2.4);
    g.fillEllipse({31.5, 51, 5, 5}, ink);
}

void conductorCap(PaintContext& g, const Costume& c) {
    const CGPoint crownLine[] = {{44, 144}, {40, 100},  {52, 82},   {100, 74},
                                 {150, 82}, {162, 100}, {156, 142}, {100, 136}};
    const PaintPath crown = smoothClosed(crownLine);
    paintShape(g, crown, c.main, {0.3, 0.4, inkWidth});
    // The gold band.
    PaintPath band;
    band.moveTo({42, 120});
    band.quadTo({100, 110}, {158, 118});
    band.lineTo({157, 136});
    band.quadTo({100, 128}, {43, 140});
    band.close();
    paintShape(g, band, c.trim, {0.25, 0.5, inkWidth});
    // The visor, reaching forward (right).
    PaintPath visor;
    visor.moveTo({112, 136});
    visor.cubicTo({140, 130}, {172, 132}, {190, 142});
    visor.cubicTo({176, 152}, {140, 152}, {112, 146});
    visor.close();
    paintShape(g, visor, c.extra, {0.2, 0.5, inkWidth});
    // The badge: a small winged wheel.
    const PaintPath badge = circle({124, 98}, 9);
    paintShape(g, badge, c.accent, {0.25, 0.6, 2.4});
    for (int s : {-1, 1}) {
        const CGPoint wing[] = {
            {124 + s * 8.0, 95}, {124 + s * 22.0, 92}, {124 + s * 18.0, 99}, {124 + s * 8.0, 101}};
        paintShape(g, polygon(wing), c.accent, {0.2, 0.4, 2});
    }
    g.fillEllipse({121, 95, 6, 6}, c.accent.dark);
}

void stockingCap(PaintContext& g, const Costume& c) {
    // A long cap flopping over to the back, its end hanging beside the head.
    PaintPath whole;
    whole.moveTo({40, 146});
    whole.cubicTo({36, 96}, {70, 66}, {104, 64});
    whole.cubicTo({134, 62}, {156, 98}, {162, 144});
    whole.quadTo({100, 126}, {40, 146});
    whole.close();
    PaintPath tail;
    tail.moveTo({46, 100});
    tail.cubicTo({28, 118}, {18, 150}, {16, 184});
    tail.lineTo({30, 186});
    tail.cubicTo({34, 154}, {44, 128}, {62, 112});
    tail.close();
    const PaintPath shape = whole.united(tail);
    g.save();
    g.clip(shape);
    g.fill(shape, c.main.base);
    for (CGFloat t = -200; t < 220; t += 26) {
        const CGPoint stripe[] = {{t, 200}, {t + 12, 200}, {t + 172, 40}, {t + 160, 40}};
        g.fill(polygon(stripe), c.trim.base);
    }
    g.restore();
    lightOver(g, shape, {0.3, 0.45, inkWidth});
    // The white cuff and the pompom on the end.
    PaintPath cuff;
    cuff.moveTo({34, 148});
    cuff.quadTo({100, 118}, {166, 142});
    cuff.lineTo({166, 158});
    cuff.quadTo({100, 136}, {34, 164});
    cuff.close();
    paintShape(g, cuff, c.accent, {0.3, 0.4, inkWidth});
    paintPompom(g, {22, 190}, 16, c.accent, 6400);
}

void topHat(PaintContext& g, const Costume& c) {
    // Brim, crown, red band, and a sprig of holly on the band.
    const PaintPath brimBack = ellipse({100, 138}, 70, 13);
    paintShape(g, brimBack, c.main, {0.3, 0.3, inkWidth});
    PaintPath crown;
    crown.moveTo({54, 138});
    crown.lineTo({50, 40});
    crown.quadTo({100, 26}, {150, 40});
    crown.lineTo({146, 138});
    crown.quadTo({100, 150}, {54, 138});
    crown.close();
    paintShape(g, crown, c.main, {0.35, 0.4, inkWidth});
    const PaintPath top = ellipse({100, 38}, 50, 9);
    paintShape(g, top, Tone::of(0x7a8298, 0x3c4254, 0x1c1f2a), {0.2, 0.3, inkWidth});
    PaintPath band;
    band.moveTo({53, 112});
    band.quadTo({100, 122}, {147, 112});
    band.lineTo({146, 132});
    band.quadTo({100, 144}, {54, 132});
    band.close();
    paintShape(g, band, c.trim, {0.3, 0.4, inkWidth});
    // The front of the brim, over the crown's foot.
    PaintPath brim;
    brim.moveTo({30, 138});
    brim.quadTo({100, 170}, {170, 138});
    brim.quadTo({100, 156}, {30, 138});
    brim.close();
    paintShape(g, brim, c.main, {0.3, 0.35, inkWidth});
    for (int s : {-1, 1}) {
        const CGPoint base{128, 120};
        const CGFloat a = s < 0 ? pi + 0.5 : -0.35;
        const CGPoint tip = polar(base, a, 26);
        std::vector<CGPoint> leaf;
        for (int i = 0; i <= 6; ++i) {
            const CGFloat u = i / 6.0;
            const CGPoint along = lerp(base, tip, u);
            const CGFloat w = 8 * std::sin(pi * u) * (i % 2 ? 1.25 : 0.8);
            leaf.push_back(polar(along, a - pi / 2, w));
        }
        for (int i = 6; i >= 0; --i) {
            const CGFloat u = i / 6.0;
            const CGPoint along = lerp(base, tip, u);
            const CGFloat w = 8 * std::sin(pi * u) * (i % 2 ? 1.25 : 0.8);
            leaf.push_back(polar(along, a + pi / 2, w));
        }
        paintShape(g, polygon(leaf), c.extra, {0.3, 0.4, 2.4});
        PaintPath vein;
        vein.moveTo(base);
        vein.lineTo(lerp(base, tip, 0.85));
        g.stroke(vein, c.extra.dark, 1.4);
    }
    for (const CGPoint b : {CGPoint{122, 114}, CGPoint{133, 112}, CGPoint{128, 122}})
        paintShape(g, circle(b, 6.5), c.accent, {0.2, 0.7, 2.2});
}

// The hat, tipped back about the head's centre by 0.08 and `tip` more.
Picture paintHat(int k, CGFloat tip = 0) {
    return paintFrame(200, 300, centre,
                      [k, tip](PaintContext& g) {
                          const Costume c = costume(k);
                          g.translate(centre.x, centre.y);
                          g.rotate(-0.08 - tip);
                          g.translate(-centre.x, -centre.y);
                          switch (k) {
                          case 1:
                              elfHat(g, c);
                              break;
                          case 2:
                              conductorCap(g, c);
                              break;
                          case 3:
                              stockingCap(g, c);
                              break;
                          case 4:
                              topHat(g, c);
                              break;
                          default:
                              beanie(g, c);
                              break;
                          }
                      })
        .picture;
}

Picture over(const Picture& under, const Picture& top) {
    PaintContext g(under.width(), under.height());
    g.drawImage(under, {0, 0});
    g.drawImage(top, {0, 0});
    return g.picture();
}

} // namespace

void paintPompom(PaintContext& g, CGPoint c, CGFloat r, const Tone& yarn, uint64_t seed) {
    Seeded random{seed};
    // The rim: many fine tufts of nearly the same length, so the ball reads soft and round.
    const int tufts = std::max(24, int(std::lround(2 * pi * r / 4.2)));
    std::vector<CGPoint> rim;
    for (int i = 0; i < 2 * tufts; ++i) {
        const CGFloat a = 2 * pi * (i + random.range(-0.2, 0.2)) / (2 * tufts);
        const CGFloat k = i % 2 ? 0.9 : 1 + 0.07 * random.range(-1, 1);
        rim.push_back(polar(c, a, r * k));
    }
    const PaintPath ball = roundedPolygon(rim, r * 0.05);
    paintShape(g, ball, yarn, {0.36, 0.42, std::min(inkWidth, 1.2 + r * 0.05)});
    // The cut ends fan out from the middle: pale on the lit side, cool on the other.
    g.save();
    g.clip(ball);
    const CGFloat width = std::max(1.0, r * 0.055);
    for (int i = 0; i < int(r * 2.6); ++i) {
        const CGFloat a = random.range(0, 2 * pi), from = r * random.range(0.1, 0.55),
                      to = r * random.range(0.7, 0.98), bend = random.range(-0.25, 0.25);
        const CGPoint p0 = polar(c, a, from), p1 = polar(c, a + bend * 0.5, (from + to) / 2),
                      p2 = polar(c, a + bend, to);
        // Lit from the upper left: the strands whose direction points there catch the light.
        const CGFloat lit = -std::cos(a) * 0.55 - std::sin(a) * 0.7;
        const RGBA color = lit > 0.15   ? yarn.light.withAlpha(0.75f)
                           : lit < -0.3 ? yarn.dark.withAlpha(0.5f)
                                        : yarn.base;
        g.stroke(smoothOpen(std::array{p0, p1, p2}), color, width);
    }
    g.restore();
    // Where the yarn is tied, the strands part a little.
    softSpot(g, offset(c, r * 0.06, r * 0.08), r * 0.22, yarn.dark, 0.35);
}

SheetArt headSheet(int k) {
    SheetArt sheet{"head-sheet-" + std::to_string(k), 4096, {}};
    ClipArt head{"head", Trim::tight, {}, {}};
    const Picture hat = paintHat(k);
    Picture bare;
    for (int f = 0; f < 10; ++f) {
        const Picture face = paintFace(faces[f]);
        if (f == 0) bare = face;
        // The face turned up tips the hat back with it (the elf hat's curled tip less, so it stays on the
        // canvas).
        const Picture worn = faces[f].up > 0 ? paintHat(k, (k == 1 ? 0.04 : 0.2) * faces[f].up) : hat;
        head.frames.push_back({over(face, worn), centre, {centre}});
    }
    head.frames.push_back({bare, centre, {centre}});
    head.frames.push_back({hat, centre, {centre}});
    sheet.clips.push_back(std::move(head));
    return sheet;
}

} // namespace kestrove::artwork
