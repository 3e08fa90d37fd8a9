/*
 * Paints PNG pictures that let a person judge the artwork by eye: numbered grids of a sheet's
 * frames, packed or raw, a mock scene at display size, and a board of interface pictures. Packed
 * art takes one path: the WebP is decoded, turned into a QImage and paired with frame rectangles,
 * which come from the sheet's JSON for the scene and from the caller's list for the grid. The
 * scene is drawn through a small stage that counts in points upward from a ground line, while the
 * other pictures count in plain pixels. Each writer paints into one image, ends its painter, then
 * saves, and its result tells of that save rather than of pictures that failed to load along the
 * way.
 */
#include "Review.h"

#include "Artwork.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

namespace kestrove::artwork {

namespace {

constexpr double pi = std::numbers::pi;

// The QImage built on the picture's bytes only borrows them, so the deep copy is what lets the
// result outlive a temporary such as the one decodeWebP returns. Rows must be tightly packed
// premultiplied RGBA, four bytes a pixel. An empty picture becomes a null image, which callers
// test with isNull().
QImage toImage(const Picture& p) {
    if (p.isEmpty()) return {};
    return QImage(p.bytes(), p.width(), p.height(), p.width() * 4, QImage::Format_RGBA8888_Premultiplied)
        .copy();
}

bool saveImage(const QImage& image, const std::filesystem::path& file) {
    // PNG is lossless, so the 60 sets how hard the file is compressed and not how the pixels look.
    return image.save(QString::fromStdString(file.string()), "png", 60);
}

// A number drawn in seven-segment strokes (no fonts), its top left at `at`, 8 x 14 pixels a digit.
void number(QPainter& p, QPointF at, int value, const QColor& color) {
    // Bit s of a digit's mask switches on stroke s, which is row s of `ends`: x and y of the
    // start, then of the end, from the digit's top left. The two tables must keep the same stroke
    // order.
    static constexpr int segments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    static constexpr double ends[7][4] = {{0, 0, 8, 0},  {8, 0, 8, 7}, {8, 7, 8, 14}, {0, 14, 8, 14},
                                          {0, 7, 0, 14}, {0, 0, 0, 7}, {0, 7, 8, 7}};
    const std::string digits = std::to_string(value);
    p.save();
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    for (size_t k = 0; k < digits.size(); ++k) {
        // The value must not be negative: a minus sign would index outside the table. The callers
        // pass frame indices, which start at 0.
        const int mask = segments[digits[k] - '0'];
        // A digit is 8 pixels wide and the next starts 12 further on, so "10" covers 20 pixels.
        const QPointF o = at + QPointF(12.0 * double(k), 0);
        for (int s = 0; s < 7; ++s)
            if (mask & (1 << s))
                p.drawLine(o + QPointF(ends[s][0], ends[s][1]), o + QPointF(ends[s][2], ends[s][3]));
    }
    p.restore();
}

void checkerboard(QPainter& p, QRect r) {
    p.fillRect(r, QColor(118, 134, 156));
    for (int y = r.top(); y < r.bottom(); y += 8)
        for (int x = r.left() + ((y - r.top()) / 8 % 2) * 8; x < r.right(); x += 16)
            p.fillRect(QRect(x, y, 8, 8).intersected(r), QColor(138, 153, 174));
}

void cross(QPainter& p, QPointF at, const QColor& color) {
    p.save();
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(at + QPointF(-6, 0), at + QPointF(6, 0));
    p.drawLine(at + QPointF(0, -6), at + QPointF(0, 6));
    p.restore();
}

// A ring with a dot, in a colour of its own, so that a frame's extra marks can be told from the
// cross on its foot.
void mark(QPainter& p, QPointF at) {
    p.save();
    p.setPen(QPen(QColor(0, 235, 255), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at, 4.5, 4.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 235, 255));
    p.drawEllipse(at, 1.2, 1.2);
    p.restore();
}

// ---- Sheets read back from the resources

struct Loaded {
    QImage image;
    // Six numbers a frame: x, y, width and height of its rectangle in the sheet, then the foot's x
    // and y counted from that rectangle's top left. Stage::frame unpacks them in this order.
    std::map<std::string, std::vector<std::array<double, 6>>> clips;
    // Also false when the JSON could not be opened, since loadSheet then returns before it decodes
    // the image.
    bool ok() const { return !image.isNull(); }
    // An index past the end gives the last frame, so asking for frame 1 of a one-frame clip yields
    // frame 0. An unknown or empty clip gives null. The pointer leads into `clips` and holds only
    // while this object lives and the clip's list is unchanged.
    const std::array<double, 6>* frame(const std::string& clip, size_t i) const {
        auto it = clips.find(clip);
        if (it == clips.end() || it->second.empty()) return nullptr;
        return &it->second[std::min(i, it->second.size() - 1)];
    }
    size_t count(const std::string& clip) const {
        auto it = clips.find(clip);
        return it == clips.end() ? 0 : it->second.size();
    }
};

Loaded loadSheet(const std::filesystem::path& folder, const std::string& name) {
    Loaded out;
    QFile file(QString::fromStdString((folder / (name + ".json")).string()));
    if (!file.open(QIODevice::ReadOnly)) return out;
    // Malformed JSON falls through as empty objects: the result then has no clips, though its
    // image may still load.
    const QJsonObject clips = QJsonDocument::fromJson(file.readAll()).object().value("clips").toObject();
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        // The entry is made even if no frame follows, which is why frame() tests for an empty list
        // as well as a missing name.
        auto& frames = out.clips[it.key().toStdString()];
        for (const QJsonValue& f : it.value().toObject().value("frames").toArray()) {
            const QJsonArray n = f.toArray();
            // An entry with fewer than six numbers is dropped and the later ones close up: if
            // entry 1 is short, entry 2 becomes frame 1.
            if (n.size() < 6) continue;
            frames.push_back({n[0].toDouble(), n[1].toDouble(), n[2].toDouble(), n[3].toDouble(),
                              n[4].toDouble(), n[5].toDouble()});
        }
    }
    out.image = toImage(decodeWebP(folder / (name + ".webp")));
    return out;
}

// The lineup's painter works in points with y up from the ground line at 2 pixels per point.
struct Stage {
    // Held by reference, so the painter must outlive the stage. Two stages may share one painter
    // and differ only in their ground line.
    QPainter& p;
    double ground; // pixels from the top
    static constexpr double px = 2;
    // With the ground at pixel 468, the point (10, 40) lands on pixel (20, 388): x doubles, and y
    // is doubled and taken off the ground.
    QPointF at(double x, double y) const { return {x * px, ground - y * px}; }

