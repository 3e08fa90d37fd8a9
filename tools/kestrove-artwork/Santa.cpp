// The sleigh with Santa: twelve frames on 360 x 280 canvases, facing right, the car's centre at (180, 140)
// and its foot on the runners' bottom at (171.5, 263.25). Frame 0 is still; 1 looks ahead; 2 and 3 raise a
// hand, 4 and 5 wave, 6 lowers it; 7 and 8 chuckle; 9 settles; 10 flicks the reins high and 11 snaps them
// down. The reins leave Santa's fist at (338, 129) and (338, 139), in frame 10 at (338, 97) and (338, 109);
// the glints sit on the runner's curl (303, 234) and the back post (27, 166); the spark trail starts at the
// runner's tail (40, 231) and presents drop from (112, 219).
#include <array>
#include <cmath>
#include <numbers>

#include "Artwork.h"
#include "Rig.h"
#include "Snow.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;
constexpr CGPoint foot{171.5, 263.25};

const Tone lacquer = Tone::of(0xe8505a, 0xb41e32, 0x64101e);
const Tone gold = Tone::of(0xfff2a6, 0xeebc40, 0x96641a);
const Tone coat = Tone::of(0xff7a6a, 0xe02c30, 0x8e1420);
const Tone farCoat = Tone::of(0xd85a50, 0xb0222a, 0x6a0e18);
const Tone fur = Tone::of(0xffffff, 0xf2f6fb, 0xb8c8de);
const Tone skin = Tone::of(0xffe6d4, 0xffc8a6, 0xd88a6e);
const Tone glove = Tone::of(0xffffff, 0xeef2f8, 0xaebed6);
const Tone belt = Tone::of(0x5a4e52, 0x2a2226, 0x120e10);
const Tone sack = Tone::of(0xc8a070, 0x946a42, 0x583c24);

enum class Look { ahead, forward, shut, ho };

// What changes from frame to frame.
struct Pose {
    CGFloat lean = 0;   // the body's tilt, radians (positive leans forward)
    CGFloat bounce = 0; // pixels up
    CGFloat nod = 0;    // the head's tilt
    Look look = Look::ahead;
    CGPoint nearHand{336, 134};
    CGPoint farHand{326, 131};
    bool farOnReins = true;
    CGFloat wave = 0; // the raised hand's tilt
};

std::array<Pose, 12> poses() {
    std::array<Pose, 12> p{};
    p[1].nod = -0.06;
    p[1].look = Look::forward;
    // The wave: the far hand comes up beside the head, swings twice and goes back to the reins.
    const CGPoint raised[] = {{230, 80}, {214, 34}, {200, 30}, {226, 24}, {232, 86}};
    const CGFloat tilt[] = {0, 0, -0.35, 0.3, 0};
    for (int k = 0; k < 5; ++k) {
        p[size_t(2 + k)].farHand = raised[k];
        p[size_t(2 + k)].farOnReins = false;
        p[size_t(2 + k)].wave = tilt[k];
    }
    p[4].look = Look::shut;
    p[5].look = Look::shut;
    p[7].look = Look::ho;
    p[7].bounce = 3;
    p[7].nod = 0.08;
    p[8].look = Look::ho;
    p[8].bounce = -1;
    p[8].nod = -0.04;
    p[9].look = Look::shut;
    p[9].nod = 0.02;
    p[10].nearHand = {336, 103};
    p[10].farHand = {324, 100};
    p[10].lean = -0.05;
    p[10].bounce = 2;
    p[11].lean = 0.08;
    p[11].look = Look::forward;
    return p;
}

// ---- The sleigh

void runners(PaintContext& g) {
    PaintPath rail;
    rail.moveTo({40, 231});
    rail.cubicTo({33, 244}, {38, 258}, {60, 258});
    rail.lineTo({282, 258});
    rail.cubicTo({306, 258}, {318, 246}, {312, 234});
    rail.cubicTo({307, 224}, {294, 226}, {296, 236});
    // Struts from the rail up to the body.
    const CGFloat struts[] = {76, 170, 262};
    for (CGFloat x : struts) {
        PaintPath s;
        s.moveTo({x, 258});
        s.lineTo({x + 4, 222});
        g.stroke(s, ink, 11);
        g.stroke(s, gold.dark, 6);
        g.stroke(s.translated(-1, 0), gold.base, 2.5);
    }
    g.stroke(rail, ink, 11);
    g.stroke(rail, gold.dark, 7);
    g.stroke(rail.translated(0, -1.5), gold.base, 3.6);
    g.stroke(rail.translated(-0.5, -2.5), gold.light, 1.2);
}

