// The character sheets: frame tables (JSON) and pictures (WebP) for the shared pieces, the pet, the Yeti, the
// plow and the five snowman heads, painted in code. Every frame's foot point sits at the figure's feet.
// Frame sizes follow the drawing scales: 190 pet pixels make 62 points, 286 Yeti pixels 118 points, the
// reindeer 210 pixels and the sleigh 340 pixels wide.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

#include <webp/encode.h>

#include <cmath>
#include <fstream>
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
    QPointF foot; // in the frame's pixels from its top-left
    std::function<void(QPainter&, int frame, int count)> paint;
    std::map<std::string, std::vector<double>> meta;
};

// Lays the frames out in rows at most 4096 pixels wide, paints them and writes name.json and name.webp.
bool writeSheet(const std::filesystem::path& folder, const std::string& name,
                const std::vector<ClipSpec>& clips) {
    constexpr int maxRow = 4096, gap = 2;
    struct Place {
        int x, y;
    };
    std::vector<std::vector<Place>> places(clips.size());
    int x = gap, y = gap, rowH = 0, width = 0;
    for (size_t c = 0; c < clips.size(); ++c) {
        for (int f = 0; f < clips[c].frames; ++f) {
            if (x + clips[c].w + gap > maxRow) {
                x = gap;
                y += rowH + gap;
                rowH = 0;
            }
            places[c].push_back({x, y});
            x += clips[c].w + gap;
            rowH = std::max(rowH, clips[c].h);
            width = std::max(width, x);
        }
    }
    const int height = y + rowH + gap;
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QJsonObject table;
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        for (size_t c = 0; c < clips.size(); ++c) {
            const ClipSpec& clip = clips[c];
            QJsonArray frames;
            for (int f = 0; f < clip.frames; ++f) {
                const Place at = places[c][size_t(f)];
                p.save();
                p.setClipRect(at.x, at.y, clip.w, clip.h);
                p.translate(at.x, at.y);
                clip.paint(p, f, clip.frames);
                p.restore();
                frames.append(QJsonArray{at.x, at.y, clip.w, clip.h, clip.foot.x(), clip.foot.y()});
            }
            QJsonObject entry{{"frames", frames}};
            for (const auto& [key, values] : clip.meta) {
                QJsonArray list;
                for (double v : values) list.append(v);
                entry.insert(QString::fromStdString(key), list);
            }
            table.insert(QString::fromStdString(clip.name), entry);
        }
    }
    const QJsonObject root{{"size", QJsonArray{width, height}}, {"clips", table}};

    const QImage straight = image.convertToFormat(QImage::Format_RGBA8888);
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return false;
    config.lossless = 1;
    config.method = 0;
    config.quality = 50;
    config.exact = 1;
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    if (!WebPPictureImportRGBA(&picture, straight.constBits(), int(straight.bytesPerLine()))) return false;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool encoded = WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    bool ok = encoded;
    if (ok) {
        std::ofstream out(folder / (name + ".webp"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(writer.mem), std::streamsize(writer.size));
        ok = bool(out);
    }
    WebPMemoryWriterClear(&writer);
    if (!ok) return false;
    std::ofstream json(folder / (name + ".json"), std::ios::trunc);
    json << QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString() << "\n";
    return bool(json);
}

QColor themed(int theme, int hueShift = 0, int sat = 120, int val = 220) {
    return QColor::fromHsv((theme * 67 + hueShift) % 360, sat, val);
}

double wave(int f, int n, double turns = 1) {
    return std::sin(2 * pi * turns * f / std::max(n, 1));
}

// A snowball shaded from the upper left.
void snowBall(QPainter& p, QPointF c, double r) {
    QRadialGradient g(c + QPointF(-0.35 * r, -0.4 * r), 1.4 * r);
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(0.7, QColor(226, 236, 248));
    g.setColorAt(1, QColor(176, 196, 224));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
}