    // A sheet frame with its foot at the point (x, y), k points per sheet pixel, turned counter-clockwise.
    void frame(const Loaded& s, const std::string& clip, size_t i, double x, double y, double kx, double ky,
               double angle = 0, bool mirrored = false) const {
        const auto* f = s.frame(clip, i);
        if (!f || !s.ok()) return;
        const auto [fx0, fy0, w, h, footX, footY] = *f;
        p.save();
        p.translate(at(x, y));
        // QPainter turns clockwise in degrees for positive angles, hence the minus sign and the
        // conversion from radians.
        p.rotate(-angle * 180 / pi);
        // Set last, so it acts on the picture first: the frame is mirrored about its foot and then
        // turned. Swapped with the rotation, a mirrored frame would lean the other way.
        if (mirrored) p.scale(-1, 1);
        // The offset puts the foot on the translated origin, so the turn pivots there. At 62/190
        // points a pixel, a frame 190 wide with its foot at 95 is drawn 124 pixels wide, starting
        // 62 left of the point.
        p.drawImage(QRectF(-footX * kx * px, -footY * ky * px, w * kx * px, h * ky * px), s.image,
                    QRectF(fx0, fy0, w, h));
        p.restore();
    }
    // A one-frame clip drawn centred at (x, y), w x h points.
    void sprite(const Loaded& s, const std::string& clip, double x, double y, double w, double h,
                double angle = 0, bool mirrored = false) const {
        const auto* f = s.frame(clip, 0);
        if (!f || !s.ok()) return;
        p.save();
        p.translate(at(x, y));
        p.rotate(-angle * 180 / pi);
        if (mirrored) p.scale(-1, 1);
        // The foot in the last two numbers is ignored here, and the frame is stretched to w x h
        // whatever its own proportions.
        p.drawImage(QRectF(-w * px / 2, -h * px / 2, w * px, h * px), s.image,
                    QRectF((*f)[0], (*f)[1], (*f)[2], (*f)[3]));
        p.restore();
    }
    void glow(double x, double y, double w, double h, QColor color, double alpha) const {
        p.save();
        p.translate(at(x, y));
        // The scale turns the unit circle into a w x h ellipse and stretches the gradient with it,
        // so the glow reaches zero right at the rim on both axes.
        p.scale(w * px / 2, h * px / 2);
        QRadialGradient g(QPointF(0, 0), 1);
        color.setAlphaF(alpha);
        g.setColorAt(0, color);
        color.setAlphaF(alpha * 0.45);
        g.setColorAt(0.5, color);
        color.setAlphaF(0);
        g.setColorAt(1, color);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(0, 0), 1, 1);
        p.restore();
    }
    // Points and width are in stage points. An empty list leaves an empty path and draws nothing.
    void ribbon(const std::vector<QPointF>& points, double width, const QColor& color) const {
        QPainterPath path;
        for (size_t i = 0; i < points.size(); ++i) {
            const QPointF q = at(points[i].x(), points[i].y());
            if (i == 0)
                path.moveTo(q);
            else
                path.lineTo(q);
        }
        p.save();
        p.setPen(QPen(color, width * px, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.restore();
    }
};

// A dressed snowman at rest (costume k) standing at x.
void snowman(const Stage& st, const Loaded& shared, const Loaded& head, int k, double x) {
    // Painted back to front: the shade on the ground, the ball, the shade where the belly rests on
    // it, the arms, and then the belly, which covers the arms' inner ends.
    st.glow(x, 1, 94, 17, QColor(24, 51, 76), 0.42);
    st.sprite(shared, "snowman.ball", x, 40, 1.03 * 88, 88, 0.4);
    st.glow(x, 60, 62, 18, QColor(61, 108, 166), 0.42);
    for (int side : {-1, 1}) {
        const double a = 0.16;
        // The arm's centre lies 27 points out along its own slope from a shoulder at (25, 92),
        // about (51.7, 96.3). The left arm is mirrored and gets the opposite angle, so both rise
        // outward.
        st.sprite(shared, "snowman.arm", x + side * (25 + 27 * std::cos(a)), 92 + 27 * std::sin(a), 62, 30,
                  side * a, side < 0);
    }
    st.sprite(shared, "snowman.belly", x, 82, 68, 68);
    const std::string scarf = "scarf" + std::to_string(k);
    // The height follows the frame's own proportions at 72 points wide: a frame of 144 x 60 is
    // drawn 30 tall. The test also guards the reads of the frame's size.
    if (const auto* f = shared.frame(scarf, 0)) st.sprite(shared, scarf, x, 96, 72, (*f)[3] * 72 / (*f)[2]);
    st.frame(head, "head", 0, x, 122, 31.0 / 74, 31.0 / 74);
}

// Santa's sleigh and four reindeer as they fly, the sleigh's runners on the ground at x.
void sleighTeam(const Stage& st, const Loaded& shared, double x, double t) {
    const double cx = x + 4, cy = 58; // the car centre
    // Takes an offset in a body's own frame, turns it counter-clockwise by the body's angle and
    // adds the body's position, with y up as on the stage.
    auto posePoint = [](double ox, double oy, double angle, double lx, double ly) {
        return QPointF(ox + lx * std::cos(angle) - ly * std::sin(angle),
                       oy + lx * std::sin(angle) + ly * std::cos(angle));
    };
    auto rein = [&](QPointF from, QPointF to, double beat) {
        const double sag = 8 + 1.8 * std::sin(beat);
        std::vector<QPointF> points;
        for (int k = 0; k <= 9; ++k) {
            const double m = k / 9.0;
            // The factor 4m(1 - m) is 0 at both ends and 1 halfway, so the ends stay hitched while
            // the middle drops by the sag. At beat 0 the sag is 8, and the points k = 4 and 5 hang
            // about 7.9 lower than a straight line.
            points.push_back(from + (to - from) * m - QPointF(0, 4 * m * (1 - m) * sag));
        }
        // The dark ribbon goes first and is 3.3 points wide; the gold one over it is 2.05, which
        // leaves an outline of about 0.6 on each side.
        st.ribbon(points, 2.3 + 1, QColor(86, 42, 49));
        st.ribbon(points, 1.05 + 1, QColor(255, 215, 117));
    };
    // V is where the next rein starts: first on the sleigh, then on each reindeer in turn. A
    // starts the second rein, which runs to the first reindeer alone.
    QPointF V = posePoint(cx, cy, 0, 74.5, 0.7);
    const QPointF A = posePoint(cx, cy, 0, 74.5, 5);
    struct Deer {
        double x, y, tilt, phase;
    } deer[4];
    for (int i = 0; i < 4; ++i) {
        // Each reindeer runs 1.24 radians ahead of the one behind it, about a fifth of a stride or
        // 1.6 frames of an eight-frame gallop, so the team does not move in step.
        const double G = t * 9.2 + 1.24 * i;
        // The spacing of 80 points leaves about 10 between neighbours: 150 pixels of reindeer at
        // 98/210 points a pixel are 70 points long.
        const double dx = cx + 136 + 80 * i, dy = cy + 6 + 3.5 * i + 5.5 * std::sin(G - 0.7);
        const double tilt = 0.08 * std::cos(G - 0.6);
        // Kept for the second loop: the reins are all drawn before any reindeer, so the bodies
        // cover their ends.
        deer[i] = {dx, dy, tilt, G};
        rein(V, posePoint(dx, dy, tilt, -4, -4), G);
        if (i == 0) rein(A, posePoint(dx, dy, tilt, -4, 1), G);
        // Moved on only after the rein above has used the old value; otherwise the rein would
        // start on the reindeer it leads to.
        V = posePoint(dx, dy, tilt, 14, -2);
    }
    const size_t count = shared.count("deer");
    // From the leader back, so a reindeer nearer the sleigh is painted over the one ahead of it.
    for (int i = 3; i >= 0; --i) {
        // Without frames, count - 1 would wrap round to a huge index.
        if (count == 0) break;
        const double f = deer[i].phase / (2 * pi);
        // The fraction of the stride picks the frame: the first reindeer at t = 0.3 has phase
        // 2.76, which is 0.439 of a turn and frame 3 of 8. The minimum guards against rounding up
        // to count.
        const size_t frame = std::min(count - 1, size_t((f - std::floor(f)) * double(count)));
        // The foot sits 2 points under the reindeer's origin, and the rein offsets above allow for
        // it: a mark 8.5 pixels behind and 4.25 below the foot scales to about (-4, -2), which is
        // (-4, -4) from the origin.
        const QPointF foot = posePoint(deer[i].x, deer[i].y, deer[i].tilt, 0, -2);
        st.frame(shared, "deer", frame, foot.x(), foot.y(), 98.0 / 210, 98.0 / 210, deer[i].tilt);
    }
    // Last, so that the sleigh covers the starts of the reins.
    st.frame(shared, "sleigh", 1, x, 0, 160.0 / 340, 160.0 / 340);
}

} // namespace

// Works in two passes over the clips: the first measures, the second paints. Both must use the
// same pads and label height, or frames run off the image. Returns false if the sheet cannot be
// decoded or the picture cannot be saved.
bool writeContactSheet(const PackedSheet& sheet, const std::filesystem::path& resources,
                       const std::filesystem::path& folder) {
    const QImage pixels = toImage(decodeWebP(resources / (sheet.name + ".webp")));
    if (pixels.isNull()) return false;
    constexpr int pad = 14, label = 20;
    int width = 0, height = pad;
    for (const PackedClip& c : sheet.clips) {
        int w = pad, h = 0;
        for (const PackedFrame& f : c.frames) {
            // One pad before the first frame and one after each: two frames of 100 pixels make a
            // row 242 wide.
            w += f.w + pad;
            h = std::max(h, f.h);
        }
        width = std::max(width, w);
        height += label + h + pad;
    }
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(44, 52, 66));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    int y = pad;
    for (const PackedClip& c : sheet.clips) {
        int x = pad, h = 0;
        for (const PackedFrame& f : c.frames) h = std::max(h, f.h);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const PackedFrame& f = c.frames[i];
            const QRect box(x, y + label, f.w, f.h);
            number(p, QPointF(x + 1, y + 1), int(i), QColor(236, 242, 250));
            // Laid under the frame so that its transparent and half-transparent pixels can be
            // seen.
            checkerboard(p, box);
            p.drawImage(box.topLeft(), pixels, QRect(f.x, f.y, f.w, f.h));
            p.setPen(QPen(QColor(22, 28, 38), 1));
            p.setBrush(Qt::NoBrush);
            // Half a pixel outward puts the one-pixel line just outside the frame, where it hides
            // none of the art.
            p.drawRect(QRectF(box).adjusted(-0.5, -0.5, 0.5, 0.5));
            for (CGPoint m : f.marks) mark(p, QPointF(box.left() + m.x, box.top() + m.y));
            // Foot and marks are counted from the frame's top left, so the box's corner is added.
            // The cross comes last and stays visible where a mark falls on the same spot.
            cross(p, QPointF(box.left() + f.foot.x, box.top() + f.foot.y), QColor(240, 40, 40));
            x += f.w + pad;
        }
        y += label + h + pad;
    }
    p.end();
    return saveImage(image, folder / (sheet.name + ".contact.png"));
}