PaintPath bodyShape() {
    const CGPoint line[] = {{24, 162},  {34, 148},  {62, 154},  {120, 166}, {196, 174}, {260, 170},
                            {298, 158}, {322, 146}, {338, 152}, {338, 170}, {326, 186}, {306, 212},
                            {270, 226}, {180, 230}, {90, 228},  {50, 220},  {28, 202},  {20, 182}};
    return smoothClosed(line);
}

void sleighBody(PaintContext& g) {
    const PaintPath body = bodyShape();
    paintShape(g, body, lacquer, {0.3, 0.35, 0});
    g.save();
    g.clip(body);
    // Gold trim along the rim and the skirt, and a scroll on the side.
    const CGPoint rimLine[] = {{22, 168},  {34, 154},  {62, 160},  {120, 172}, {196, 180},
                               {260, 176}, {298, 164}, {322, 152}, {336, 158}};
    g.stroke(smoothOpen(rimLine), gold.base, 5);
    g.stroke(smoothOpen(rimLine).translated(0, -1.5), gold.light, 1.4);
    const CGPoint skirtLine[] = {{30, 206}, {52, 220}, {90, 224}, {180, 226}, {270, 222}, {304, 208}};
    g.stroke(smoothOpen(skirtLine), gold.base, 4);
    PaintPath scroll;
    scroll.moveTo({92, 206});
    scroll.cubicTo({120, 186}, {170, 186}, {196, 204});
    scroll.cubicTo({218, 188}, {256, 186}, {280, 200});
    g.stroke(scroll, gold.dark, 4);
    g.stroke(scroll.translated(0, -1), gold.base, 2.4);
    for (CGPoint c : {CGPoint{92, 206}, CGPoint{280, 200}}) {
        PaintPath curl;
        addArc(curl, offset(c, 0, -6), 6, pi / 2, pi / 2 + 1.6 * pi, true);
        g.stroke(curl, gold.dark, 4);
        g.stroke(curl, gold.base, 2.2);
    }
    g.restore();
    lightOver(g, body, {0.1, 0.25, inkWidth});
    // The front scroll and the back post's gold knob.
    PaintPath front;
    addArc(front, {330, 164}, 9, -pi / 2, pi * 1.1, true);
    g.stroke(front, ink, 8);
    g.stroke(front, gold.base, 4);
    paintShape(g, circle({27, 166}, 7.5), gold, {0.2, 0.7, 2.6});
}

void present(PaintContext& g, CGRect r, CGFloat turn, uint32_t paper, uint32_t ribbon) {
    g.save();
    g.translate(r.midX(), r.midY());
    g.rotate(turn);
    PaintPath box;
    box.addRoundedRect({-r.width() / 2, -r.height() / 2, r.width(), r.height()}, 3);
    paintShape(g, box, Tone::of(paper), {0.25, 0.35, 0});
    g.save();
    g.clip(box);
    g.fillRect({-3.5, -r.height() / 2, 7, r.height()}, rgbHex(ribbon));
    g.fillRect({-r.width() / 2, -3.5, r.width(), 7}, rgbHex(ribbon));
    g.restore();
    outline(g, box, 2.6);
    // A bow on top.
    for (int s : {-1, 1}) {
        const CGPoint loop[] = {
            {0, -r.height() / 2}, {s * 9.0, -r.height() / 2 - 9}, {s * 12.0, -r.height() / 2 - 2}};
        paintShape(g, smoothClosed(loop), Tone::of(ribbon), {0.2, 0.4, 2.2});
    }
    g.restore();
}

// The sack in the back of the sleigh, presents piled in its mouth.
void sackOfPresents(PaintContext& g) {
    present(g, {74, 92, 34, 28}, -0.22, 0x2e9a62, 0xf2c040);
    present(g, {104, 76, 30, 34}, 0.12, 0x3a6ad0, 0xf4f4f4);
    present(g, {136, 90, 30, 26}, 0.32, 0xf0c040, 0xd42c3a);
    present(g, {158, 104, 26, 24}, -0.18, 0xb04adf, 0xfff0a0);
    const CGPoint sackLine[] = {{58, 116},  {90, 110},  {130, 112}, {166, 116}, {190, 128}, {196, 150},
                                {190, 172}, {130, 178}, {64, 172},  {50, 152},  {50, 130}};
    const PaintPath bag = smoothClosed(sackLine);
    paintShape(g, bag, Tone::of(0x54b06a, 0x1f7a45, 0x0e4a2a), {0.3, 0.3, 0});
    g.save();
    g.clip(bag);
    for (const auto& f : {std::array<CGFloat, 6>{74, 122, 66, 146, 74, 170},
                          std::array<CGFloat, 6>{170, 122, 182, 146, 176, 170}}) {
        PaintPath fold;
        fold.moveTo({f[0], f[1]});
        fold.quadTo({f[2], f[3]}, {f[4], f[5]});
        g.stroke(fold, rgbHex(0x0a3a20, 0.6f), 3);
    }
    g.restore();
    lightOver(g, bag, {0.15, 0.3, inkWidth});
    // The gold cord round the sack's mouth.
    PaintPath rim;
    rim.moveTo({56, 120});
    rim.cubicTo({96, 128}, {150, 128}, {188, 126});
    g.stroke(rim, ink, 7);
    g.stroke(rim, gold.base, 3.4);
}