std::vector<ClipSpec> sharedClips() {
    std::vector<ClipSpec> clips;
    clips.push_back({"snowman.ball",
                     1,
                     96,
                     96,
                     {48, 92},
                     [](QPainter& p, int, int) {
                         snowBall(p, {48, 48}, 44);
                     },
                     {}});
    clips.push_back({"snowman.belly",
                     1,
                     128,
                     128,
                     {64, 124},
                     [](QPainter& p, int, int) {
                         snowBall(p, {64, 64}, 60);
                         p.setBrush(QColor(40, 40, 48));
                         for (int k = 0; k < 3; ++k) p.drawEllipse(QPointF(64, 36 + 24 * k), 5, 5);
                     },
                     {}});
    clips.push_back({"snowman.arm",
                     1,
                     96,
                     24,
                     {4, 12},
                     [](QPainter& p, int, int) {
                         p.setPen(QPen(QColor(96, 62, 36), 5, Qt::SolidLine, Qt::RoundCap));
                         p.drawLine(QPointF(4, 14), QPointF(90, 10));
                         p.drawLine(QPointF(70, 11), QPointF(84, 2));
                     },
                     {}});
    clips.push_back({"puff",
                     8,
                     128,
                     104,
                     {64, 100},
                     [](QPainter& p, int f, int n) {
                         const double t = double(f) / (n - 1);
                         p.setPen(Qt::NoPen);
                         p.setBrush(QColor(246, 250, 255, int(235 * (1 - 0.8 * t))));
                         for (int k = 0; k < 7; ++k) {
                             const double a = pi * (0.1 + 0.8 * k / 6.0);
                             const double d = 14 + 34 * t;
                             p.drawEllipse(QPointF(64 - d * std::cos(a), 96 - d * std::sin(a)), 10 + 14 * t,
                                           9 + 12 * t);
                         }
                     },
                     {}});
    clips.push_back({"lump",
                     4,
                     96,
                     96,
                     {48, 90},
                     [](QPainter& p, int f, int) {
                         snowBall(p, {48, 52}, 36 + 2 * f);
                         p.setBrush(QColor(255, 255, 255, 200));
                         p.drawEllipse(QPointF(34 + 6 * f, 30), 12, 9);
                     },
                     {}});
    clips.push_back({"heap",
                     1,
                     168,
                     84,
                     {84, 80},
                     [](QPainter& p, int, int) {
                         QPainterPath heap;
                         heap.moveTo(4, 80);
                         heap.cubicTo(30, 20, 138, 8, 164, 80);
                         heap.closeSubpath();
                         QLinearGradient g(0, 10, 0, 80);
                         g.setColorAt(0, QColor(255, 255, 255));
                         g.setColorAt(1, QColor(200, 216, 238));
                         p.setPen(Qt::NoPen);
                         p.fillPath(heap, g);
                     },
                     {}});
    // A snow cap for the resting pointer: a lumpy mound, drawn 0.55 as high as it is wide.
    clips.push_back({"snowman.clump",
                     1,
                     80,
                     44,
                     {40, 42},
                     [](QPainter& p, int, int) {
                         QPainterPath mound;
                         mound.moveTo(3, 41);
                         mound.cubicTo(4, 26, 16, 16, 27, 17);
                         mound.cubicTo(32, 5, 50, 3, 56, 14);
                         mound.cubicTo(68, 13, 77, 26, 77, 41);
                         mound.closeSubpath();
                         QLinearGradient g(0, 4, 0, 42);
                         g.setColorAt(0, QColor(255, 255, 255));
                         g.setColorAt(0.65, QColor(236, 243, 252));
                         g.setColorAt(1, QColor(190, 208, 232));
                         p.setPen(Qt::NoPen);
                         p.fillPath(mound, g);
                         p.setBrush(QColor(255, 255, 255, 210));
                         p.drawEllipse(QPointF(40, 13), 9, 5);
                     },
                     {}});
    // Bulbs by colour code, as the window-top pass tints their glows: 0 amber, 1 red, 9 cold blue-white,
    // every other code warm white. The pin (the foot) is at the top of the socket; the glass is centred
    // 41 pixels below it.
    static const QColor bulbs[] = {QColor(255, 170, 40),  QColor(228, 52, 40),   QColor(255, 214, 150),
                                   QColor(255, 214, 150), QColor(255, 214, 150), QColor(255, 214, 150),
                                   QColor(255, 214, 150), QColor(255, 214, 150), QColor(255, 214, 150),
                                   QColor(200, 226, 255)};
    clips.push_back({"lamp",
                     10,
                     32,
                     66,
                     {16, 3},
                     [](QPainter& p, int f, int) {
                         const QPointF glass(16, 44);
                         p.setPen(Qt::NoPen);
                         p.setBrush(QColor(70, 76, 84));
                         p.drawRoundedRect(QRectF(10, 1, 12, 27), 2, 2);
                         QRadialGradient g(glass + QPointF(-3, -6), 17);
                         g.setColorAt(0, bulbs[f].lighter(115));
                         g.setColorAt(1, bulbs[f]);
                         p.setBrush(g);
                         p.drawEllipse(glass, 11, 19);
                     },
                     {}});
    clips.push_back({"deer",
                     8,
                     210,
                     160,
                     {105, 156},
                     [](QPainter& p, int f, int n) {
                         const double s = wave(f, n);
                         p.setPen(QPen(QColor(110, 70, 40), 7, Qt::SolidLine, Qt::RoundCap));
                         for (int leg = 0; leg < 4; ++leg) {
                             const double x = leg < 2 ? 62 + 14 * leg : 132 + 14 * (leg - 2);
                             const double swing = (leg % 2 ? 1 : -1) * 22 * s;
                             p.drawLine(QPointF(x, 100), QPointF(x + swing, 154));
                         }
                         p.setPen(Qt::NoPen);
                         p.setBrush(QColor(150, 96, 56));
                         p.drawEllipse(QRectF(48, 66, 110, 46));
                         p.drawEllipse(QRectF(150, 34 + 4 * s, 40, 30));
                         p.setPen(QPen(QColor(90, 60, 36), 4, Qt::SolidLine, Qt::RoundCap));
                         p.drawLine(QPointF(164, 38), QPointF(154, 8));
                         p.drawLine(QPointF(176, 38), QPointF(184, 6));
                         p.setPen(Qt::NoPen);
                         p.setBrush(QColor(230, 40, 40));
                         p.drawEllipse(QPointF(191, 50 + 4 * s), 6, 6);
                     },
                     {}});
    clips.push_back({"sleigh",
                     12,
                     340,
                     220,
                     {170, 214},
                     [](QPainter& p, int f, int n) {
                         const double s = wave(f, n);
                         QPainterPath body;
                         body.moveTo(40, 120);
                         body.lineTo(280, 120);
                         body.cubicTo(300, 120, 310, 170, 270, 180);
                         body.lineTo(70, 180);
                         body.cubicTo(40, 180, 30, 150, 40, 120);
                         p.setPen(Qt::NoPen);
                         p.fillPath(body, QColor(196, 30, 44));
                         p.setPen(QPen(QColor(230, 190, 80), 6, Qt::SolidLine, Qt::RoundCap));
                         p.drawLine(QPointF(40, 206), QPointF(290, 206));
                         p.drawArc(QRectF(270, 176, 50, 30), 0, 180 * 16);
                         p.drawLine(QPointF(90, 180), QPointF(90, 206));
                         p.drawLine(QPointF(240, 180), QPointF(240, 206));
                         p.setPen(Qt::NoPen);
                         p.setBrush(QColor(214, 28, 40));
                         p.drawEllipse(QRectF(110, 50 + 3 * s, 80, 80));
                         p.setBrush(QColor(250, 214, 186));
                         p.drawEllipse(QPointF(150, 52 + 3 * s), 20, 20);
                         p.setBrush(QColor(250, 250, 250));
                         p.drawEllipse(QPointF(150, 68 + 3 * s), 20, 14);
                         p.setBrush(QColor(196, 20, 36));
                         p.drawPolygon(QPolygonF{QPointF(130, 40 + 3 * s), QPointF(170, 40 + 3 * s),
                                                 QPointF(186 + 6 * s, 14)});
                         p.setBrush(QColor(120, 70, 40));
                         p.drawRoundedRect(QRectF(200, 80, 60, 44), 8, 8);
                     },
                     {}});
    for (int k = 0; k < 5; ++k) {
        clips.push_back({"scarf" + std::to_string(k),
                         1,
                         88,
                         44,
                         {44, 10},
                         [k](QPainter& p, int, int) {
                             p.setPen(Qt::NoPen);
                             p.setBrush(themed(k, 0, 200, 230));
                             p.drawRoundedRect(QRectF(4, 4, 80, 14), 7, 7);
                             p.drawRoundedRect(QRectF(52, 10, 16, 32), 6, 6);
                             p.setBrush(themed(k, 0, 200, 150));
                             p.drawRect(QRectF(52, 30, 16, 4));
                         },
                         {}});
    }
    return clips;
}