// The same layout for art still in memory: it reads no packed file, so it can show frames before
// packing. It draws the foot but not the marks.
bool writeRawSheet(const SheetArt& art, const std::filesystem::path& folder) {
    constexpr int pad = 14, label = 20;
    int width = 0, height = pad;
    for (const ClipArt& c : art.clips) {
        int w = pad, h = 0;
        for (const Frame& f : c.frames) {
            w += f.picture.width() + pad;
            h = std::max(h, f.picture.height());
        }
        width = std::max(width, w);
        height += label + h + pad;
    }
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(44, 52, 66));
    QPainter p(&image);
    int y = pad;
    for (const ClipArt& c : art.clips) {
        int x = pad, h = 0;
        for (const Frame& f : c.frames) h = std::max(h, f.picture.height());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const Frame& f = c.frames[i];
            const QRect box(x, y + label, f.picture.width(), f.picture.height());
            number(p, QPointF(x + 1, y + 1), int(i), QColor(236, 242, 250));
            checkerboard(p, box);
            p.drawImage(box.topLeft(), toImage(f.picture));
            p.setPen(QPen(QColor(255, 200, 0), 1));
            p.drawRect(QRectF(box).adjusted(-0.5, -0.5, 0.5, 0.5));
            cross(p, QPointF(box.left() + f.foot.x, box.top() + f.foot.y), QColor(240, 40, 40));
            x += f.picture.width() + pad;
        }
        y += label + h + pad;
    }
    p.end();
    return saveImage(image, folder / (art.name + ".raw.png"));
}