// ---- Santa

void arm(PaintContext& g, CGPoint shoulder, CGPoint hand, const Tone& sleeve, CGFloat bend, CGFloat twist,
         bool reins) {
    const CGPoint elbow = reach(shoulder, hand, 40, 42, bend);
    const CGPoint wrist = lerp(elbow, hand, 0.8);
    PaintPath s = limb(shoulder, elbow, 13, 11).united(limb(elbow, wrist, 11, 9.5));
    paintShape(g, s, sleeve, {0.3, 0.25});
    // White fur cuff.
    const CGFloat a = std::atan2(hand.y - elbow.y, hand.x - elbow.x);
    paintShape(g, limb(polar(wrist, a, -3), polar(wrist, a, 4), 10.5, 10.5), fur, {0.2, 0.4, 2.6});
    if (reins) {
        for (CGFloat y : {-5.0, 5.0}) {
            PaintPath r;
            r.moveTo({hand.x - 6, hand.y + y});
            r.lineTo({hand.x + 4, hand.y + y});
            g.stroke(r, rgbHex(0x56282f), 7);
            g.stroke(r, rgbHex(0xffd775), 4.4);
        }
    }
    // The gloved fist, turned by `twist` when it waves.
    g.save();
    g.translate(hand.x, hand.y);
    g.rotate(twist);
    const PaintPath fist = ellipse({0, 0}, 9.5, 8.5);
    paintShape(g, fist, glove, {0.25, 0.45, 2.6});
    PaintPath thumb;
    thumb.moveTo({-3, -6});
    thumb.quadTo({4, -9}, {6, -3});
    g.stroke(thumb, glove.dark, 1.8);
    g.restore();
}