// The pet: a round snow fox in its costume colour. `crouch` lowers the body (0 standing, 1 lying),
// `lift` raises it off the ground, `step` moves the legs.
void petFigure(QPainter& p, int theme, double crouch, double lift, double step, bool asleep,
               double scale = 1) {
    p.save();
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
    add("pet.lie", 12,
        [theme](QPainter& p, int f, int n) { petFigure(p, theme, 0.6 + 0.4 * f / (n - 1), 0, 0, false); });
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
    add("pet.jump", 11, [theme](QPainter& p, int f, int n) {
        petFigure(p, theme, f < 3 ? 0.4 : 0, 60 * std::sin(pi * f / (n - 1)), 0.8, false);
    });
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
    p.rotate(lean * 12);
    p.scale(1 + 0.1 * squash, 1 - 0.12 * squash);
    const QColor fur(238, 244, 252), shade(196, 210, 230), face(120, 150, 200);
    p.setPen(QPen(shade, 26, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-28, -70), QPointF(-30 - 18 * step, -8));
    p.drawLine(QPointF(28, -70), QPointF(30 + 18 * step, -8));
    p.setPen(Qt::NoPen);
    p.setBrush(fur);
    p.drawEllipse(QRectF(-70, -232, 140, 180));
    p.setPen(QPen(fur, 24, Qt::SolidLine, Qt::RoundCap));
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
                     const double a = f * pi / 8;
                     p.drawLine(QPointF(x, 160) + QPointF(24 * std::cos(a), 24 * std::sin(a)),
                                QPointF(x, 160) - QPointF(24 * std::cos(a), 24 * std::sin(a)));
                     p.setPen(Qt::NoPen);
                 }
                 p.setBrush(QColor(255, 180, 40));
                 p.drawEllipse(QPointF(160, 16), 8, 6);
             },
             {}}};
}