// Reads the finished resources back from disk. A sheet or picture that fails to load leaves a gap
// in the scene and does not change the result.
bool writeLineup(const std::filesystem::path& resources, const std::filesystem::path& folder) {
    const Loaded shared = loadSheet(resources, "shared");
    Loaded heads[5], pets[5], yetis[5], plows[5];
    for (int k = 0; k < 5; ++k) {
        const std::string n = std::to_string(k);
        heads[k] = loadSheet(resources, "head-sheet-" + n);
        pets[k] = loadSheet(resources, "pet-sheet-" + n);
        yetis[k] = loadSheet(resources, "yeti-sheet-" + n);
        plows[k] = loadSheet(resources, "plow-sheet-" + n);
    }
    const QImage tree(QString::fromStdString((resources / "toy-tree.png").string()));
    const QImage cabin(QString::fromStdString((resources / "lift-cabin.png").string()));

    // Two rows: the snowmen, the tree, the cabin and the sleigh above; every pet, Yeti and plow below.
    constexpr double widthPt = 2150, rowPt = 290, groundPt = 56;
    // 4300 x 1160 pixels: two rows of 580, with their ground lines at 468 and 1048.
    QImage image(int(widthPt * Stage::px), int(2 * rowPt * Stage::px), QImage::Format_RGBA8888_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = 0; row < 2; ++row) {
        const double top = row * rowPt * Stage::px, ground = top + (rowPt - groundPt) * Stage::px;
        QLinearGradient sky(0, top, 0, ground);
        sky.setColorAt(0, QColor(40, 62, 104));
        sky.setColorAt(1, QColor(126, 156, 196));
        p.fillRect(QRectF(0, top, image.width(), ground - top), sky);
        QLinearGradient snow(0, ground, 0, top + rowPt * Stage::px);
        snow.setColorAt(0, QColor(236, 244, 252));
        snow.setColorAt(1, QColor(196, 214, 236));
        p.fillRect(QRectF(0, ground, image.width(), top + rowPt * Stage::px - ground), snow);
        p.setPen(QPen(QColor(150, 172, 200), 2));
        p.drawLine(QPointF(0, ground), QPointF(image.width(), ground));
    }
    const Stage st{p, (rowPt - groundPt) * Stage::px};
    const Stage below{p, (2 * rowPt - groundPt) * Stage::px};

    // String lights along a window top: every lamp colour hanging from its pin.
    {
        // 218 points above the ground, which is 16 points below the top edge of the row.
        const double top = rowPt - groundPt - 16;
        st.ribbon({{30, top}, {260, top}}, 1.05, QColor(31, 66, 52));
        const size_t n = shared.count("lamp");
        for (size_t i = 0; i < n; ++i) st.frame(shared, "lamp", i, 40 + 22 * double(i), top, 0.155, 0.155);
    }
    double x = 90;
    // x runs on through the whole row: it leaves this loop at 940, and each later item is placed
    // by a step from the one before, so changing a step moves everything to its right.
    for (int k = 0; k < 5; ++k, x += 170) snowman(st, shared, heads[k], k, x);
    x += 10;
    if (!tree.isNull()) {
        const double c = 108.0 / 260;
        st.glow(x, 0.5, 78 * c, 13 * c, QColor(20, 35, 63), 0.5);
        // Sets the picture's pixel (84.5, 250) on the ground at x. The stage counts upward, so the
        // top edge lies 250 * c points above the ground.
        const QPointF at = st.at(x - 84.5 * c, 250 * c);
        p.drawImage(QRectF(at.x(), at.y(), tree.width() * c * Stage::px, tree.height() * c * Stage::px),
                    tree);
    }
    x += 120;
    if (!cabin.isNull()) {
        const double c = 94.0 / 384;
        // Here the picture's pixel (192, 296) is the one that lands on the ground at x.
        const QPointF at = st.at(x - 192 * c, 296 * c);
        p.drawImage(QRectF(at.x(), at.y(), cabin.width() * c * Stage::px, cabin.height() * c * Stage::px),
                    cabin);
    }
    x += 150;
    sleighTeam(st, shared, x, 0.3);

    // The visitors at the sizes they are drawn: pets 62 points tall, the Yeti at frame scale 1, plows
    // 136 points wide.
    x = 60;
    for (int k = 0; k < 5; ++k, x += 92) {
        below.glow(x, 1, 60, 12, QColor(24, 51, 76), 0.42);
        below.frame(pets[k], "pet.idle", 0, x, 0, 62.0 / 190, 62.0 / 190);
    }
    x += 50;
    // Points per sheet pixel: 286 pixels come out about 146 points tall.
    const double yk = 1.24 * 118 / 286;
    for (int k = 0; k < 5; ++k, x += 140) {
        below.glow(x, 1, 80, 14, QColor(24, 51, 76), 0.42);
        below.frame(yetis[k], "yeti.look", 0, x, 0, yk, yk);
    }
    x += 40;
    for (int k = 0; k < 5; ++k, x += 160) below.frame(plows[k], "plow", 0, x, 0, 136.0 / 470, 136.0 / 470);
    p.end();
    return saveImage(image, folder / "lineup.png");
}

} // namespace kestrove::artwork

