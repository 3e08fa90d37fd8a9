// Our own symbol set: every symbol the interface names, drawn on a 24-unit grid with 2-unit round strokes
// and written as a white alpha mask of 128 x 128 pixels. Some have a secondary layer (the part the view
// tints or draws fainter); it is kept a hair apart from the mark, so the two never overlap.
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>

#include "Artwork.h"
#include "Rig.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;
constexpr CGFloat weight = 2; // the stroke, in grid units

// A glyph layer being built, in grid units (y down).
struct Ink {
    // Everything added so far, less everything cut, held as one outline. It starts empty, and each
    // step works on the result of the steps before it, so the order of calls matters.
    PaintPath shape;
    // The first piece is taken as it is, since there is nothing to unite it with; later pieces are
    // merged, so strokes that cross become one area and no seam shows under a tint.
    void add(const PaintPath& p) { shape = shape.isEmpty() ? p : shape.united(p); }
    // Removes what is already there and nothing else: a piece added later can fill the hole again.
    // The glyphs use this to clear a gap first and then draw a mark inside it.
    void cut(const PaintPath& p) { shape = shape.subtracted(p); }
    // Strokes one open path through all the points, so the corners are joined by the stroke
    // itself. Separate calls for each segment would leave that to overlapping end caps.
    void line(std::initializer_list<CGPoint> pts, CGFloat w = weight) {
        PaintPath p;
        bool first = true;
        for (CGPoint q : pts) {
            if (first)
                p.moveTo(q);
            else
                p.lineTo(q);
            first = false;
        }
        add(p.stroked(w));
    }
    void curve(const PaintPath& p, CGFloat w = weight) { add(p.stroked(w)); }
    // The radius runs to the middle of the stroke, so the ring reaches w / 2 further out: radius
    // 9.5 with the default weight covers 8.5 to 10.5 and stays within the 24-unit grid.
    void ring(CGPoint c, CGFloat r, CGFloat w = weight) { add(circle(c, r).stroked(w)); }
    // Angles are in radians from the right, growing clockwise because y points down: pi / 2 is the
    // bottom and 3 * pi / 2 the top. a1 may be smaller than a0, which arrowArc() uses to sweep the
    // other way.
    void arc(CGPoint c, CGFloat r, CGFloat a0, CGFloat a1, CGFloat w = weight) {
        PaintPath p;
        addArc(p, c, r, a0, a1, true);
        add(p.stroked(w));
    }
    void disc(CGPoint c, CGFloat r) { add(circle(c, r)); }
    // Only declared here, because its body needs boxShape(), which comes after the struct.
    void box(CGFloat x0, CGFloat y0, CGFloat x1, CGFloat y1, CGFloat r);
    // The corners give the middle of the stroke, not its outer edge: a frame from (2, 4) to (22,
    // 20) with the default weight covers 1 to 23 across and 3 to 21 down. box() with the same
    // numbers fills exactly to them.
    void frame(CGFloat x0, CGFloat y0, CGFloat x1, CGFloat y1, CGFloat r, CGFloat w = weight) {
        PaintPath p;
        p.addRoundedRect({x0, y0, x1 - x0, y1 - y0}, r);
        add(p.stroked(w));
    }
    void poly(std::initializer_list<CGPoint> pts, CGFloat round = 1) {
        // An initializer list does not convert to the contiguous range roundedPolygon() takes
        // elsewhere, hence the vector.
        add(roundedPolygon(std::vector<CGPoint>(pts), round));
    }
};

// A stroke as capsules from point to point: a closed outline that cuts cleanly.
PaintPath lineShape(std::initializer_list<CGPoint> pts, CGFloat w = weight) {
    PaintPath out;
    const std::vector<CGPoint> q(pts);
    // Written as i + 1 < size because size() is unsigned: size() - 1 would wrap round for an empty
    // list. With no points or one, the loop is skipped and an empty path comes back.
    for (size_t i = 0; i + 1 < q.size(); ++i) {
        // limb() takes a radius at each end, so half the width goes in twice: a 2-unit line is a
        // capsule of radius 1.
        const PaintPath c = limb(q[i], q[i + 1], w / 2, w / 2);
        out = out.isEmpty() ? c : out.united(c);
    }
    return out;
}

// The filled box as a bare path, for glyphs that cut it out, stroke it or subtract from it before
// it joins a layer. Ink::box() is the short way when it is simply added.
PaintPath boxShape(CGFloat x0, CGFloat y0, CGFloat x1, CGFloat y1, CGFloat r) {
    return roundedPolygon(std::array{CGPoint{x0, y0}, CGPoint{x1, y0}, CGPoint{x1, y1}, CGPoint{x0, y1}}, r);
}

