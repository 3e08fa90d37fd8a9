// The painted resources in the build tree, read back the way the program and the interface read them.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "Artwork.h"
#include "Pets.h"
#include "render/Cast.h"
#include "render/TreeArt.h"
#include "ui/VellGlyphs.h"

using namespace kestrove;
using namespace kestrove::artwork;
namespace fs = std::filesystem;

namespace {

const fs::path built = KESTROVE_BUILT_RESOURCES;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    double fx = 0, fy = 0;
    bool footInside() const { return fx >= 0 && fy >= 0 && fx <= w && fy <= h; }
};

struct Table {
    int width = 0, height = 0;
    std::map<std::string, std::vector<Rect>> clips;
};

// The frame table as written: whole-pixel rectangles and exactly six finite numbers per frame.
Table readTable(const std::string& name) {
    Table t;
    QFile file(QString::fromStdString((built / (name + ".json")).string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray size = root.value("size").toArray();
    t.width = size.at(0).toInt();
    t.height = size.at(1).toInt();
    const QJsonObject clips = root.value("clips").toObject();
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        auto& frames = t.clips[it.key().toStdString()];
        for (const QJsonValue& v : it.value().toObject().value("frames").toArray()) {
            const QJsonArray n = v.toArray();
            EXPECT_EQ(n.size(), 6) << name << " " << it.key().toStdString();
            std::array<double, 6> d{};
            for (int k = 0; k < 6 && k < n.size(); ++k) {
                d[size_t(k)] = n.at(k).toDouble();
                EXPECT_TRUE(n.at(k).isDouble() && std::isfinite(d[size_t(k)]));
            }
            for (int k = 0; k < 4; ++k) EXPECT_EQ(d[size_t(k)], std::floor(d[size_t(k)])) << name;
            frames.push_back({int(d[0]), int(d[1]), int(d[2]), int(d[3]), d[4], d[5]});
        }
    }
    return t;
}

std::vector<std::string> sheetNames() {
    std::vector<std::string> names;
    for (const Resource& r : resources())
        if (r.sheet) names.push_back(r.name);
    return names;
}

// Straight (not premultiplied) colour of a premultiplied pixel.
std::array<double, 4> straight(const std::array<uint8_t, 4>& p) {
    if (p[3] == 0) return {0, 0, 0, 0};
    return {p[0] * 255.0 / p[3], p[1] * 255.0 / p[3], p[2] * 255.0 / p[3], double(p[3])};
}

// The mean straight colour of the 3 x 3 pixels around (x, y).
std::array<double, 4> around(const Picture& p, int x, int y) {
    std::array<double, 4> sum{};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const auto c = straight(p.pixel(x + dx, y + dy));
            for (size_t k = 0; k < 4; ++k) sum[k] += c[k] / 9;
        }
    return sum;
}

double hueOf(const std::array<double, 4>& c) {
    const double r = c[0], g = c[1], b = c[2], hi = std::max({r, g, b}), lo = std::min({r, g, b});
    if (hi - lo < 1e-9) return 0;
    double h = hi == r ? (g - b) / (hi - lo) : hi == g ? 2 + (b - r) / (hi - lo) : 4 + (r - g) / (hi - lo);
    h *= 60;
    return h < 0 ? h + 360 : h;
}

double saturationOf(const std::array<double, 4>& c) {
    const double hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
    return hi > 0 ? (hi - lo) / hi : 0;
}

Picture readPNG(const std::string& name) {
    QImage image(QString::fromStdString((built / (name + ".png")).string()));
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    std::vector<uint8_t> bytes(size_t(image.width()) * size_t(image.height()) * 4);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bytes.data() + size_t(y) * size_t(image.width()) * 4, image.constScanLine(y),
                    size_t(image.width()) * 4);
    return Picture(image.width(), image.height(), std::move(bytes));
}

std::vector<uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A clip's metadata list as written ("rope", "rise"); empty when missing.
std::vector<double> metaOf(const std::string& sheet, const std::string& clip, const std::string& key) {
    QFile file(QString::fromStdString((built / (sheet + ".json")).string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonObject c = QJsonDocument::fromJson(file.readAll())
                              .object()
                              .value("clips")
                              .toObject()
                              .value(QString::fromStdString(clip))
                              .toObject();
    std::vector<double> out;
    for (const QJsonValue& v : c.value(QString::fromStdString(key)).toArray()) out.push_back(v.toDouble());
    return out;
}

} // namespace

TEST(Artwork, EverySheetPassesTheStrictLoaderAndKeepsItsGutters) {
    for (const std::string& name : sheetNames()) {
        SCOPED_TRACE(name);
        const auto sheet = Cast::Sheet::decode(name, 0, 2, 0, built.string());
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->pending);
        const Table t = readTable(name);
        const Picture& picture = *sheet->pending;
        EXPECT_EQ(picture.width(), t.width);
        EXPECT_EQ(picture.height(), t.height);
        // The shared sheet is decoded on the main thread at the first configuration: it stays small.
        const int limit = name == "shared" ? 2048 : 4096;
        EXPECT_LE(std::max(t.width, t.height), limit);
        EXPECT_EQ(sheet->clips.size(), t.clips.size());
        // A sheet taller than a band is stored in bands, so that no more than a band is decoded at a time.
        std::ifstream in(built / (name + ".webp"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int bands = 0, tallest = 0;
        EXPECT_TRUE(decodeSheetRows(bytes, t.width, t.height, false, [&](int, int count, const uint8_t*) {
            ++bands;
            tallest = std::max(tallest, count);
        }));
        EXPECT_EQ(bands, (t.height + sheetBandRows - 1) / sheetBandRows);
        EXPECT_LE(tallest, sheetBandRows);

        std::vector<Rect> all;
        for (const auto& [clip, frames] : t.clips) {
            EXPECT_FALSE(frames.empty()) << clip;
            for (const Rect& r : frames) {
                EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= t.width && r.y + r.h <= t.height) << clip;
                EXPECT_TRUE(r.x % 2 == 0 && r.y % 2 == 0) << clip << " at " << r.x << ", " << r.y;
                all.push_back(r);
            }
        }
        // Frames never overlap and keep transparent gutters between them, so the half-size level never
        // mixes two frames.
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                const Rect &a = all[i], &b = all[j];
                const bool apart = a.x + a.w + gutter <= b.x || b.x + b.w + gutter <= a.x ||
                                   a.y + a.h + gutter <= b.y || b.y + b.h + gutter <= a.y;
                EXPECT_TRUE(apart) << a.x << "," << a.y << " and " << b.x << "," << b.y;
            }
        std::vector<bool> covered(size_t(t.width) * size_t(t.height));
        for (const Rect& r : all)
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x) covered[size_t(y) * size_t(t.width) + size_t(x)] = true;
        int stray = 0;
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x)
                if (!covered[size_t(y) * size_t(t.width) + size_t(x)] && picture.pixel(x, y)[3] != 0) ++stray;
        EXPECT_EQ(stray, 0) << "painted pixels outside every frame";
    }
}