void santa(PaintContext& g, const Pose& p) {
    const CGPoint hip{246, 170 - p.bounce};
    auto at = [&](CGFloat x, CGFloat y) { return rotated({hip.x + x, hip.y + y}, hip, p.lean); };
    const CGPoint farShoulder = at(-8, -66);

    // The far arm, behind the body: on the reins, or up and waving.
    arm(g, farShoulder, p.farHand, farCoat, p.farOnReins ? 1 : -1, p.wave, false);

    // Coat.
    const CGPoint coatLine[] = {at(-40, 4),  at(-46, -30), at(-38, -58), at(-18, -74),
                                at(12, -76), at(34, -58),  at(44, -28),  at(42, 4)};
    const PaintPath body = smoothClosed(coatLine);
    paintShape(g, body, coat, {0.3, 0.3, 0});
    g.save();
    g.clip(body);
    const CGPoint trimLine[] = {at(30, -70), at(44, -50), at(50, -20), at(48, 8),
                                at(36, 8),   at(34, -24), at(26, -58)};
    paintShape(g, smoothClosed(trimLine), fur, {0.15, 0.3, 0});
    g.restore();
    lightOver(g, body, {0.15, 0.2, inkWidth});
    // Belt with its buckle.
    const CGPoint beltLine[] = {at(-46, -26), at(46, -30), at(47, -16), at(-44, -12)};
    g.save();
    g.clip(body);
    paintShape(g, polygon(beltLine), belt, {0.1, 0.3, 2.4});
    g.restore();
    PaintPath buckle;
    const CGPoint b = at(34, -22);
    buckle.addRoundedRect({b.x - 7, b.y - 7, 14, 13}, 2);
    g.stroke(buckle, ink, 5);
    g.stroke(buckle, gold.base, 2.6);

    // Head: a little above and ahead of the shoulders, turned by the nod.
    const CGPoint c = at(14, -96);
    auto h = [&](CGFloat x, CGFloat y) { return rotated({c.x + x, c.y + y}, c, p.nod + p.lean * 0.5); };
    // Hair at the back, the face, the beard.
    paintShape(g, ellipse(h(-16, 4), 12, 16), fur, {0.2, 0.3, 2.6});
    paintShape(g, ellipse(h(0, 0), 22, 23), skin, {0.25, 0.35, inkWidth});
    softSpot(g, h(3, 7), 7, 5, rgbHex(0xff7c7c), 0.45);
    softSpot(g, h(20, 6), 5, 4, rgbHex(0xff7c7c), 0.4);
    const CGPoint beardLine[] = {h(-18, -2), h(-6, 8),  h(10, 12), h(24, 6),   h(30, 18),
                                 h(26, 40),  h(14, 58), h(0, 52),  h(-14, 40), h(-22, 18)};
    const PaintPath beard = smoothClosed(beardLine);
    paintShape(g, beard, fur, {0.28, 0.4, inkWidth});
    g.save();
    g.clip(beard);
    for (int i = 0; i < 5; ++i) {
        PaintPath lock;
        lock.moveTo(h(-12 + 8.0 * i, 16 + 2.0 * i));
        lock.quadTo(h(-8 + 8.0 * i, 32), h(-4 + 6.0 * i, 46 - 1.0 * i));
        g.stroke(lock, fur.dark.withAlpha(0.5f), 1.8);
    }
    g.restore();
    // Mouth, moustache, nose, eyes and brows.
    if (p.look == Look::ho) {
        const PaintPath mouth = ellipse(h(14, 20), 6, 7);
        paintShape(g, mouth, Tone::of(0x6a2a34, 0x421420, 0x200a10), {0.1, 0, 2.4});
    }
    for (int s : {-1, 1}) {
        const CGPoint m0 = h(15, 12);
        const CGPoint tuft[] = {m0, h(15 + s * 8.0, 9), h(15 + s * 16.0, 13), h(15 + s * 14.0, 18),
                                h(15 + s * 6.0, 17)};
        paintShape(g, smoothClosed(tuft), fur, {0.15, 0.3, 2.4});
    }
    paintShape(g, circle(h(19, 5), 6), Tone::of(0xffb4a8, 0xf07a78, 0xb04a50), {0.1, 0.6, 2.4});
    for (int e = 0; e < 2; ++e) {
        const CGPoint eye = h(e == 0 ? 5 : 17, -5);
        switch (p.look) {
        case Look::ahead:
        case Look::forward: {
            const CGFloat dx = p.look == Look::forward ? 1.2 : 0;
            g.fillEllipse({eye.x - 3.2 + dx, eye.y - 4, 6.4, 8}, rgbHex(0x201a1e));
            g.fillEllipse({eye.x - 1.4 + dx, eye.y - 3, 2.4, 2.4}, RGBA::white);
            break;
        }
        case Look::shut:
        case Look::ho: {
            PaintPath shut;
            shut.moveTo(offset(eye, -4, 0));
            shut.quadTo(offset(eye, 0, -4), offset(eye, 4, 0));
            g.stroke(shut, rgbHex(0x201a1e), 2.4);
            break;
        }
        }
        PaintPath brow;
        brow.moveTo(h(e == 0 ? -1 : 12, -13));
        brow.quadTo(h(e == 0 ? 5 : 17, -17), h(e == 0 ? 11 : 23, -13));
        g.stroke(brow, ink, 5.6);
        g.stroke(brow, fur.base, 3);
    }
    // The hat, drooping back behind the head to its pompom.
    const CGPoint crown[] = {h(-23, -12), h(-22, -34), h(-8, -46), h(10, -42),
                             h(22, -28),  h(23, -13),  h(0, -18)};
    const CGPoint tipLine[] = {h(-16, -42), h(-30, -40), h(-40, -28), h(-42, -14), h(-30, -22), h(-18, -28)};
    const PaintPath hat = smoothClosed(crown).united(smoothClosed(tipLine));
    paintShape(g, hat, coat, {0.3, 0.35, inkWidth});
    PaintPath brim;
    brim.moveTo(h(-26, -10));
    brim.quadTo(h(0, -22), h(26, -12));
    g.stroke(brim, ink, 15);
    g.stroke(brim, fur.light, 10.5);
    g.stroke(brim.translated(0, 2), fur.dark.withAlpha(0.45f), 3);
    paintShape(g, circle(h(-42, -10), 9), fur, {0.25, 0.45, inkWidth});
}

Frame sleighFrame(const Pose& p, int n) {
    const std::vector<CGPoint> marks =
        n == 10 ? std::vector<CGPoint>{{338, 97}, {338, 109}} : std::vector<CGPoint>{{338, 129}, {338, 139}};
    std::vector<CGPoint> all = marks;
    for (CGPoint m : {CGPoint{303, 234}, CGPoint{27, 166}, CGPoint{40, 231}, CGPoint{112, 219}})
        all.push_back(m);
    return paintFrame(
        360, 280, foot,
        [&p](PaintContext& g) {
            runners(g);
            sackOfPresents(g);
            santa(g, p);
            sleighBody(g);
            // The near arm reaches over the front to the reins.
            const CGPoint hip{246, 170 - p.bounce};
            arm(g, rotated({hip.x + 16, hip.y - 62}, hip, p.lean), p.nearHand, coat, 1, 0, true);
        },
        all);
}

} // namespace

ClipArt sleighClip() {
    ClipArt clip{"sleigh", Trim::tight, {}, {}};
    const auto all = poses();
    for (int n = 0; n < 12; ++n) clip.frames.push_back(sleighFrame(all[size_t(n)], n));
    return clip;
}

} // namespace kestrove::artwork