void Ink::box(CGFloat x0, CGFloat y0, CGFloat x1, CGFloat y1, CGFloat r) {
    add(boxShape(x0, y0, x1, y1, r));
}

// An arrow head at `tip` pointing along `dir` (radians).
void head(Ink& i, CGPoint tip, CGFloat dir, CGFloat size = 4.5) {
    // The barbs start from the backward direction, dir + pi, and open 0.8 radians (about 46
    // degrees) to each side. For the right arrow, with its tip at (20.5, 12) and size 6.5, they
    // end near (16, 7.3) and (16, 16.7). One polyline through the tip gives a single joined
    // corner.
    i.line({polar(tip, dir + pi - 0.8, size), tip, polar(tip, dir + pi + 0.8, size)});
}

// An arc from a0 to a1 (y down, so increasing angles turn clockwise) with a head at its end.
void arrowArc(Ink& i, CGPoint c, CGFloat r, CGFloat a0, CGFloat a1) {
    i.arc(c, r, a0, a1);
    // The direction of travel at the end of an arc is a quarter turn from its radius, and the
    // sense of the sweep decides which way. Sweeping from 2.2 pi down to 0.9 pi ends at the lower
    // left with dir = 0.4 pi, so the head points down and slightly right.
    const CGFloat dir = a1 + (a1 > a0 ? pi / 2 : -pi / 2);
    head(i, polar(c, a1, r), dir, 3.8);
}

PaintPath star4(CGPoint c, CGFloat r) {
    std::vector<CGPoint> q;
    // Eight points 45 degrees apart, starting at the top: even ones at the full radius make the
    // four tips, odd ones at 0.3 of it make the waist. With r = 4 they lie at 4 and 1.2.
    for (int k = 0; k < 8; ++k) q.push_back(polar(c, -pi / 2 + k * pi / 4, k % 2 ? r * 0.3 : r));
    return smoothClosed(q);
}

// The common body of the four speaker glyphs, stroked for the outlined ones and added whole for
// the filled ones. Its right edge at 11.5 leaves room for the sound arcs centred on (12, 12).
PaintPath speakerBody() {
    return roundedPolygon(std::array{CGPoint{2.5, 9}, CGPoint{6.5, 9}, CGPoint{11.5, 4.5},
                                     CGPoint{11.5, 19.5}, CGPoint{6.5, 15}, CGPoint{2.5, 15}},
                          1);
}

// A disc with a second disc taken out; the horns point towards `bite`. Its thickest part is r + d
// - br, where d is the distance between the centres: for the larger moon d is about 6.7, giving
// 8.5 + 6.7 - 7.5 = 7.7 units.
PaintPath crescent(CGPoint c, CGFloat r, CGPoint bite, CGFloat br) {
    return circle(c, r).subtracted(circle(bite, br));
}

// What a drawing function fills in: `mark` is layer 0 and `second` is layer 1.
struct Layers {
    Ink mark, second;
    // Must be set by each drawing that uses `second`. Nothing looks at whether that layer has
    // content, so without the flag it is neither trimmed by build() nor returned by paintGlyph().
    bool hasSecond = false;
};

using Draw = std::function<void(Layers&)>;