// Every clip lists its frames' painted bounds, and the loader leaves out of each quad only what lies outside
// them by more than the filtering reaches.
TEST(Artwork, EveryFramesPaintedBoundsHoldAllItsPaintedPixels) {
    for (const std::string& name : sheetNames()) {
        SCOPED_TRACE(name);
        const auto sheet = Cast::Sheet::decode(name, 0, 2, 0, built.string());
        ASSERT_TRUE(sheet && sheet->pending);
        const Picture& picture = *sheet->pending;
        for (const auto& [clip, frames] : readTable(name).clips) {
            const std::vector<double> painted = metaOf(name, clip, "painted");
            ASSERT_EQ(painted.size(), 4 * frames.size()) << clip;
            const std::vector<Clip::Frame>& loaded = sheet->clips.at(clip).frames;
            for (size_t f = 0; f < frames.size(); ++f) {
                const Rect& r = frames[f];
                const int x0 = int(painted[4 * f]), y0 = int(painted[4 * f + 1]),
                          x1 = int(painted[4 * f + 2]), y1 = int(painted[4 * f + 3]);
                ASSERT_TRUE(0 <= x0 && x0 < x1 && x1 <= r.w && 0 <= y0 && y0 < y1 && y1 <= r.h) << clip << f;
                // Nothing painted outside; something on each edge.
                std::array<bool, 4> edges{};
                int outside = 0;
                for (int y = 0; y < r.h; ++y)
                    for (int x = 0; x < r.w; ++x) {
                        if (picture.pixel(r.x + x, r.y + y)[3] == 0) continue;
                        outside += x < x0 || x >= x1 || y < y0 || y >= y1;
                        edges[0] |= x == x0, edges[1] |= y == y0, edges[2] |= x == x1 - 1,
                            edges[3] |= y == y1 - 1;
                    }
                EXPECT_EQ(outside, 0) << clip << " frame " << f;
                EXPECT_EQ(edges, (std::array<bool, 4>{true, true, true, true})) << clip << " frame " << f;
                // The loader's inset keeps four pixels beyond the bounds on every side.
                const Float4& inset = loaded[f].inset;
                EXPECT_TRUE(inset[0] <= std::max(0, x0 - 4) && inset[1] <= std::max(0, y0 - 4) &&
                            inset[2] <= std::max(0, r.w - x1 - 4) && inset[3] <= std::max(0, r.h - y1 - 4))
                    << clip << " frame " << f;
            }
        }
    }
}

TEST(Artwork, SharedAndHeadClipsHaveTheFramesTheDrawingUses) {
    struct Need {
        std::string clip;
        size_t least;
        bool exact;
    };
    std::vector<Need> shared = {{"lamp", 10, false},       {"puff", 2, false},
                                {"lump", 5, true},         {"heap", 3, false},
                                {"deer", 6, false},        {"sleigh", 12, true},
                                {"snowman.ball", 1, true}, {"snowman.belly", 1, true},
                                {"snowman.arm", 1, true},  {"snowman.clump", 1, true}};
    for (int k = 0; k < 5; ++k) shared.push_back({"scarf" + std::to_string(k), 1, true});
    const Table t = readTable("shared");
    for (const Need& n : shared) {
        ASSERT_TRUE(t.clips.count(n.clip)) << n.clip;
        const size_t count = t.clips.at(n.clip).size();
        if (n.exact)
            EXPECT_EQ(count, n.least) << n.clip;
        else
            EXPECT_GE(count, n.least) << n.clip;
    }
    // Every one-frame clip of the shared sheet becomes a "cast." sprite: exactly the snowman's parts and
    // the scarves.
    std::set<std::string> single, expected{"snowman.ball", "snowman.belly", "snowman.arm", "snowman.clump"};
    for (int k = 0; k < 5; ++k) expected.insert("scarf" + std::to_string(k));
    for (const auto& [clip, frames] : t.clips)
        if (frames.size() == 1) single.insert(clip);
    EXPECT_EQ(single, expected);

    for (int k = 0; k < 5; ++k) {
        const Table h = readTable("head-sheet-" + std::to_string(k));
        ASSERT_TRUE(h.clips.count("head"));
        EXPECT_EQ(h.clips.at("head").size(), 12u);
    }
    // Every foot lies in its frame, but the hat's (frame 11 of a head): it is cut tight and keeps the head's
    // centre as its foot, which mostly lies below it.
    for (const std::string name :
         {"shared", "head-sheet-0", "head-sheet-1", "head-sheet-2", "head-sheet-3", "head-sheet-4"}) {
        const Table table = readTable(name);
        for (const auto& [clip, frames] : table.clips)
            for (size_t i = 0; i < frames.size(); ++i) {
                const bool hat = name.starts_with("head-sheet-") && i == 11;
                EXPECT_TRUE(hat || frames[i].footInside()) << name << " " << clip << " frame " << i;
            }
    }
    EXPECT_FALSE(readTable("head-sheet-4").clips.at("head")[11].footInside())
        << "the top hat sits above its foot";
}

