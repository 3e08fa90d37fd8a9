// Plain stand-ins for the character sheets not yet painted in the house style: the pet, the Yeti and the
// plow. Every frame's foot point sits at the figure's feet. Frame sizes follow the drawing scales: 190 pet
// pixels make 62 points, 286 Yeti pixels 118 points.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <vector>

#include "Artwork.h"

namespace kestrove::artwork {

namespace {

constexpr double pi = std::numbers::pi;

// One clip: its frames are painted one by one into w x h boxes.
struct ClipSpec {
    std::string name;
    int frames = 1;
    int w = 64;
    int h = 64;
    // petFigure and yetiFigure put their origin at this same point, so moving it here needs the
    // same change there.
    QPointF foot; // in the frame's pixels from its top-left
    // Gets the frame's index, counted from 0, and the clip's frame count. It runs in clipArt,
    // after the function that built the clip list has returned, so it must hold its captures by
    // value.
    std::function<void(QPainter&, int frame, int count)> paint;
    std::map<std::string, std::vector<double>> meta;
};

// Paints a stand-in clip frame by frame with QPainter.
ClipArt clipArt(const ClipSpec& spec, Trim trim) {
    ClipArt clip{spec.name, trim, {}, spec.meta};
    for (int f = 0; f < spec.frames; ++f) {
        // The canvas gets 2 pixels more on each side: a 190 x 190 pet box becomes 194 x 194, and
        // its foot (95, 180) becomes (97, 182).
        QImage image(spec.w + 4, spec.h + 4, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        {
            // A new painter for each frame starts with default state, and the inner block ends it
            // before the pixels are read.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(2, 2);
            // Set after the translation, so it bounds the w x h box: paint beyond the box is
            // dropped and the border stays transparent, which keeps paint off the canvas's edge
            // when pack cuts the frame.
            p.setClipRect(0, 0, spec.w, spec.h);
            spec.paint(p, f, spec.frames);
        }
        std::vector<uint8_t> bytes(size_t(image.width()) * size_t(image.height()) * 4);
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(bytes.data() + size_t(y) * size_t(image.width()) * 4, image.constScanLine(y),
                        size_t(image.width()) * 4);
        clip.frames.push_back({Picture(image.width(), image.height(), std::move(bytes)),
                               {spec.foot.x() + 2, spec.foot.y() + 2},
                               {}});
    }
    return clip;
}

// Each theme steps the hue by 67 degrees, wrapping at 360: theme 6 with a shift of 20 gives 422,
// so hue 62. The sum must not be negative, since its remainder could then be negative too, which
// is no valid hue.
QColor themed(int theme, int hueShift = 0, int sat = 120, int val = 220) {
    return QColor::fromHsv((theme * 67 + hueShift) % 360, sat, val);
}

// Frame n would equal frame 0, so a clip of whole turns loops without a repeated frame. With n =
// 8, frame 2 gives 1, frame 4 about 0 and frame 6 gives -1. The guard keeps a count of 0 from
// dividing by zero.
double wave(int f, int n, double turns = 1) {
    return std::sin(2 * pi * turns * f / std::max(n, 1));
}

// The pet: a round snow fox in its costume colour. `crouch` lowers the body (0 standing, 1 lying),
// `lift` raises it off the ground, `step` moves the legs.
void petFigure(QPainter& p, int theme, double crouch, double lift, double step, bool asleep,
               double scale = 1) {
    p.save();
    // The origin is the foot point, raised by lift, so heights above the ground are negative from
    // here on. Scaling after the translation keeps the feet in place.
    p.translate(95, 180 - lift);
    p.scale(scale, scale);
    const QColor fur = themed(theme, 20, 70, 240), dark = themed(theme, 20, 110, 150);
    p.setPen(Qt::NoPen);
    // Tail.
    p.setBrush(fur);
    p.drawEllipse(QRectF(-82, -70 + 30 * crouch, 44, 26));
    // Legs.
    if (crouch < 0.7) {
        p.setPen(QPen(dark, 9, Qt::SolidLine, Qt::RoundCap));
        for (int leg = 0; leg < 4; ++leg) {
            const double x = -36 + 22 * leg;
            // Neighbouring legs swing in opposite directions, 12 pixels at a step of 1. Only the
            // upper end follows the crouch; the feet stay at -4.
            const double swing = (leg % 2 ? 1 : -1) * 12 * step;
            p.drawLine(QPointF(x, -34 + 30 * crouch), QPointF(x + swing, -4));
        }
        p.setPen(Qt::NoPen);
    }
    // Body and head.
    const double bodyY = -88 + 50 * crouch;
    p.setBrush(fur);
    p.drawEllipse(QRectF(-54, bodyY, 108, 60 - 14 * crouch));
    const QPointF head(42, bodyY - 10 + 14 * crouch);
    p.drawEllipse(head, 30, 27);
    p.drawPolygon(QPolygonF{head + QPointF(-22, -14), head + QPointF(-14, -48), head + QPointF(-2, -20)});
    p.drawPolygon(QPolygonF{head + QPointF(4, -20), head + QPointF(18, -50), head + QPointF(22, -12)});
    p.setBrush(dark);
    p.drawEllipse(head + QPointF(28, 4), 6, 5);
    if (asleep) {
        p.setPen(QPen(dark, 3));
        p.drawLine(head + QPointF(4, -4), head + QPointF(16, -4));
    } else {
        p.drawEllipse(head + QPointF(10, -6), 4, 5);
    }
    p.restore();
}

std::vector<ClipSpec> petClips(int theme) {
    std::vector<ClipSpec> clips;
    const QPointF foot(95, 180);
    auto add = [&](const std::string& name, int frames, std::function<void(QPainter&, int, int)> paint) {
        clips.push_back({name, frames, 190, 190, foot, std::move(paint), {}});
    };
    add("pet.idle", 8, [theme](QPainter& p, int f, int) { petFigure(p, theme, 0.3, 0, 0, f == 3); });
    add("pet.sit", 9, [theme](QPainter& p, int f, int) {
        petFigure(p, theme, std::min(f, 5) * 0.1 + std::max(0, f - 5) * 0.1, 0, 0, false);
    });
    // Dividing by n - 1 makes the last frame reach a crouch of 1; a clip of one frame would divide
    // zero by zero here. The legs show in frames 0 to 2 only, as frame 3 is already at about 0.71.
    add("pet.lie", 12,
        [theme](QPainter& p, int f, int n) { petFigure(p, theme, 0.6 + 0.4 * f / (n - 1), 0, 0, false); });
    // The absolute value lifts the body twice in a cycle, at frames 2 and 6, just when the legs
    // swing furthest one way and then the other.
    add("pet.walk", 8, [theme](QPainter& p, int f, int n) {
        petFigure(p, theme, 0.05, 2 * std::abs(wave(f, n)), wave(f, n), false);
    });
    add("pet.run", 8, [theme](QPainter& p, int f, int n) {
        petFigure(p, theme, 0.1, 8 * std::abs(wave(f, n)), 1.8 * wave(f, n), false);
    });
    add("pet.sleep", 6, [theme](QPainter& p, int f, int n) {
        petFigure(p, theme, 1.0 - 0.04 * std::abs(wave(f, n)), 0, 0, true);
    });
    add("pet.fear", 4,
        [theme](QPainter& p, int f, int) { petFigure(p, theme, 0.5 + 0.1 * f, 0, 0.3, false); });
    add("pet.held", 6,
        [theme](QPainter& p, int f, int n) { petFigure(p, theme, 0, 20, 0.6 * wave(f, n), false); });
    // The lift follows half a sine: 0 at frame 0, 60 at frame 5 and back to the ground at frame
    // 10. The first three frames are crouched although the lift already grows, to about 35 in
    // frame 2.
    add("pet.jump", 11, [theme](QPainter& p, int f, int n) {
        petFigure(p, theme, f < 3 ? 0.4 : 0, 60 * std::sin(pi * f / (n - 1)), 0.8, false);
    });
    // Two turns under the absolute value make four hops, landing in frames 0, 3, 6 and 9; the
    // frames between reach about 15.6 pixels, not 18.
    add("pet.joy", 12, [theme](QPainter& p, int f, int n) {
        petFigure(p, theme, 0.2, 18 * std::abs(wave(f, n, 2)), 0.5, false);
    });
    add("pet.bigsit", 1, [theme](QPainter& p, int, int) { petFigure(p, theme, 0.5, 0, 0, false); });
    add("pet.biglie", 6,
        [theme](QPainter& p, int f, int n) { petFigure(p, theme, 0.6 + 0.4 * f / (n - 1), 0, 0, false); });
    add("pet.bigsleep", 6, [theme](QPainter& p, int, int) { petFigure(p, theme, 1, 0, 0, true); });
    return clips;
}

// The Yeti: a tall white shaggy figure with a blue face and a costume scarf.
void yetiFigure(QPainter& p, int theme, double lean, double armUp, double step, double squash, bool dizzy) {
    p.save();
    p.translate(150, 292);
    // A lean of 1 turns the figure 12 degrees clockwise about its feet. The squash comes after the
    // turn in code, so it shortens the figure along its own leaning axis and leaves the foot point
    // where it is.
    p.rotate(lean * 12);
    p.scale(1 + 0.1 * squash, 1 - 0.12 * squash);
    const QColor fur(238, 244, 252), shade(196, 210, 230), face(120, 150, 200);
    p.setPen(QPen(shade, 26, Qt::SolidLine, Qt::RoundCap));
    // A positive step spreads the feet and a negative one draws them together: at 1.6 they stand
    // at -58.8 and 58.8, at -1.6 they nearly meet at -1.2 and 1.2.
    p.drawLine(QPointF(-28, -70), QPointF(-30 - 18 * step, -8));
    p.drawLine(QPointF(28, -70), QPointF(30 + 18 * step, -8));
    p.setPen(Qt::NoPen);
    p.setBrush(fur);
    p.drawEllipse(QRectF(-70, -232, 140, 180));
    p.setPen(QPen(fur, 24, Qt::SolidLine, Qt::RoundCap));
    // The height works out to -100 - 110 * armUp, so this hand rises from -100 to -210 and the
    // other from -110 to -220.
    p.drawLine(QPointF(-60, -180), QPointF(-92, -150 + 110 * (1 - armUp) - 60));
    p.drawLine(QPointF(60, -180), QPointF(96, -110 - 110 * armUp));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawEllipse(QRectF(-34, -224, 68, 56));
    p.setBrush(QColor(30, 40, 70));
    p.drawEllipse(QPointF(-12, -202), 5, dizzy ? 2 : 6);
    p.drawEllipse(QPointF(12, -202), 5, dizzy ? 2 : 6);
    p.drawRoundedRect(QRectF(-14, -186, 28, 8), 4, 4);
    p.setBrush(themed(theme, 200, 190, 220));
    p.drawRoundedRect(QRectF(-56, -168, 112, 18), 9, 9);
    p.restore();
}

std::vector<ClipSpec> yetiClips(int theme) {
    std::vector<ClipSpec> clips;
    const QPointF foot(150, 292);
    auto add = [&](const std::string& name, int frames, std::function<void(QPainter&, int, int)> paint,
                   std::map<std::string, std::vector<double>> meta = {}) {
        clips.push_back({name, frames, 300, 300, foot, std::move(paint), std::move(meta)});
    };
    add("yeti.slide", 12,
        [theme](QPainter& p, int f, int) {
            // Frames 0 to 3 lean 7.2 degrees anticlockwise, 4 and 5 lean the other way with the
            // arms up, 6 is upright with the arms still up, and from 7 on the squash eases from
            // 0.6 to 0.28.
            const double lean = f < 4 ? -0.6 : (f < 6 ? 0.3 : 0);
            yetiFigure(p, theme, lean, f >= 4 && f <= 6 ? 1 : 0.3, 0.2, f >= 7 ? 0.6 - 0.08 * (f - 7) : 0,
                       false);
        },
        {{"rope", {64}}});
    add("yeti.sneak", 8,
        [theme](QPainter& p, int f, int n) { yetiFigure(p, theme, 0.3, 0.2, wave(f, n), 0.3, false); });
    add("yeti.run", 8,
        [theme](QPainter& p, int f, int n) { yetiFigure(p, theme, 0.5, 0.5, 1.6 * wave(f, n), 0, false); });
    add("yeti.look", 12,
        [theme](QPainter& p, int f, int n) { yetiFigure(p, theme, 0.1 * wave(f, n), 0.2, 0, 0, false); });
    add("yeti.roar", 12, [theme](QPainter& p, int f, int n) {
        yetiFigure(p, theme, -0.2, std::sin(pi * f / (n - 1)), 0, 0, false);
    });
    add("yeti.punch", 12, [theme](QPainter& p, int f, int n) {
        yetiFigure(p, theme, 0.4 * std::sin(pi * f / (n - 1)), 0.9, 0.3, 0, false);
    });
    add("yeti.gloat", 6,
        [theme](QPainter& p, int f, int n) { yetiFigure(p, theme, 0, 0.8 + 0.2 * wave(f, n), 0, 0, false); });
    add("yeti.dizzy", 11,
        [theme](QPainter& p, int f, int n) { yetiFigure(p, theme, 0.25 * wave(f, n), 0, 0, 0.2, true); });
    add("yeti.climb", 6,
        [theme](QPainter& p, int f, int n) {
            yetiFigure(p, theme, 0, 0.5 + 0.5 * wave(f, n), 0.5 * wave(f, n), 0, false);
        },
        {{"rope", {58}}, {"rise", {10, 14, 18, 18, 14, 10}}});
    return clips;
}

std::vector<ClipSpec> plowClips(int theme) {
    return {{"plow",
             4,
             320,
             200,
             {160, 196},
             [theme](QPainter& p, int f, int) {
                 p.setPen(Qt::NoPen);
                 p.setBrush(themed(theme, 30, 200, 230));
                 p.drawRoundedRect(QRectF(60, 60, 170, 90), 14, 14);
                 p.drawRoundedRect(QRectF(120, 20, 80, 60), 10, 10);
                 p.setBrush(QColor(190, 230, 255));
                 p.drawRoundedRect(QRectF(132, 30, 56, 36), 6, 6);
                 p.setBrush(QColor(120, 126, 136));
                 QPainterPath blade;
                 blade.moveTo(236, 70);
                 blade.quadTo(300, 100, 296, 192);
                 blade.lineTo(250, 192);
                 blade.closeSubpath();
                 p.drawPath(blade);
                 for (double x : {100.0, 200.0}) {
                     p.setBrush(QColor(40, 40, 46));
                     p.drawEllipse(QPointF(x, 160), 34, 34);
                     p.setBrush(QColor(150, 150, 160));
                     p.drawEllipse(QPointF(x, 160), 12, 12);
                     p.setPen(QPen(QColor(90, 90, 100), 4));
                     // The line crosses the hub as a diameter and turns 22.5 degrees a frame: 0,
                     // 22.5, 45 and 67.5.
                     const double a = f * pi / 8;
                     p.drawLine(QPointF(x, 160) + QPointF(24 * std::cos(a), 24 * std::sin(a)),
                                QPointF(x, 160) - QPointF(24 * std::cos(a), 24 * std::sin(a)));
                     // Without this the next wheel's discs and the lamp on the roof would be
                     // outlined with the spoke's pen.
                     p.setPen(Qt::NoPen);
                 }
                 p.setBrush(QColor(255, 180, 40));
                 p.drawEllipse(QPointF(160, 16), 8, 6);
             },
             {}}};
}

} // namespace

// The theme in the name keeps the themes' files apart, since writeSheet names its files after the
// sheet.
SheetArt petSheet(int theme) {
    SheetArt sheet{"pet-sheet-" + std::to_string(theme), 4096, {}};
    for (const ClipSpec& c : petClips(theme)) sheet.clips.push_back(clipArt(c, Trim::tight));
    return sheet;
}

SheetArt yetiSheet(int theme) {
    SheetArt sheet{"yeti-sheet-" + std::to_string(theme), 4096, {}};
    // The frames keep their canvas's top row, so the foot stays 294 pixels below the frame's top
    // however tall the pose is.
    for (const ClipSpec& c : yetiClips(theme)) sheet.clips.push_back(clipArt(c, Trim::keepTop));
    return sheet;
}

SheetArt plowSheet(int theme) {
    SheetArt sheet{"plow-sheet-" + std::to_string(theme), 4096, {}};
    for (const ClipSpec& c : plowClips(theme)) sheet.clips.push_back(clipArt(c, Trim::keepWidth));
    return sheet;
}

} // namespace kestrove::artwork