namespace kestrove::artwork {

bool writeInterfaceReview(const std::filesystem::path& resources, const std::filesystem::path& folder) {
    // A file that cannot be read gives a null image, which fitIn skips, so a missing picture shows
    // as a gap.
    auto load = [&](const std::string& file) {
        return QImage(QString::fromStdString((resources / file).string()));
    };
    constexpr int width = 3720;
    QImage image(width, 2460, QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(30, 36, 48));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A picture fitted into a box, keeping its aspect (centred), or filling it (cropped).
    auto fitIn = [&](const QImage& im, QRectF box, bool fill) {
        if (im.isNull()) return QRectF();
        // The larger ratio covers the box and the smaller one fits inside it. For a 680 x 200
        // picture in a 340 x 200 box, filling keeps it at full size and crops 170 pixels from each
        // side, while fitting halves it to 340 x 100.
        const double k = fill ? std::max(box.width() / im.width(), box.height() / im.height())
                              : std::min(box.width() / im.width(), box.height() / im.height());
        const QRectF to(box.center().x() - im.width() * k / 2, box.center().y() - im.height() * k / 2,
                        im.width() * k, im.height() * k);
        p.save();
        p.setClipRect(box);
        p.drawImage(to, im);
        p.restore();
        return to;
    };
    auto card = [&](const QImage& scene, QRectF box) {
        QPainterPath r;
        r.addRoundedRect(box, 14, 14);
        p.save();
        p.setClipPath(r);
        fitIn(scene, box, true);
        p.restore();
    };
    // The nine scene cards, 340 wide at 1.7:1.
    const double cw = 340, ch = 200;
    for (int n = 0; n < 9; ++n)
        card(load("winter-" + std::to_string(n) + ".jpg"), QRectF(30 + n * (cw + 20), 30, cw, ch));
    // The five pack cards with their overlays, and day to night.
    const int sceneOfPack[] = {0, 3, 2, 4, 5};
    for (int k = 0; k < 5; ++k) {
        const QRectF box(30 + k * (cw + 20), 270, cw, ch);
        card(load("winter-" + std::to_string(sceneOfPack[k]) + ".jpg"), box);
        // Clear down to 45% of the card's height, then darker toward the bottom, where the two
        // overlay pictures stand.
        QLinearGradient shade(0, box.top() + box.height() * 0.45, 0, box.bottom());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 150));
        QPainterPath r;
        r.addRoundedRect(box, 14, 14);
        p.fillPath(r, shade);
        const double fw = box.width() * 0.22;
        fitIn(load("pack-" + std::to_string(k) + "-0.png"),
              QRectF(box.left() + 10, box.bottom() - fw - 8, fw, fw), false);
        const double ph = box.height() * 0.6;
        fitIn(load("pet-" + std::to_string(k) + ".png"),
              QRectF(box.right() - ph - 6, box.bottom() - ph, ph, ph), false);
    }
    {
        const QRectF box(30 + 5 * (cw + 20), 270, cw * 2, ch * 2 / 1.0 / 2);
        const QImage day = load("winter-3.jpg"), night = load("winter-5.jpg");
        QImage blend(int(box.width()), int(box.height()), QImage::Format_RGBA8888_Premultiplied);
        blend.fill(Qt::transparent);
        {
            QPainter b(&blend);
            b.setRenderHint(QPainter::SmoothPixmapTransform);
            b.drawImage(QRectF(0, 0, blend.width(), blend.height()), night);
            // The conversion gives the day picture an alpha channel, which a JPEG lacks and the
            // fade below needs.
            QImage top = day.scaled(blend.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
            QPainter t(&top);
            // DestinationIn keeps the day's own colours and multiplies them by the fade's alpha.
            // At 680 pixels wide, the day is solid up to 136, gone from 544, and mixes with the
            // night in between.
            t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, blend.width(), 0);
            fade.setColorAt(0.2, QColor(0, 0, 0, 255));
            fade.setColorAt(0.8, QColor(0, 0, 0, 0));
            t.fillRect(top.rect(), fade);
            // The inner painter must be finished before its image is drawn into the blend.
            t.end();
            b.drawImage(0, 0, top);
        }
        card(blend, box);
    }
    // The six pack rows at 88 pixels: Classic shows styles 0, 1, 4, 2.
    for (int row = 0; row < 6; ++row) {
        const double y = 500 + row * 100;
        for (int k = 0; k < 4; ++k) {
            // The first row takes folder styles in the listed order; row 1 shows pack 0, hence the
            // row - 1.
            const std::string name = row == 0 ? "folder-" + std::to_string(std::array{0, 1, 4, 2}[size_t(k)])
                                              : "pack-" + std::to_string(row - 1) + "-" + std::to_string(k);
            fitIn(load(name + ".png"), QRectF(30 + k * 96, y, 88, 88), false);
        }
        // And every classic style beside the first row.
        if (row == 0)
            for (int k = 0; k < 6; ++k)
                fitIn(load("folder-" + std::to_string(k) + ".png"), QRectF(440 + k * 96, y, 88, 88), false);
    }
    // Outfit tiles (117 x 66 points at 2 pixels a point): pets, snowmen, plows, Yetis.
    const char* families[] = {"pet-", "skin-snowman-", "skin-plow-", "skin-yeti-"};
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 5; ++k) {
            const QRectF box(1100 + k * 250, 500 + f * 150, 234, 132);
            p.fillRect(box, QColor(52, 62, 82));
            fitIn(load(std::string(families[f]) + std::to_string(k) + ".png"), box.adjusted(6, 6, -6, -6),
                  false);
        }
    // The popover's buttons (43 x 23 points at 3 pixels a point), Santa's with the reins behind it.
    for (int k = 0; k < 4; ++k) {
        const QRectF box(2400 + k * 150, 500, 129, 69);
        p.fillRect(box, QColor(60, 72, 96));
        const char* names[] = {"skin-snowman-1.png", "skin-plow-2.png", "skin-yeti-0.png", "toy-santa.png"};
        if (k == 3) {
            // Pixels per unit of a picture 380 wide, so the rein's start at 145 lies about 49
            // pixels into the button. The strokes come before the picture, which then covers them
            // where it is opaque.
            const double s = box.width() / 380;
            QPen pen(QColor(232, 120, 40), 2.4 * s * 3);
            p.setPen(pen);
            for (double dy : {0.0, 5.0}) {
                QPainterPath rein(QPointF(box.left() + 145 * s, box.top() + (80 + dy) * s));
                rein.quadTo(QPointF(box.left() + 180 * s, box.top() + (92 + dy) * s),
                            QPointF(box.left() + 240 * s, box.top() + (73 + dy) * s));
                p.drawPath(rein);
            }
            p.setPen(Qt::NoPen);
        }
        fitIn(load(names[k]), box, false);
    }
    fitIn(load("brand.png"), QRectF(2400, 620, 68, 68), false);
    fitIn(load("brand.png"), QRectF(2500, 600, 152, 152), false);
    fitIn(load("toy-santa.png"), QRectF(2700, 600, 380, 200), false);
    // The glyph grid: white on the panel colour at 13 and 28 points (2 pixels a point), secondary layers at
    // half strength.
    const QRectF panel(30, 1140, width - 60, 1290);
    p.fillRect(panel, QColor(44, 52, 70));
    int i = 0;
    for (const char* name : glyphNames()) {
        const QImage mark = load(std::string("glyphs/") + name + ".png");
        const QImage second = load(std::string("glyphs/") + name + ".2.png");
        // 28 glyphs a row, 128 pixels apart. The panel has room for two full rows, 56 names; a
        // third would start at 2370 and run past the image's bottom at 2460.
        const int col = i % 28, row = i / 28;
        for (int size = 0; size < 2; ++size) {
            const double px = size == 0 ? 26 : 56;
            const QRectF box(60 + col * 128, 1170 + row * 600 + size * 60 + (size ? 40 : 0), px, px);
            // The second layer is optional and lies under the main one. The opacity must go back
            // to 1 before the main layer is drawn, or that would be faded too.
            if (!second.isNull()) {
                p.setOpacity(0.5);
                fitIn(second, box, false);
                p.setOpacity(1);
            }
            fitIn(mark, box, false);
        }
        // Large, to judge the drawing.
        const QRectF big(60 + col * 128, 1370 + row * 600, 112, 112);
        if (!second.isNull()) {
            p.setOpacity(0.5);
            fitIn(second, big, false);
            p.setOpacity(1);
        }
        fitIn(mark, big, false);
        ++i;
    }
    p.end();
    return saveImage(image, folder / "interface-review.png");
}

} // namespace kestrove::artwork