TEST(Artwork, AnchorsSitWhereTheDrawingPutsThem) {
    const Table t = readTable("shared");
    const Picture shared = decodeWebP(built / "shared.webp");
    ASSERT_FALSE(shared.isEmpty());

    // The bulbs' glass centre, 41 pixels below the pin, is opaque and has its colour.
    const auto& lamps = t.clips.at("lamp");
    auto glass = [&](size_t i) {
        const Rect& r = lamps[i];
        return around(shared, r.x + int(std::lround(r.fx)), r.y + int(std::lround(r.fy)) + 41);
    };
    struct Hue {
        size_t frame;
        bool (*is)(const std::array<double, 4>&);
        const char* what;
    } hues[] = {
        {0,
         [](const std::array<double, 4>& c) {
             return hueOf(c) > 22 && hueOf(c) < 50 && saturationOf(c) > 0.5;
         },
         "amber"},
        {1,
         [](const std::array<double, 4>& c) {
             return (hueOf(c) < 12 || hueOf(c) > 345) && saturationOf(c) > 0.5;
         },
         "red"},
        {4,
         [](const std::array<double, 4>& c) {
             return saturationOf(c) < 0.4 && c[0] > c[2] + 20 && c[0] > 230;
         },
         "warm white"},
        {9,
         [](const std::array<double, 4>& c) {
             return saturationOf(c) < 0.4 && c[2] > c[0] + 12 && c[2] > 220;
         },
         "cold blue-white"},
    };
    for (const Hue& h : hues) {
        const auto c = glass(h.frame);
        EXPECT_GE(c[3], 254) << h.what;
        EXPECT_TRUE(h.is(c)) << h.what << ": " << c[0] << ", " << c[1] << ", " << c[2];
    }

    // The full heap spans its canvas: the drawing scales it by the plow's size over 226.
    ASSERT_GE(t.clips.at("heap").size(), 3u);
    EXPECT_EQ(t.clips.at("heap")[2].w, 226);

    // Head frame 10 under frame 11, both placed by their feet, gives frame 0 where the hat is.
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const std::string name = "head-sheet-" + std::to_string(k);
        const Table h = readTable(name);
        const Picture heads = decodeWebP(built / (name + ".webp"));
        const Rect &rest = h.clips.at("head")[0], &face = h.clips.at("head")[10],
                   &hat = h.clips.at("head")[11];
        int hatPixels = 0, wrong = 0;
        for (int v = 0; v < hat.h; ++v)
            for (int u = 0; u < hat.w; ++u) {
                const auto top = heads.pixel(hat.x + u, hat.y + v);
                if (top[3] == 0) continue;
                ++hatPixels;
                auto in = [&](const Rect& r) {
                    const int x = int(std::lround(u - hat.fx + r.fx)),
                              y = int(std::lround(v - hat.fy + r.fy));
                    return x >= 0 && y >= 0 && x < r.w && y < r.h ? heads.pixel(r.x + x, r.y + y)
                                                                  : std::array<uint8_t, 4>{0, 0, 0, 0};
                };
                const auto under = in(face), want = in(rest);
                for (size_t c = 0; c < 4; ++c) {
                    const double got = top[c] + under[c] * (255 - top[3]) / 255.0;
                    if (std::abs(got - want[c]) > 3) {
                        ++wrong;
                        break;
                    }
                }
            }
        EXPECT_GT(hatPixels, 2000);
        EXPECT_EQ(wrong, 0);
        // The hat alone is cut tight: two clear pixels, then the hat, on every side.
        int x0 = hat.w, y0 = hat.h, x1 = -1, y1 = -1;
        for (int v = 0; v < hat.h; ++v)
            for (int u = 0; u < hat.w; ++u)
                if (heads.pixel(hat.x + u, hat.y + v)[3] != 0)
                    x0 = std::min(x0, u), y0 = std::min(y0, v), x1 = std::max(x1, u), y1 = std::max(y1, v);
        EXPECT_EQ((std::array<int, 4>{x0, y0, hat.w - 1 - x1, hat.h - 1 - y1}),
                  (std::array<int, 4>{2, 2, 2, 2}));
        // The face ball is 148 pixels across: the foot (its centre) is at least 74 pixels inside frame 10.
        EXPECT_GE(face.fy, 74);
        EXPECT_GE(face.h - face.fy, 74);
    }

    // The cabin: the waving arm's patch is framed by the glass around it, so its turned copy shows no edge
    // (but where the arm joins the shoulder); the yoke's path above the roof is clear.
    const Picture cabin = readPNG("lift-cabin");
    ASSERT_EQ(cabin.width(), 384);
    ASSERT_EQ(cabin.height(), 296);
    int seams = 0;
    auto compare = [&](int x, int y, int ox, int oy) {
        if (std::hypot(x - 152, y - 174) < 9) return;
        const auto a = cabin.pixel(x, y), b = cabin.pixel(ox, oy);
        for (size_t c = 0; c < 4; ++c)
            if (std::abs(int(a[c]) - int(b[c])) > 10) {
                ++seams;
                ADD_FAILURE() << "seam at " << x << ", " << y;
                return;
            }
    };
    for (int x = 142; x < 171; ++x) compare(x, 147, x, 146), compare(x, 176, x, 177);
    for (int y = 147; y < 177; ++y) compare(142, y, 141, y), compare(170, y, 171, y);
    EXPECT_EQ(seams, 0);
    const CGFloat k = 384.0 / 94;
    int blocked = 0;
    for (int side : {-1, 1})
        for (int i = 0; i <= 40; ++i) {
            // The yoke's curve from its end on the roof toward the stem, in hanger units.
            const double s = i / 40.0, m = 1 - s;
            const double ux = side * (m * m * m * 15.5 + 3 * m * m * s * 14 + 3 * m * s * s * 4);
            const double uy = m * m * m * 31 + 3 * m * m * s * 21 + 3 * m * s * s * 20 + s * s * s * 13;
            const int x = int(std::lround(192 + ux * k)), y = int(std::lround(148 - (51 - uy) * k));
            if (y >= 58) continue;
            for (int dx = -7; dx <= 7; ++dx)
                if (cabin.pixel(x + dx, y)[3] != 0) ++blocked;
        }
    EXPECT_EQ(blocked, 0);
    for (const CGPoint p : {CGPoint{270, 124}, CGPoint{151, 119}}) {
        const auto c = around(cabin, int(p.x), int(p.y));
        EXPECT_GT(c[0] + c[1] + c[2], 3 * 225) << "a lamp at " << p.x << ", " << p.y;
    }
    for (const CGPoint p : {CGPoint{34, 150}, CGPoint{350, 150}, CGPoint{192, 280}, CGPoint{192, 72}})
        EXPECT_EQ(cabin.pixel(int(p.x), int(p.y))[3], 255) << "the body at " << p.x << ", " << p.y;

    // The tree: the star and the eleven lit baubles are where the tree's drawing lays its glows.
    const Picture tree = readPNG("toy-tree");
    ASSERT_EQ(tree.width(), TreeArt::pictureWidth);
    const CGPoint bulbs[12] = {{81, 35},  {78, 68},   {94, 82},  {65, 92},  {110, 102}, {52, 123},
                               {97, 129}, {121, 141}, {43, 157}, {89, 159}, {60, 184},  {125, 195}};
    for (size_t i = 0; i < 12; ++i) {
        const auto c = around(tree, int(bulbs[i].x), int(bulbs[i].y));
        EXPECT_GE(c[3], 250) << "bulb " << i;
        EXPECT_GT(std::max({c[0], c[1], c[2]}), 235) << "bulb " << i << " is not lit";
        EXPECT_GT(c[0], c[2]) << "bulb " << i << " is not warm";
    }
    const PaintPath pot = TreeArt::path(TreeArt::potLine), rim = pot.stroked(3).united(pot);
    int below = 0;
    for (int y = TreeArt::crownRows; y < tree.height(); ++y)
        for (int x = 0; x < tree.width(); ++x)
            if (tree.pixel(x, y)[3] != 0 && !rim.contains({x + 0.5, y + 0.5})) ++below;
    EXPECT_EQ(below, 0) << "pixels below the crown that are not the pot";
}