// A snowman's head with the costume's hat; frame 11 is the hat alone.
std::vector<ClipSpec> headClips(int theme) {
    return {{"head",
             12,
             128,
             160,
             {64, 156},
             [theme](QPainter& p, int f, int n) {
                 const bool hatOnly = f == n - 1;
                 const double tilt = 4 * wave(f, n - 1);
                 p.translate(64, 156);
                 p.rotate(tilt);
                 if (!hatOnly) {
                     snowBall(p, {0, -50}, 46);
                     p.setBrush(QColor(30, 30, 36));
                     const bool blink = f == 5;
                     p.drawEllipse(QPointF(-15, -60), 5, blink ? 1.5 : 5);
                     p.drawEllipse(QPointF(15, -60), 5, blink ? 1.5 : 5);
                     p.setBrush(QColor(250, 130, 30));
                     p.drawPolygon(QPolygonF{QPointF(-4, -48), QPointF(4, -48), QPointF(30, -42)});
                 }
                 const QColor hat = themed(theme, 300, 170, 170);
                 p.setBrush(hat);
                 switch (theme % 5) {
                 case 0: // top hat
                     p.drawRect(QRectF(-40, -98, 80, 10));
                     p.drawRect(QRectF(-26, -150, 52, 54));
                     break;
                 case 1: // knitted cap
                     p.drawChord(QRectF(-42, -130, 84, 76), 0, 180 * 16);
                     p.setBrush(QColor(250, 250, 250));
                     p.drawEllipse(QPointF(0, -134), 10, 10);
                     break;
                 case 2: // bucket
                     p.drawPolygon(QPolygonF{QPointF(-34, -90), QPointF(34, -90), QPointF(24, -140),
                                             QPointF(-24, -140)});
                     break;
                 case 3: // pointed hat
                     p.drawPolygon(QPolygonF{QPointF(-40, -90), QPointF(40, -90), QPointF(6, -156)});
                     break;
                 default: // earmuffs
                     p.setPen(QPen(hat.darker(140), 6));
                     p.drawArc(QRectF(-44, -104, 88, 70), 20 * 16, 140 * 16);
                     p.setPen(Qt::NoPen);
                     p.drawEllipse(QPointF(-44, -56), 12, 14);
                     p.drawEllipse(QPointF(44, -56), 12, 14);
                     break;
                 }
             },
             {}}};
}

} // namespace

std::vector<Resource> sheetResources() {
    std::vector<Resource> list;
    auto sheet = [&list](std::string name, std::function<std::vector<ClipSpec>()> clips) {
        list.push_back(
            {name + ".json, " + name + ".webp", [name, clips](const std::filesystem::path& folder) {
                 return writeSheet(folder, name, clips());
             }});
    };
    sheet("shared", sharedClips);
    for (int t = 0; t < 5; ++t) {
        sheet("pet-sheet-" + std::to_string(t), [t] { return petClips(t); });
        sheet("yeti-sheet-" + std::to_string(t), [t] { return yetiClips(t); });
        sheet("plow-sheet-" + std::to_string(t), [t] { return plowClips(t); });
        sheet("head-sheet-" + std::to_string(t), [t] { return headClips(t); });
    }
    return list;
}

} // namespace kestrove::artwork