// Built once, on the first call, and constant from then on, so pointers to its entries stay valid.
// The order here is the order glyphNames() reports, and if a name stood twice the first entry
// would win.
const std::vector<std::pair<const char*, Draw>>& table() {
    static const std::vector<std::pair<const char*, Draw>> t = {
        {"snowflake",
         [](Layers& L) {
             const CGPoint c{12, 12};
             for (int k = 0; k < 6; ++k) {
                 const CGFloat a = -pi / 2 + k * pi / 3;
                 L.mark.line({c, polar(c, a, 10)});
                 const CGPoint m = polar(c, a, 6.2);
                 // A pair of barbs opening outwards from a point 6.2 units along the arm. They
                 // start on the arm itself, and build() later clears 1.8 units to each side of its
                 // axis (half the stroke plus the 0.8 gap), so two separate side pieces remain.
                 L.second.line({polar(m, a - 0.9, 2.8), m, polar(m, a + 0.9, 2.8)}, 1.8);
             }
             L.hasSecond = true;
         }},
        {"pause.circle",
         [](Layers& L) {
             L.mark.ring({12, 12}, 9.5);
             L.mark.line({{9.5, 8}, {9.5, 16}});
             L.mark.line({{14.5, 8}, {14.5, 16}});
         }},
        {"play.fill",
         [](Layers& L) {
             L.mark.poly({{7, 4.5}, {20, 12}, {7, 19.5}}, 2);
         }},
        {"pause.fill",
         [](Layers& L) {
             L.mark.box(5.5, 4.5, 10, 19.5, 1.5);
             L.mark.box(14, 4.5, 18.5, 19.5, 1.5);
         }},
        {"pause.rectangle",
         [](Layers& L) {
             L.mark.frame(2.5, 5, 21.5, 19, 3);
             L.mark.line({{10, 9.5}, {10, 14.5}});
             L.mark.line({{14, 9.5}, {14, 14.5}});
         }},
        {"folder.fill",
         [](Layers& L) {
             L.mark.box(2, 9, 22, 20, 2);
             // The back of the folder reaches down to 11, well behind the front that starts at 9.
             // The overlap is deliberate: build() trims it to 8.2, which gives an even gap along
             // the front's whole top edge.
             L.second.poly({{2, 11}, {2, 4.5}, {9, 4.5}, {11, 7}, {22, 7}, {22, 11}}, 1.5);
             L.hasSecond = true;
         }},
        {"wand.and.stars",
         [](Layers& L) {
             L.mark.line({{4, 20}, {14, 10}}, 2.6);
             L.mark.add(star4({18, 5.5}, 4));
             L.mark.add(star4({19.5, 14}, 2.6));
             L.mark.add(star4({9.5, 4.5}, 2.6));
         }},
        {"sparkles",
         [](Layers& L) {
             L.mark.add(star4({10, 13.5}, 8));
             L.mark.add(star4({18.5, 5.5}, 4));
             L.mark.add(star4({19, 18}, 3));
         }},
        {"pawprint.fill",
         [](Layers& L) {
             L.mark.add(smoothClosed(std::array{CGPoint{12, 11.5}, CGPoint{17, 15}, CGPoint{16.5, 19.5},
                                                CGPoint{12, 18.5}, CGPoint{7.5, 19.5}, CGPoint{7, 15}}));
             // The toes go on the second layer, so they can be tinted apart from the pad. The
             // outlined paw below keeps both on the mark and has one layer.
             for (const CGPoint t : {CGPoint{5, 10}, CGPoint{9.3, 5.8}, CGPoint{14.7, 5.8}, CGPoint{19, 10}})
                 L.second.add(ellipse(t, 2.2, 2.8));
             L.hasSecond = true;
         }},
        {"pawprint",
         [](Layers& L) {
             L.mark.curve(smoothClosed(std::array{CGPoint{12, 12}, CGPoint{16.5, 15}, CGPoint{16, 19},
                                                  CGPoint{12, 18.2}, CGPoint{8, 19}, CGPoint{7.5, 15}}),
                          1.8);
             for (const CGPoint t : {CGPoint{5, 10}, CGPoint{9.3, 5.8}, CGPoint{14.7, 5.8}, CGPoint{19, 10}})
                 L.mark.ring(t, 1.6, 1.8);
         }},
        {"gift.fill",
         [](Layers& L) {
             L.mark.box(4, 11.5, 20, 21, 1.5);
             L.mark.box(3, 7.5, 21, 11, 1.2);
             L.second.box(10.8, 7.5, 13.2, 21, 0.3);
             // The loops of the bow meet at (12, 7), where their stroke runs into the lid at 7.5;
             // build() trims them back to 6.7.
             L.second.curve(smoothClosed(std::array{CGPoint{12, 7}, CGPoint{8, 3}, CGPoint{6.5, 5.5}}), 1.8);
             L.second.curve(smoothClosed(std::array{CGPoint{12, 7}, CGPoint{16, 3}, CGPoint{17.5, 5.5}}),
                            1.8);
             L.hasSecond = true;
         }},
        {"truck.box.fill",
         [](Layers& L) {
             L.mark.box(1.5, 5, 14, 17, 1.5);
             L.mark.poly({{15, 9}, {19, 9}, {22.5, 13}, {22.5, 17}, {15, 17}}, 1.2);
             // The wheel arches are cut after both body parts are in place. Radius 3.8 against a
             // wheel of 2.6 leaves 1.2 units, more than the 0.8 that build() clears, so the wheels
             // stay full discs.
             L.mark.cut(circle({6.5, 18}, 3.8));
             L.mark.cut(circle({17.5, 18}, 3.8));
             L.second.disc({6.5, 18}, 2.6);
             L.second.disc({17.5, 18}, 2.6);
             L.hasSecond = true;
         }},
        {"tree.fill",
         [](Layers& L) {
             L.mark.poly({{12, 1.5}, {18.5, 10}, {15.5, 10}, {21, 17.5}, {3, 17.5}, {8.5, 10}, {5.5, 10}}, 1);
             // The trunk begins 1 unit below the foliage, beyond the reach of the trimming in
             // build(), and so keeps its rounded top.
             L.second.box(10.5, 18.5, 13.5, 22.5, 0.8);
             L.hasSecond = true;
         }},
        {"tree",
         [](Layers& L) {
             L.mark.add(roundedPolygon(std::array{CGPoint{12, 2.5}, CGPoint{18, 10}, CGPoint{15.5, 10},
                                                  CGPoint{20.5, 17}, CGPoint{3.5, 17}, CGPoint{8.5, 10},
                                                  CGPoint{6, 10}},
                                       1)
                            .stroked(weight));
             L.mark.line({{12, 17}, {12, 21.5}});
         }},
        {"cablecar.fill",
         [](Layers& L) {
             L.mark.box(5, 10, 19, 21.5, 2.5);
             L.mark.cut(boxShape(7, 12, 11, 15.5, 0.8));
             L.mark.cut(boxShape(13, 12, 17, 15.5, 0.8));
             L.second.line({{2, 3.5}, {22, 6.5}}, 1.6);
             // The hanger starts on the cable, which passes y = 5 at x = 12 (3.5 plus half of the
             // 3-unit drop). Its lower end is trimmed to 9.2, just above the cabin roof at 10.
             L.second.line({{12, 5}, {12, 9}}, 1.6);
             L.hasSecond = true;
         }},
        {"mountain.2.fill",
         [](Layers& L) {
             L.mark.poly({{1.5, 20}, {9, 8}, {16.5, 20}}, 1);
             // Drawn across the front peak on purpose: the trimming in build() takes away the
             // shared part and makes this one stand behind.
             L.second.poly({{8.5, 20}, {15.5, 5}, {22.5, 20}}, 1);
             L.hasSecond = true;
         }},
        {"speedometer",
         [](Layers& L) {
             // The sweep of 1.36 pi (about 245 degrees) passes over the top and leaves an opening
             // centred on the bottom: both ends lie 0.32 pi from straight down.
             L.mark.arc({12, 14}, 9, pi * 0.82, pi * 2.18);
             L.mark.line({{12, 14}, {16.5, 8.5}});
             L.mark.disc({12, 14}, 2);
         }},
        {"power",
         [](Layers& L) {
             // The ring stops 0.75 radians short of the top on both sides, an opening of about 86
             // degrees through which the upright stroke passes.
             L.mark.arc({12, 13}, 8, -pi / 2 + 0.75, 1.5 * pi - 0.75);
             L.mark.line({{12, 2.5}, {12, 11}});
         }},
        {"person.crop.square",
         [](Layers& L) {
             L.mark.frame(2.5, 2.5, 21.5, 21.5, 4);
             L.mark.disc({12, 9.5}, 3.4);
             PaintPath s;
             s.moveTo({6, 19.5});
             // Both control points lie at 13.5, but the curve itself peaks at (19.5 + 3 * 13.5 + 3
             // * 13.5 + 19.5) / 8 = 15, so the shoulders stay 2.1 units below the head, which ends
             // at 12.9.
             s.cubicTo({7, 13.5}, {17, 13.5}, {18, 19.5});
             s.close();
             L.mark.add(s);
         }},
        {"nosign",
         [](Layers& L) {
             L.mark.ring({12, 12}, 9.5);
             // The ends lie about 9.5 units from the centre, on the middle of the ring's stroke,
             // so the round caps vanish into it.
             L.mark.line({{5.3, 5.3}, {18.7, 18.7}});
         }},
        {"macwindow",
         [](Layers& L) {
             L.mark.frame(2, 4, 22, 20, 2.5);
             L.mark.line({{2, 8.5}, {22, 8.5}});
         }},
        {"macwindow.on.rectangle",
         [](Layers& L) {
             // Just the part of the rear window that shows past the front one is drawn. Both are
             // on the same layer, so a full frame would show through.
             L.mark.line({{6.5, 5.5}, {6.5, 3.5}, {21.5, 3.5}, {21.5, 14.5}, {19.5, 14.5}});
             L.mark.frame(2.5, 8, 17.5, 20.5, 2);
             L.mark.line({{2.5, 11.5}, {17.5, 11.5}});
         }},
        {"exclamationmark.triangle.fill",
         [](Layers& L) {
             L.mark.poly({{12, 2}, {22.8, 20.8}, {1.2, 20.8}}, 2.2);
             // The bar ends at 13.5 + 1.2 = 14.7 and the dot starts at 17.2 - 1.5 = 15.7, which
             // leaves a 1-unit bridge of the triangle between the two holes.
             L.mark.cut(lineShape({{12, 8.5}, {12, 13.5}}, 2.4));
             L.mark.cut(circle({12, 17.2}, 1.5));
         }},
        {"eraser",
         [](Layers& L) {
             L.mark.add(roundedPolygon(std::array{CGPoint{3, 15}, CGPoint{13, 5}, CGPoint{20.5, 12.5},
                                                  CGPoint{12.5, 20.5}, CGPoint{8.5, 20.5}},
                                       1.2)
                            .stroked(weight));
             L.mark.line({{8, 10}, {15.5, 17.5}});
             L.mark.line({{12.5, 20.5}, {21, 20.5}});
         }},
        {"checkmark.circle.fill",
         [](Layers& L) {
             L.mark.line({{7, 12.5}, {10.5, 16}, {17, 8.5}}, 2.2);
             // The disc is the second layer and the tick the mark, so build() cuts the tick out of
             // the disc with its margin: a 2.2-unit stroke stands in a slot 3.8 units wide.
             L.second.disc({12, 12}, 10.5);
             L.hasSecond = true;
         }},
        {"xmark",
         [](Layers& L) {
             L.mark.line({{5.5, 5.5}, {18.5, 18.5}});
             L.mark.line({{18.5, 5.5}, {5.5, 18.5}});
         }},
        {"arrow.counterclockwise",
         [](Layers& L) {
             arrowArc(L.mark, {12, 13}, 8, pi * 2.2, pi * 0.9);
         }},
        {"arrow.right",
         [](Layers& L) {
             // The shaft stops half a unit before the tip: its round end reaches 21 and stays
             // hidden inside the head's corner, which reaches 21.5.
             L.mark.line({{3.5, 12}, {20, 12}});
             head(L.mark, {20.5, 12}, 0, 6.5);
         }},
        {"arrow.down",
         [](Layers& L) {
             L.mark.line({{12, 3.5}, {12, 20}});
             head(L.mark, {12, 20.5}, pi / 2, 6.5);
         }},
        {"arrow.up.right",
         [](Layers& L) {
             L.mark.line({{5.5, 18.5}, {18, 6}});
             L.mark.line({{9, 5.5}, {18.5, 5.5}, {18.5, 15}});
         }},
        {"arrow.down.circle.fill",
         [](Layers& L) {
             L.mark.disc({12, 12}, 10.5);
             L.mark.cut(lineShape({{12, 6.5}, {12, 16.5}}));
             L.mark.cut(lineShape({{7.8, 12.8}, {12, 17}, {16.2, 12.8}}));
         }},
        {"arrow.up.left.and.arrow.down.right",
         [](Layers& L) {
             L.mark.line({{5, 5}, {19, 19}});
             L.mark.line({{4.5, 11.5}, {4.5, 4.5}, {11.5, 4.5}});
             L.mark.line({{12.5, 19.5}, {19.5, 19.5}, {19.5, 12.5}});
         }},
        {"arrow.triangle.2.circlepath",
         [](Layers& L) {
             // Each arc sweeps 0.8 pi (144 degrees), leaving gaps of 36 degrees. The second arc
             // and its triangle are the first pair turned half round (12, 12): corner (22, 9)
             // becomes (2, 15). Change one and the other must follow.
             L.mark.arc({12, 12}, 8, pi * 1.1, pi * 1.9);
             L.mark.poly({{22, 9}, {16.5, 9}, {20, 13.5}}, 0.6);
             L.mark.arc({12, 12}, 8, pi * 0.1, pi * 0.9);
             L.mark.poly({{2, 15}, {7.5, 15}, {4, 10.5}}, 0.6);
         }},
        {"clock.arrow.circlepath",
         [](Layers& L) {
             arrowArc(L.mark, {12.5, 12}, 9, pi * 0.95, pi * 2.75);
             L.mark.line({{12.5, 7}, {12.5, 12}, {16, 14.5}});
         }},
        {"app.badge.checkmark",
         [](Layers& L) {
             // The corner is taken out of the frame before it joins the mark, and the badge is
             // added afterwards, so the bite does not touch the badge. Radius 6.5 against 4.8
             // leaves a gap of 1.7 units.
             L.mark.add(boxShape(2.5, 5.5, 18.5, 21.5, 4).stroked(weight).subtracted(circle({18, 6}, 6.5)));
             L.mark.disc({18, 6}, 4.8);
             L.mark.cut(lineShape({{15.8, 6.2}, {17.4, 7.8}, {20.2, 4.6}}, 1.4));
         }},
        {"info.circle",
         [](Layers& L) {
             L.mark.ring({12, 12}, 9.5);
             L.mark.disc({12, 7.5}, 1.4);
             L.mark.line({{12, 11}, {12, 17}});
         }},
        {"waveform",
         [](Layers& L) {
             // Five bars on a 4.5-unit pitch, so that a clear gap stays between them at 16 pixels.
             const CGFloat h[] = {6, 13, 19, 11, 5};
             // The bars are centred on y = 12 at x = 3, 7.5, 12, 16.5 and 21. At 2.2 units wide
             // they leave 2.3 between them, about 1.5 pixels in a 16-pixel symbol.
             for (int k = 0; k < 5; ++k)
                 L.mark.line({{3 + 4.5 * k, 12 - h[k] / 2}, {3 + 4.5 * k, 12 + h[k] / 2}}, 2.2);
         }},
        {"sun.max.fill",
         [](Layers& L) {
             L.mark.disc({12, 12}, 4.8);
             for (int k = 0; k < 8; ++k) {
                 const CGFloat a = k * pi / 4;
                 // The round caps add a unit at both ends, so a ray covers 6.8 to 11.2: 2 units
                 // clear of the disc and still inside the grid.
                 L.mark.line({polar({12, 12}, a, 7.8), polar({12, 12}, a, 10.2)});
             }
         }},
        {"moon.stars.fill",
         [](Layers& L) {
             L.mark.add(crescent({10, 13}, 8.5, {15, 8.5}, 7.5));
             L.mark.add(star4({18, 5}, 3.4));
             L.mark.add(star4({20.5, 12.5}, 2.2));
         }},
        {"moon.zzz",
         [](Layers& L) {
             L.mark.add(crescent({9, 14.5}, 7.5, {13.5, 10.5}, 6.5));
             L.mark.line({{14.5, 2.5}, {19.5, 2.5}, {14.5, 7.5}, {19.5, 7.5}}, 1.7);
             L.mark.line({{18.5, 10}, {22, 10}, {18.5, 13.5}, {22, 13.5}}, 1.5);
         }},
        {"cloud.snow",
         [](Layers& L) {
             PaintPath c;
             c.moveTo({6.5, 15});
             c.cubicTo({2, 15}, {2, 9}, {6.5, 9});
             c.cubicTo({7, 4}, {15, 3}, {16.5, 7.5});
             c.cubicTo({22, 7}, {23, 15}, {17.5, 15});
             c.close();
             L.mark.add(c.stroked(weight));
             for (const CGPoint s : {CGPoint{7.5, 19.5}, CGPoint{12, 21.5}, CGPoint{16.5, 19.5}})
                 L.mark.disc(s, 1.5);
         }},
        {"speaker.wave.1",
         [](Layers& L) {
             L.mark.add(speakerBody().stroked(1.9));
             L.mark.arc({12, 12}, 4.5, -0.8, 0.8);
         }},
        {"speaker.wave.2",
         [](Layers& L) {
             L.mark.add(speakerBody().stroked(1.9));
             L.mark.arc({12, 12}, 4.5, -0.8, 0.8);
             L.mark.arc({12, 12}, 8.5, -0.85, 0.85);
         }},
        {"speaker.wave.2.fill",
         [](Layers& L) {
             L.mark.add(speakerBody());
             L.mark.arc({12, 12}, 4.5, -0.8, 0.8);
             L.mark.arc({12, 12}, 8.5, -0.85, 0.85);
         }},
        {"speaker.slash.fill",
         [](Layers& L) {
             L.mark.add(speakerBody());
             // The order of these two steps counts: the 4.4-unit slot is cleared first, then the
             // 2-unit slash is laid in it, leaving 1.2 units free on each side. The other way
             // round, the cut would remove the slash.
             L.mark.cut(lineShape({{2, 2}, {22, 22}}, 4.4));
             L.mark.line({{2.5, 2.5}, {21.5, 21.5}});
         }},
        {"slider.horizontal.3",
         [](Layers& L) {
             const CGFloat knobs[] = {8, 16, 10};
             for (int k = 0; k < 3; ++k) {
                 const CGFloat y = 5.5 + 6.5 * k;
                 L.mark.line({{2.5, y}, {21.5, y}}, 1.8);
                 L.mark.disc({knobs[k], y}, 2.8);
             }
         }},
        {"pin.fill",
         [](Layers& L) {
             L.mark.box(8.5, 2, 15.5, 9.5, 1.5);
             L.mark.poly({{6, 12.5}, {8.5, 9}, {15.5, 9}, {18, 12.5}}, 1);
             L.mark.line({{12, 12}, {12, 22}}, 1.8);
         }},
        {"lock.fill",
         [](Layers& L) {
             // The keyhole is subtracted from the body alone, before the shackle is added.
             L.mark.add(boxShape(4.5, 10.5, 19.5, 21.5, 2.5)
                            .subtracted(circle({12, 15}, 1.8).united(lineShape({{12, 15}, {12, 18}}, 1.6))));
             L.mark.arc({12, 8.5}, 4.5, pi, 2 * pi);
             // The half circle ends at x = 7.5 and 16.5, y = 8.5; the two legs carry on from there
             // to 11, half a unit into the body, so that lock and shackle are joined.
             L.mark.line({{7.5, 8.5}, {7.5, 11}});
             L.mark.line({{16.5, 8.5}, {16.5, 11}});
         }},
        {"lightbulb.led.fill",
         [](Layers& L) {
             L.mark.disc({12, 8.5}, 6.5);
             L.mark.box(8.5, 10, 15.5, 17, 1.5);
             L.mark.line({{8.5, 19}, {15.5, 19}}, 1.8);
             L.mark.line({{10, 19}, {10, 22.5}}, 1.6);
             L.mark.line({{14, 19}, {14, 22.5}}, 1.6);
         }},
        {"keyboard",
         [](Layers& L) {
             L.mark.frame(1.5, 5.5, 22.5, 18.5, 2.5);
             for (int r = 0; r < 2; ++r)
                 for (int k = 0; k < 5; ++k) L.mark.disc({5 + 3.5 * k, CGFloat(9 + 3 * r)}, 1);
             L.mark.line({{8, 15}, {16, 15}}, 1.8);
         }},
        {"hand.tap",
         [](Layers& L) {
             // The outline of a hand, the index finger raised and tapping.
             const PaintPath hand =
                 limb({11, 8}, {11, 16}, 2.3, 2.3)
                     .united(roundedPolygon(std::array{CGPoint{8.7, 13.5}, CGPoint{19.5, 14},
                                                       CGPoint{19.5, 19}, CGPoint{16.5, 22.5},
                                                       CGPoint{10, 22.5}, CGPoint{6.5, 17.5}},
                                            2.5));
             // Finger and palm are united before stroking, so the line follows the outer contour
             // and does not run through the hand where they overlap.
             L.mark.add(hand.stroked(1.8));
             // Centred on the fingertip's own circle. The stroked finger reaches 3.2 units from
             // there and this arc starts at 4.3, so 1.1 units stay clear.
             L.mark.arc({11, 8}, 5.2, pi * 1.15, pi * 1.85, 1.8);
         }},
        {"hand.point.up.left",
         [](Layers& L) {
             // A hand pointing up with its index finger, the other fingers curled over the palm and the
             // thumb out to the side, turned an eighth to point up and to the left.
             const CGPoint c{12, 12};
             // Lets the hand be laid out upright, with each point turned 45 degrees anticlockwise
             // about the grid's centre. The fingertip at (10.2, 3) lands near (4.4, 6.9). Points
             // added to this glyph must go through it too.
             auto at = [&](CGFloat x, CGFloat y) { return rotated({x, y}, c, -pi / 4); };
             PaintPath hand =
                 limb(at(10.2, 3), at(10.2, 12), 2, 2)
                     .united(roundedPolygon(std::array{at(8.2, 12.6), at(18.6, 12.6), at(18.6, 19),
                                                       at(15.6, 22.2), at(10.8, 22.2), at(8.2, 19.4)},
                                            2.4))
                     .united(limb(at(9, 17.6), at(4.8, 13.4), 1.9, 1.8));
             // The curled fingers, a bump each along the top of the fist.
             for (const CGFloat x : {13.6, 16.8}) hand = hand.united(circle(at(x, 12.6), 1.8));
             L.mark.add(hand.stroked(1.8));
             // The creases between the fingers, added after the outline; uniting them with the
             // hand before stroking would have swallowed them.
             for (const CGFloat x : {12.1, 15.2}) L.mark.line({at(x, 12.8), at(x, 15.4)}, 1.4);
         }},
        {"hand.draw",
         [](Layers& L) {
             PaintPath s;
             s.moveTo({2.5, 19});
             s.cubicTo({6, 13}, {8, 22}, {11, 17});
             s.cubicTo({13, 14}, {15, 21}, {17.5, 18.5});
             L.mark.curve(s, 1.8);
             const PaintPath pen =
                 roundedPolygon(std::array{CGPoint{17.5, 2.5}, CGPoint{21.5, 6.5}, CGPoint{12.5, 15.5},
                                           CGPoint{8.5, 15.5}, CGPoint{8.5, 11.5}},
                                1);
             L.mark.add(pen.stroked(1.8));
             L.mark.line({{15.5, 4.5}, {19.5, 8.5}}, 1.6);
         }},
        {"gearshape",
         [](Layers& L) {
             std::vector<CGPoint> q;
             for (int k = 0; k < 32; ++k) {
                 const CGFloat a = k * pi / 16;
                 // k / 2 groups the points in pairs, alternately at 9.8 and 7.2: k = 0 and 1 are
                 // outer, 2 and 3 inner. Four points to a tooth make eight teeth, with sloping
                 // sides because neighbouring points differ in angle by 11.25 degrees.
                 q.push_back(polar({12, 12}, a, (k / 2) % 2 ? 7.2 : 9.8));
             }
             L.mark.add(roundedPolygon(q, 0.6).stroked(1.9));
             L.mark.ring({12, 12}, 3, 1.9);
         }},
        {"display",
         [](Layers& L) {
             L.mark.frame(2, 3, 22, 16.5, 2);
             L.mark.line({{12, 16.5}, {12, 20.5}});
             L.mark.line({{7, 21}, {17, 21}});
         }},
        {"battery.75percent",
         [](Layers& L) {
             L.mark.frame(1.5, 7, 19.5, 17, 2.5);
             L.mark.line({{21.8, 10.5}, {21.8, 13.5}}, 1.8);
             // The case is clear inside from 2.5 to 18.5. With the left margin of 1.5 repeated on
             // the right, a full charge would run from 4 to 17, so 9.5 of 13 units is about 73
             // percent.
             L.mark.box(4, 9.5, 13.5, 14.5, 1);
         }},
    };
    return t;
}