TEST(Artwork, PetSheetsHaveEveryClipAndHangFromTheHand) {
    const std::map<std::string, size_t> clips = {
        {"pet.idle", 12},  {"pet.sit", 9},    {"pet.lie", 12},    {"pet.sleep", 4}, {"pet.fear", 4},
        {"pet.jump", 11},  {"pet.joy", 12},   {"pet.held", 6},    {"pet.walk", 8},  {"pet.run", 6},
        {"pet.bigsit", 1}, {"pet.biglie", 6}, {"pet.bigsleep", 4}};
    for (int k = 0; k < 5; ++k) {
        const std::string name = "pet-sheet-" + std::to_string(k);
        SCOPED_TRACE(name);
        const Table t = readTable(name);
        const Picture sheet = decodeWebP(built / (name + ".webp"));
        ASSERT_FALSE(sheet.isEmpty());
        EXPECT_EQ(t.clips.size(), clips.size());
        for (const auto& [clip, count] : clips) {
            ASSERT_TRUE(t.clips.count(clip)) << clip;
            EXPECT_EQ(t.clips.at(clip).size(), count) << clip;
            for (const Rect& r : t.clips.at(clip)) EXPECT_TRUE(r.footInside()) << clip;
        }
        // The ground clips stand on their foot: ink reaches down to within a few pixels of it.
        for (const char* clip : {"pet.idle", "pet.sit", "pet.walk", "pet.sleep"}) {
            const Rect& r = t.clips.at(clip)[0];
            int lowest = -1;
            for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x)
                    if (sheet.pixel(r.x + x, r.y + y)[3] > 128) lowest = std::max(lowest, y);
            EXPECT_NEAR(lowest, r.fy, 8) << clip;
        }
        // Held by the scruff: the foot is the hand near the top, on the pet, and the feet hang about
        // 175 pixels (0.92 x 62 points) below it.
        for (const Rect& r : t.clips.at("pet.held")) {
            EXPECT_LE(r.fy, 40);
            int ink = 0, lowest = -1;
            for (int dy = -12; dy <= 12; ++dy)
                for (int dx = -12; dx <= 12; ++dx)
                    ink += sheet.pixel(r.x + int(r.fx) + dx, r.y + int(r.fy) + dy)[3] > 128;
            EXPECT_GT(ink, 100) << "nothing to hold at the hand";
            for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x)
                    if (sheet.pixel(r.x + x, r.y + y)[3] > 128) lowest = std::max(lowest, y);
            EXPECT_NEAR(lowest - r.fy, 175, 18);
        }
        // The dream's big clips are the same poses at 1.6 times the size: idle 0 and bigsit 0 cover the same
        // ground once scaled about their feet, so the swap between them does not jump.
        const Rect &small = t.clips.at("pet.idle")[0], &big = t.clips.at("pet.bigsit")[0];
        int both = 0, either = 0;
        for (int v = 0; v < big.h; ++v)
            for (int u = 0; u < big.w; ++u) {
                const double x = (u - big.fx) / 1.6 + small.fx, y = (v - big.fy) / 1.6 + small.fy;
                const int sx = int(std::floor(x)), sy = int(std::floor(y));
                const bool a = sheet.pixel(big.x + u, big.y + v)[3] > 128;
                const bool b = sx >= 0 && sy >= 0 && sx < small.w && sy < small.h &&
                               sheet.pixel(small.x + sx, small.y + sy)[3] > 128;
                both += a && b;
                either += a || b;
            }
        ASSERT_GT(either, 0);
        EXPECT_GT(double(both) / either, 0.96);
    }
}

TEST(Artwork, FourLeggedPetsShowTheirLowerLegsWhileWalkingAndRunning) {
    // The legs below the knees and the elbows (shins, hocks, pasterns and paws) are painted flat, each in its
    // marker colour, and counted where they show: a lower leg hidden under its thigh or the body leaves the
    // pet walking on stumps.
    auto shown = [](Species s, const PetPose& pose) {
        PaintContext g(320, 240);
        paintQuadruped(g, s, pose, {160, 230}, 15);
        const Picture p = g.picture();
        std::array<int, 4> n{};
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                for (size_t leg = 0; leg < 4; ++leg) {
                    const RGBA& m = legMarkers[leg];
                    const std::array<uint8_t, 4> c{uint8_t(m.r() * 255), uint8_t(m.g() * 255),
                                                   uint8_t(m.b() * 255), 255};
                    n[leg] += p.pixel(x, y) == c;
                }
        return n;
    };
    for (Species s : {Species::fox, Species::puppy, Species::raccoon})
        for (const auto& [clip, count] : {std::pair{"walk", 8}, {"run", 6}})
            for (int f = 0; f < count; ++f) {
                SCOPED_TRACE(std::string(clip) + " " + std::to_string(f) + " of species " +
                             std::to_string(int(s)));
                const auto [nearFront, farFront, nearHind, farHind] =
                    shown(s, quadrupedPose(s, clip, f, count));
                EXPECT_GE(nearHind, 240);
                EXPECT_GE(nearFront, 240);
                // A far leg may pass behind its near one, but not both at once.
                EXPECT_GE(farHind + farFront, 150);
            }
}

namespace {

// Whether the sheet is opaque at the point (dx, up) from a frame's foot, up counted upward.
bool opaqueAt(const Picture& sheet, const Rect& r, double dx, double up) {
    const int x = int(std::floor(r.fx + dx)), y = int(std::floor(r.fy - up));
    if (x < 0 || y < 0 || x >= r.w || y >= r.h) return false;
    return sheet.pixel(r.x + x, r.y + y)[3] > 128;
}

} // namespace

TEST(Artwork, YetiSheetsHangFromTheRopeAndPunchWhereTheDrawingLooks) {
    const std::map<std::string, size_t> clips = {{"yeti.slide", 12}, {"yeti.look", 12},  {"yeti.roar", 12},
                                                 {"yeti.punch", 12}, {"yeti.dizzy", 11}, {"yeti.sneak", 8},
                                                 {"yeti.run", 8},    {"yeti.gloat", 12}, {"yeti.climb", 8}};
    for (int k = 0; k < 5; ++k) {
        const std::string name = "yeti-sheet-" + std::to_string(k);
        SCOPED_TRACE(name);
        const Table t = readTable(name);
        const Picture sheet = decodeWebP(built / (name + ".webp"));
        ASSERT_FALSE(sheet.isEmpty());
        EXPECT_EQ(t.clips.size(), clips.size());
        for (const auto& [clip, count] : clips) {
            ASSERT_TRUE(t.clips.count(clip)) << clip;
            EXPECT_EQ(t.clips.at(clip).size(), count) << clip;
            // Frames keep their canvas's top row: the grab from hanging to climbing keeps the frame top
            // fixed, so the climb's foot sits 49 pixels higher than every other.
            for (const Rect& r : t.clips.at(clip)) EXPECT_EQ(r.fy, clip == "yeti.climb" ? 387 : 436) << clip;
        }
        const std::vector<double> slideRope = metaOf(name, "yeti.slide", "rope"),
                                  climbRope = metaOf(name, "yeti.climb", "rope"),
                                  rise = metaOf(name, "yeti.climb", "rise");
        ASSERT_FALSE(slideRope.empty());
        ASSERT_FALSE(climbRope.empty());
        EXPECT_GT(slideRope[0], 0);
        EXPECT_GT(climbRope[0], 0);
        ASSERT_EQ(rise.size(), clips.at("yeti.climb"));
        double sum = 0;
        for (double v : rise) {
            EXPECT_GE(v, 0);
            sum += v;
        }
        EXPECT_GT(sum, 0);

        // Hanging, a paw is on the rope line 364 pixels (150 points) above the foot; beside the rope, one
        // holds it rope[0] ahead.
        const auto& slide = t.clips.at("yeti.slide");
        for (int f = 0; f < 6; ++f) EXPECT_TRUE(opaqueAt(sheet, slide[size_t(f)], 0, 364)) << "slide " << f;
        bool holds = false;
        for (double up = 200; up <= 320; up += 2)
            holds = holds || opaqueAt(sheet, slide[6], slideRope[0], up);
        EXPECT_TRUE(holds) << "slide 6 holds nothing at the rope";
        // Climbing, the paws are on the foot's vertical around 315 pixels above it, and the gripping paw
        // comes down by each frame's rise, so it stays put on the rope as the Yeti climbs.
        const auto& climb = t.clips.at("yeti.climb");
        for (size_t f = 0; f < climb.size(); ++f) {
            int ink = 0;
            for (double up = 315 - 40; up <= 315 + 40; up += 1) ink += opaqueAt(sheet, climb[f], 0, up);
            EXPECT_GT(ink, 30) << "climb " << f;
        }
        // The punch lands at (+140, -121) from the foot.
        const auto& punch = t.clips.at("yeti.punch");
        for (size_t f : {size_t(4), size_t(5)})
            EXPECT_TRUE(opaqueAt(sheet, punch[f], 140, 121)) << "punch " << f;
        EXPECT_FALSE(opaqueAt(sheet, punch[0], 140, 121)) << "the fist is out before the punch";
    }
}