// Compares the text, not the pointers, one entry after another. The result points into the static
// table and needs no freeing; it is null for an unknown name.
const Draw* find(std::string_view name) {
    for (const auto& [n, d] : table())
        if (n == name) return &d;
    return nullptr;
}

// Draws the glyph afresh on each call; an unknown name gives two empty layers and no second one.
Layers build(std::string_view name) {
    Layers L;
    if (const Draw* d = find(name)) (*d)(L);
    // A 1.6-unit stroke along the mark's edge reaches 0.8 outwards, about 4 pixels in the finished
    // mask. The mark is united with it because the stroke alone would leave the second layer
    // standing deep inside large shapes. It runs after the drawing, when the mark has all its
    // cuts, so a glyph may draw its layers in either order.
    if (L.hasSecond) L.second.cut(L.mark.shape.united(L.mark.shape.stroked(1.6)));
    return L;
}

} // namespace

// The span looks into a static vector filled on the first call, so it remains valid after the
// return.
std::span<const char* const> glyphNames() {
    static const std::vector<const char*> names = [] {
        std::vector<const char*> n;
        for (const auto& [name, d] : table()) n.push_back(name);
        return n;
    }();
    return names;
}

// The flag is set by the drawing itself, so the whole glyph has to be built to read it. Unknown
// names count as one layer.
int glyphLayers(std::string_view name) {
    return build(name).hasSecond ? 2 : 1;
}

Picture paintGlyph(std::string_view name, int layer) {
    const Layers L = build(name);
    // Asking for the second layer of a single-layer glyph is allowed and gives an empty picture,
    // not a blank mask of full size.
    if (layer == 1 && !L.hasSecond) return {};
    PaintContext g(128, 128);
    // One grid unit becomes 5.33 pixels, so the standard stroke is about 10.7 pixels wide. The
    // factor is written with 128.0 because 128 / 24 in integers would be 5 and leave the glyph too
    // small.
    g.scale(128.0 / 24, 128.0 / 24);
    // The boolean operations leave holes wound like their outlines: one more union makes the shape clean,
    // and it is filled even-odd.
    const PaintPath& shape = layer == 0 ? L.mark.shape : L.second.shape;
    g.fill(shape.united(shape), RGBA::white, FillRule::evenOdd);
    return g.picture();
}

} // namespace kestrove::artwork