TEST(Artwork, PlowsSpanTheirWidthWithLampBeaconAndPipeWhereTheGlowsAre) {
    // Pipe tops per costume, from the foot with y up; the lamp and the beacon are the same on all five.
    const std::array<std::array<double, 2>, 5> pipes = {
        {{-207, 291}, {-197, 310}, {103, 310}, {-160, 291}, {-212, 301}}};
    std::set<std::vector<uint8_t>> looks;
    for (int k = 0; k < 5; ++k) {
        const std::string name = "plow-sheet-" + std::to_string(k);
        SCOPED_TRACE(name);
        const Table t = readTable(name);
        const Picture sheet = decodeWebP(built / (name + ".webp"));
        ASSERT_FALSE(sheet.isEmpty());
        ASSERT_EQ(t.clips.size(), 1u);
        ASSERT_TRUE(t.clips.count("plow"));
        const auto& frames = t.clips.at("plow");
        ASSERT_EQ(frames.size(), 7u);
        for (size_t f = 0; f < frames.size(); ++f) {
            const Rect& r = frames[f];
            EXPECT_EQ(r.w, 470) << "frame " << f;
            EXPECT_EQ(r.fx, 235) << "frame " << f;
            EXPECT_TRUE(opaqueAt(sheet, r, 122, 157)) << "headlight, frame " << f;
            EXPECT_TRUE(opaqueAt(sheet, r, -61, 360)) << "beacon, frame " << f;
            EXPECT_TRUE(opaqueAt(sheet, r, pipes[size_t(k)][0], pipes[size_t(k)][1])) << "pipe, frame " << f;
            // The blade's edge is on the ground just behind +216.
            EXPECT_TRUE(opaqueAt(sheet, r, 214, 4)) << "blade, frame " << f;
        }
        // The wheels turn: driving frames differ from each other.
        std::set<std::vector<uint8_t>> drive;
        for (size_t f = 0; f < 6; ++f) {
            const Picture p = sheet.cropped(frames[f].x, frames[f].y, frames[f].w, frames[f].h);
            drive.insert(
                std::vector<uint8_t>(p.bytes(), p.bytes() + size_t(p.width()) * size_t(p.height()) * 4));
        }
        EXPECT_EQ(drive.size(), 6u);
        const Picture first = sheet.cropped(frames[0].x, frames[0].y, frames[0].w, frames[0].h);
        looks.insert(std::vector<uint8_t>(first.bytes(), first.bytes() + size_t(first.width()) *
                                                                             size_t(first.height()) * 4));
    }
    EXPECT_EQ(looks.size(), 5u) << "five different vehicles";
}

namespace {

QImage readImage(const std::string& file) {
    return QImage(QString::fromStdString((built / file).string()));
}

int alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

double lumaOf(QRgb c) {
    return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
}

// The standard deviation of the luma of the pixels for which `inside` holds.
template <typename Inside> double lumaSpread(const QImage& image, Inside inside) {
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (inside(x, y)) {
                const double l = lumaOf(image.pixel(x, y));
                sum += l, squares += l * l, ++n;
            }
    return n ? std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n))) : 0;
}

QImage shrunk(const QImage& image, int side) {
    return image.convertToFormat(QImage::Format_ARGB32)
        .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

TEST(Artwork, InterfacePicturesAndGlyphsExistAtTheirSizes) {
    struct Need {
        std::string file;
        int w, h;
    };
    std::vector<Need> pictures;
    for (int k = 0; k < 6; ++k) pictures.push_back({"folder-" + std::to_string(k) + ".png", 512, 512});
    for (int p = 0; p < 5; ++p)
        for (int k = 0; k < 4; ++k)
            pictures.push_back({"pack-" + std::to_string(p) + "-" + std::to_string(k) + ".png", 512, 512});
    for (int k = 0; k < 5; ++k) {
        const std::string n = std::to_string(k);
        pictures.push_back({"pet-" + n + ".png", 384, 384});
        for (const char* skin : {"skin-snowman-", "skin-plow-", "skin-yeti-"})
            pictures.push_back({skin + n + ".png", 384, 216});
    }
    pictures.push_back({"toy-santa.png", 380, 200});
    pictures.push_back({"brand.png", 384, 384});
    pictures.push_back({"lift-cabin.png", 384, 296});
    pictures.push_back({"toy-tree.png", 169, 260});
    for (const Need& n : pictures) {
        const QImage image = readImage(n.file);
        ASSERT_FALSE(image.isNull()) << n.file;
        EXPECT_EQ(image.width(), n.w) << n.file;
        EXPECT_EQ(image.height(), n.h) << n.file;
        EXPECT_TRUE(image.hasAlphaChannel()) << n.file;
    }
    for (int k = 0; k < 9; ++k) {
        const std::string file = "winter-" + std::to_string(k) + ".jpg";
        const QImage image = readImage(file);
        ASSERT_FALSE(image.isNull()) << file;
        EXPECT_EQ(image.size(), QSize(2560, 1600)) << file;
        EXPECT_FALSE(image.hasAlphaChannel()) << file;
    }
    // The symbols the interface names; the ones with a second layer also have name.2.png.
    std::vector<std::pair<std::string, bool>> glyphs;
    for (const VellGlyph& g : vellGlyphs) glyphs.emplace_back(std::string(g.name), g.twoLayers);
    std::set<std::vector<uint8_t>> distinct;
    for (const auto& [name, second] : glyphs) {
        std::vector<std::string> files = {"glyphs/" + name + ".png"};
        if (second) files.push_back("glyphs/" + name + ".2.png");
        EXPECT_EQ(fs::exists(built / ("glyphs/" + name + ".2.png")), second) << name;
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            const QImage image = readImage(file).convertToFormat(QImage::Format_RGBA8888);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(128, 128));
            // A white mask: ink inside, clear corners, no colour anywhere.
            int ink = 0, coloured = 0;
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    const QRgb c = image.pixel(x, y);
                    ink += qAlpha(c) > 128;
                    coloured += qAlpha(c) > 0 && (qRed(c) < 250 || qGreen(c) < 250 || qBlue(c) < 250);
                }
            EXPECT_GT(ink, 200);
            EXPECT_EQ(coloured, 0);
            for (const auto& [x, y] : {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}})
                EXPECT_EQ(alphaAt(image, x, y), 0);
            const QImage bytes = image.convertToFormat(QImage::Format_RGBA8888);
            distinct.insert(std::vector<uint8_t>(bytes.constBits(), bytes.constBits() + bytes.sizeInBytes()));
        }
    }
    EXPECT_EQ(distinct.size(), glyphs.size() + 9) << "every glyph and layer is its own picture";
}

TEST(Artwork, FolderPicturesAreAllDifferent) {
    // The decoration tells the styles apart by their pixels, so no two of the 26 may be alike.
    std::map<std::vector<uint8_t>, std::string> seen;
    std::vector<std::string> names;
    for (int k = 0; k < 6; ++k) names.push_back("folder-" + std::to_string(k));
    for (int p = 0; p < 5; ++p)
        for (int k = 0; k < 4; ++k) names.push_back("pack-" + std::to_string(p) + "-" + std::to_string(k));
    for (const std::string& name : names) {
        const QImage image = readImage(name + ".png").convertToFormat(QImage::Format_RGBA8888);
        ASSERT_FALSE(image.isNull()) << name;
        const std::vector<uint8_t> bytes(image.constBits(), image.constBits() + image.sizeInBytes());
        const auto [it, fresh] = seen.emplace(bytes, name);
        EXPECT_TRUE(fresh) << name << " looks like " << it->second;
    }
}

TEST(Artwork, EveryReindeerOfTheTeamReadsOnItsOwn) {
    // The team flies hitched 80 points apart at 98/210 points a sheet pixel, each deer a fifth of a stride
    // (1.24 of 2 pi) ahead of the one behind it: one or two of the eight frames on. The deer ahead flies 3.5
    // points higher, give or take 6.4 for the bobs: from 6 pixels lower to 21 higher. The two never touch.
    const Table t = readTable("shared");
    const Picture sheet = decodeWebP(built / "shared.webp");
    ASSERT_FALSE(sheet.isEmpty());
    const auto& deer = t.clips.at("deer");
    ASSERT_EQ(deer.size(), 8u);
    const double spacing = 80 * 210.0 / 98;
    auto inked = [&](const Rect& r, double x, double y) {
        const int u = int(std::floor(x + r.fx)), v = int(std::floor(y + r.fy));
        return u >= 0 && v >= 0 && u < r.w && v < r.h && sheet.pixel(r.x + u, r.y + v)[3] > 96;
    };
    for (size_t a = 0; a < deer.size(); ++a)
        for (size_t on : {1, 2})
            for (int up = -6; up <= 21; up += 3) {
                const Rect &behind = deer[a], &ahead = deer[(a + on) % deer.size()];
                int touching = 0;
                for (int v = 0; v < behind.h; ++v)
                    for (int u = 0; u < behind.w; ++u) {
                        const double x = u - behind.fx, y = v - behind.fy;
                        touching += inked(behind, x, y) && inked(ahead, x - spacing, y + up);
                    }
                EXPECT_EQ(touching, 0) << "frame " << a << " behind frame " << (a + on) % deer.size() << ", "
                                       << up << " px higher";
            }
}

TEST(Artwork, TheSnowmanLookingUpShowsIt) {
    // Frame 3 (looking up at a passing cabin) turns the face and tips the hat: a clear share of the head's
    // pixels differ from the resting frame 0, both placed by their feet.
    for (int k = 0; k < 5; ++k) {
        const std::string name = "head-sheet-" + std::to_string(k);
        SCOPED_TRACE(name);
        const Table h = readTable(name);
        const Picture heads = decodeWebP(built / (name + ".webp"));
        const Rect &rest = h.clips.at("head")[0], &up = h.clips.at("head")[3];
        auto at = [&](const Rect& r, int x, int y) {
            const int u = int(std::lround(x + r.fx)), v = int(std::lround(y + r.fy));
            return u >= 0 && v >= 0 && u < r.w && v < r.h ? heads.pixel(r.x + u, r.y + v)
                                                          : std::array<uint8_t, 4>{0, 0, 0, 0};
        };
        int head = 0, changed = 0;
        for (int y = -150; y <= 110; ++y)
            for (int x = -110; x <= 110; ++x) {
                const auto a = at(rest, x, y), b = at(up, x, y);
                if (a[3] < 128 && b[3] < 128) continue;
                ++head;
                for (size_t c = 0; c < 4; ++c)
                    if (std::abs(int(a[c]) - int(b[c])) > 48) {
                        ++changed;
                        break;
                    }
            }
        ASSERT_GT(head, 10000);
        EXPECT_GT(double(changed) / head, 0.12) << changed << " of " << head;
    }
}

TEST(Artwork, TheToySleighLeavesRoomForTheReinsAndPetsStandOnTheBottom) {
    const QImage santa = readImage("toy-santa.png");
    ASSERT_FALSE(santa.isNull());
    // The view draws two reins from the sleigh's front to the first reindeer's harness, curving through a
    // control point: the picture is clear along them and covers their ends.
    for (double dy : {0.0, 5.0}) {
        const double x0 = 145, y0 = 80 + dy, cx = 180, cy = 92 + dy, x1 = 240, y1 = 73 + dy;
        EXPECT_GT(alphaAt(santa, int(x0), int(y0)), 128) << "the sleigh's end of a rein";
        EXPECT_GT(alphaAt(santa, int(x1), int(y1)), 128) << "the reindeer's end of a rein";
        for (double t = 0; t <= 1; t += 0.01) {
            const double x = (1 - t) * (1 - t) * x0 + 2 * t * (1 - t) * cx + t * t * x1;
            const double y = (1 - t) * (1 - t) * y0 + 2 * t * (1 - t) * cy + t * t * y1;
            if (x < 150 || x > 235) continue;
            EXPECT_LT(alphaAt(santa, int(x), int(y)), 16) << "at " << x << ", " << y;
        }
    }
    for (int k = 0; k < 5; ++k) {
        const QImage pet = readImage("pet-" + std::to_string(k) + ".png");
        ASSERT_FALSE(pet.isNull());
        int ink = 0;
        for (int x = 0; x < pet.width(); ++x) ink += alphaAt(pet, x, pet.height() - 1) > 128;
        EXPECT_GT(ink, 10) << "pet " << k << " floats above the bottom edge";
    }
}

TEST(Artwork, TheGardenByDayAndTheNorthernLightsShareTheirHorizon) {
    // The horizon of a picture: going up from the snow in the foreground, the first sharp change down a band
    // of columns at either edge, away from every figure; averaged over the band, so snow specks do not count.
    auto horizon = [](const QImage& image, int x0) {
        std::vector<double> luma(size_t(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            double sum = 0;
            for (int x = x0; x < x0 + 40; ++x) sum += qGray(image.pixel(x, y));
            luma[size_t(y)] = sum / 40;
        }
        for (int y = 1400; y > 600; --y)
            if (std::abs(luma[size_t(y + 4)] - luma[size_t(y - 4)]) > 18) return y;
        return 0;
    };
    const QImage day = readImage("winter-3.jpg"), night = readImage("winter-5.jpg");
    ASSERT_FALSE(day.isNull());
    ASSERT_FALSE(night.isNull());
    for (int x0 : {100, 2420}) EXPECT_NEAR(horizon(day, x0), horizon(night, x0), 8) << "columns from " << x0;
}

TEST(Artwork, TheSettingsHeaderTitleLiesOverACalmPartOfEveryScene) {
    // The header shows a picture's middle band, dimmed, with the section's title over its left part: there
    // each picture stays calm, its luma spread well under that of a busy street of lit windows.
    for (int k = 0; k < 9; ++k) {
        const QImage image = readImage("winter-" + std::to_string(k) + ".jpg");
        ASSERT_FALSE(image.isNull()) << k;
        EXPECT_LT(lumaSpread(image, [](int x, int y) { return x >= 80 && x < 760 && y >= 590 && y < 770; }),
                  34)
            << "winter-" << k;
    }
}

TEST(Artwork, SmallPicturesStayLegible) {
    // A folder badge's emblem stands out of its medallion at icon size: seen at 16 pixels, where outlines
    // blur away, the middle of the medallion still spreads widely in luma (pale on pale does not).
    for (int p = 0; p < 5; ++p)
        for (int k = 0; k < 4; ++k) {
            const std::string name = "pack-" + std::to_string(p) + "-" + std::to_string(k);
            const QImage small = shrunk(readImage(name + ".png"), 16);
            EXPECT_GT(
                lumaSpread(small,
                           [](int x, int y) { return std::hypot(x + 0.5 - 8, y + 0.5 - 11.44) < 3.25; }),
                32)
                << name;
        }
    // The waveform's bars stay apart at 16 pixels.
    const QImage wave = shrunk(readImage("glyphs/waveform.png"), 16);
    int bars = 0;
    for (int x = 0; x < 16; ++x)
        bars += alphaAt(wave, x, 8) > 96 && (x == 0 || alphaAt(wave, x - 1, 8) <= 96);
    EXPECT_EQ(bars, 5);
    // The brand's snowflake and the roof under it keep a band of night between them at 64 pixels.
    const QImage brand = shrunk(readImage("brand.png"), 64);
    int y = 4;
    while (y < 60 && lumaOf(brand.pixel(32, y)) < 200) ++y; // down to the flake's top arm
    const int top = y;
    while (y < 60 && lumaOf(brand.pixel(32, y)) >= 128) ++y;
    EXPECT_LT(y - top, 26) << "the snowflake runs into the roof";
    int night = 0;
    while (y < 60 && lumaOf(brand.pixel(32, y)) < 128) ++y, ++night;
    EXPECT_GE(night, 3);
    EXPECT_LT(y, 60) << "no roof under the snowflake";
}

TEST(Artwork, TheSettingsFindThreeLampPictures) {
    // As the interface reads shared.json: only "clips" -> "lamp" -> "frames", more than four of them, the
    // first four numbers of frames 0, 1 and 4 cropped from the picture.
    QFile file(QString::fromStdString((built / "shared.json").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray frames = QJsonDocument::fromJson(file.readAll())
                                  .object()["clips"]
                                  .toObject()["lamp"]
                                  .toObject()["frames"]
                                  .toArray();
    ASSERT_GT(frames.size(), 4);
    const Picture sheet = decodeWebP(built / "shared.webp");
    std::vector<Picture> lamps;
    for (int i : {0, 1, 4}) {
        const QJsonArray f = frames.at(i).toArray();
        if (f.size() < 4) continue;
        const Picture crop =
            sheet.cropped(f.at(0).toInt(), f.at(1).toInt(), f.at(2).toInt(), f.at(3).toInt());
        if (!crop.isEmpty()) lamps.push_back(crop);
    }
    ASSERT_EQ(lamps.size(), 3u);
    for (const Picture& lamp : lamps) {
        // The clip that holds it on the wire is at the picture's top.
        int top = 0;
        for (int x = 0; x < lamp.width(); ++x) top += lamp.pixel(x, 3)[3] > 0;
        EXPECT_GT(top, 0);
        EXPECT_GT(lamp.height(), lamp.width());
    }
}

TEST(Artwork, TwoRunsWriteTheSameBytes) {
    const fs::path again = fs::temp_directory_path() / ("kestrove-artwork-" + std::to_string(::getpid()));
    fs::remove_all(again);
    const std::string command =
        std::string("\"") + KESTROVE_ARTWORK_TOOL + "\" \"" + again.string() + "\" 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const Resource& r : resources())
        for (const std::string& f : r.files()) {
            const auto a = bytesOf(built / f), b = bytesOf(again / f);
            EXPECT_FALSE(a.empty()) << f;
            EXPECT_TRUE(a == b) << f;
        }
    fs::remove_all(again);
}
