// The picture loader, the lamps and the scenic views.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include "ViewHarness.h"
#include "ui/VellArtwork.h"
#include "ui/VellIcon.h"
#include "ui/VellScenery.h"
#include "ui/VellStyle.h"

namespace kestrove::testing {
namespace {

// Exercises picture loading, the cutting of lamps out of a sprite sheet, the geometry of the
// painted scenes, and what the views draw when a picture is missing. The picture folder is a
// static setting shared by the whole process, so the fixture points it at the fixture folder both
// before and after each test. A test may therefore switch folders freely, but must do so before it
// loads the view that should use the new one. Rendered results are judged by single pixels of a
// grabbed image.
struct Artwork : ::testing::Test {
    void SetUp() override {
        ensureGuiApp();
        VellArtwork::useFolder(fixtureFolder());
    }
    void TearDown() override { VellArtwork::useFolder(fixtureFolder()); }
};

TEST_F(Artwork, ThumbnailsAreBoundedCachedAndUpright) {
    // The count runs on across tests, so the test compares with its value here and not with zero.
    const int before = VellArtwork::decodeCount();
    QImage first = VellArtwork::load("winter-2", "jpg");
    QImage second = VellArtwork::load("winter-2", "jpg");
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(VellArtwork::decodeCount(), before + 1);
    // Equal cache keys mean that both images share the same pixels; with the unchanged decode
    // count this shows that the second load came from the cache.
    EXPECT_EQ(first.cacheKey(), second.cacheKey());

    // The longer side comes back as 1280 for this jpg and as 384 for this png, while 40 × 20 lies
    // well under either.
    EXPECT_EQ(VellArtwork::load("big", "jpg").size(), QSize(1280, 640));
    EXPECT_EQ(VellArtwork::load("wide", "png").size(), QSize(384, 192));
    EXPECT_EQ(VellArtwork::load("small", "png").size(), QSize(40, 20));
    // Stored 120 × 60 with a quarter turn: comes back 60 × 120, the mark turned to the top right.
    const QImage portrait = VellArtwork::load("portrait", "jpg");
    ASSERT_EQ(portrait.size(), QSize(60, 120));
    EXPECT_GT(qGray(portrait.pixel(55, 5)), 200);
    EXPECT_LT(qGray(portrait.pixel(5, 5)), 200);

    // An empty name, a name with a slash and ".." all give a null image, even "glyphs/snowflake",
    // which stays inside the folder.
    for (const char* bad : {"", "../winter-2", "glyphs/snowflake", ".."})
        EXPECT_TRUE(VellArtwork::load(bad, "png").isNull());
}

TEST_F(Artwork, AMissingPictureIsTriedAgain) {
    QTemporaryDir dir;
    VellArtwork::useFolder(dir.path());
    EXPECT_TRUE(VellArtwork::load("later", "png").isNull());
    // Asked twice, so that a remembered failure would have every chance to hide the file saved
    // below.
    EXPECT_TRUE(VellArtwork::load("later", "png").isNull());
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath("later.png")));
    EXPECT_EQ(VellArtwork::load("later", "png").size(), QSize(8, 8));
}

QByteArray description(const QJsonValue& clips) {
    QJsonObject doc;
    // Only an undefined value leaves the key out; a null one is written as null.
    if (!clips.isUndefined()) doc["clips"] = clips;
    return QJsonDocument(doc).toJson();
}

// The first four numbers of a frame are x, y, width and height in the sheet. Frames start 12
// apart, so frame 4 begins at x = 50 and ends at 60, inside the 64-pixel sheet painted below.
QJsonArray lampFrames(int count) {
    QJsonArray frames;
    for (int i = 0; i < count; ++i) frames.append(QJsonArray{2 + i * 12, 2, 10, 20, 5, 0});
    return frames;
}

TEST_F(Artwork, LampsFromTheSharedSheet) {
    QImage sheet(64, 24, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the sheet before the
        // sheet is encoded.
        QPainter p(&sheet);
        // Each frame gets its own hue, 0, 60, 120, 180 or 240, which later tells which frame a
        // lamp was cut from.
        for (int i = 0; i < 5; ++i) p.fillRect(2 + i * 12, 2, 10, 20, QColor::fromHsv(i * 60, 255, 255));
    }
    const QByteArray webp = webpOf(sheet);
    // The sheet stays the same in all cases; only its description changes.
    auto lamps = [&](const QJsonValue& clips) { return VellArtwork::lampsFrom(description(clips), webp); };

    auto five = lamps(QJsonObject{{"lamp", QJsonObject{{"frames", lampFrames(5)}}}});
    ASSERT_EQ(five.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        // The three lamps come from frames 0, 1 and 4, so the last one must have hue 240.
        const int frame = k == 2 ? 4 : int(k);
        EXPECT_EQ(five[k].size(), QSize(10, 20));
        EXPECT_EQ(five[k].format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(QColor(five[k].pixel(5, 10)).hue(), QColor::fromHsv(frame * 60, 255, 255).hue());
    }
    // With four frames there is no frame 4, and the result is empty rather than two lamps.
    EXPECT_TRUE(lamps(QJsonObject{{"lamp", QJsonObject{{"frames", lampFrames(4)}}}}).empty());

    QJsonArray shortFrame = lampFrames(5);
    // Frame 1 has three numbers instead of six. It alone is dropped, and the lamps from frames 0
    // and 4 remain.
    shortFrame[1] = QJsonArray{14, 2, 10};
    EXPECT_EQ(lamps(QJsonObject{{"lamp", QJsonObject{{"frames", shortFrame}}}}).size(), 2u);

    EXPECT_TRUE(lamps(QJsonValue()).empty()); // no "clips"
    // The lamp clip is complete here; another clip without frames is enough to void the whole
    // result.
    EXPECT_TRUE(lamps(QJsonObject{{"lamp", QJsonObject{{"frames", lampFrames(5)}}}, {"puff", QJsonObject{}}})
                    .empty()); // no "frames"

    QJsonArray outside = lampFrames(5);
    outside[4] = QJsonArray{58, 2, 10, 20, 5, 0}; // runs 4 px past the right edge
    auto clipped = lamps(QJsonObject{{"lamp", QJsonObject{{"frames", outside}}}});
    ASSERT_EQ(clipped.size(), 3u);
    // The lamp is cut at the sheet's edge: 64 − 58 leaves 6 of its 10 columns, and the height is
    // untouched.
    EXPECT_EQ(clipped[2].size(), QSize(6, 20));

    QJsonArray farAway = lampFrames(5);
    // A frame wholly outside the sheet leaves nothing to cut, so it is dropped instead of coming
    // back empty.
    farAway[0] = QJsonArray{200, 200, 10, 20, 5, 0};
    EXPECT_EQ(lamps(QJsonObject{{"lamp", QJsonObject{{"frames", farAway}}}}).size(), 2u);

    // The resources' lamps come from the fixture sheet.
    EXPECT_EQ(VellArtwork::lamps().size(), 3u);
}

TEST_F(Artwork, NightHeroAndReins) {
    const VellNight::Star first = VellNight::star(0, 296, 292);
    EXPECT_NEAR(first.centre.x(), 23.3, 0.05);
    EXPECT_NEAR(first.centre.y(), 14.0, 0.05);
    EXPECT_DOUBLE_EQ(first.radius, 0.23);
    EXPECT_DOUBLE_EQ(first.opacity, 0.14);

    // 93 is 31 % of 300, but the same share of 400 would be 124, so the width does not simply grow
    // with the view.
    EXPECT_DOUBLE_EQ(VellHero::figureFrame(400, 300).width(), 116);
    EXPECT_DOUBLE_EQ(VellHero::figureFrame(300, 300).width(), 93);
    // A dot's square starts at (x, y).
    EXPECT_DOUBLE_EQ(VellHero::dot(0, 400, 300).x(), 0.06 * 400);

    for (QSizeF frame : {QSizeF(43, 23), QSizeF(54, 42)}) {
        const QRectF picture = VellIcon::fitted(QSizeF(380, 200), QRectF(QPointF(0, 0), frame));
        // A stroke reaches half its width to either side of its path, so the bounds are widened by
        // that much. The control points enclose the curve, which makes the test a little stricter
        // than the drawn line needs.
        const double half = VellIcon::reinWidth(picture) / 2;
        const QRectF reins = VellIcon::reins(picture).controlPointRect().adjusted(-half, -half, half, half);
        SCOPED_TRACE(frame.width());
        EXPECT_TRUE(picture.contains(reins));
    }
}

TEST_F(Artwork, HeroFigureTrailAndBrand) {
    ViewHarness h;
    QQuickItem* root = h.load(
        "Row { VellHero { objectName: 'full'; width: 400; height: 300; wallpaper: 99 }"
        "      VellHero { objectName: 'compact'; width: 400; height: 300; wallpaper: 99; compact: true } }",
        QSize(800, 300));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(h.find("full")->property("showsFigure").toBool());
    const QImage shot = h.grab();
    h.save(shot, "hero");
    // Dot 17 (3.4 points, bright) in the full hero; the same spot is bare in the compact one.
    const QRectF dot = VellHero::dot(17, 400, 300);
    const QPoint at = dot.center().toPoint();
    // The first hero is 400 wide, so adding 400 to x lands on the same spot of the compact one.
    EXPECT_GT(qGray(shot.pixel(at)), qGray(shot.pixel(at + QPoint(400, 0))) + 40);

    VellArtwork::useFolder(emptyFolder());
    ViewHarness bare;
    ASSERT_NE(bare.load("VellHero { wallpaper: 0 }", QSize(400, 300)), nullptr);
    EXPECT_FALSE(bare.root()->property("showsFigure").toBool());
}

TEST_F(Artwork, IconFallsBackToTheSymbol) {
    // A folder with the glyphs but no pictures.
    QTemporaryDir dir;
    // QFile::copy does not create folders, so this one must exist first.
    QDir().mkpath(dir.filePath("glyphs"));
    for (const QString& f : QDir(fixtureFolder() + "/glyphs").entryList(QDir::Files))
        QFile::copy(fixtureFolder() + "/glyphs/" + f, dir.filePath("glyphs/" + f));
    VellArtwork::useFolder(dir.path());
    ViewHarness h;
    QQuickItem* root = h.load("Row { VellBrandMark { objectName: 'brand'; size: 40 }"
                              "      VellIcon { objectName: 'tiny'; width: 12; height: 12; resource: "
                              "'brand'; fallback: 'snowflake' } }",
                              QSize(60, 40));
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(h.find("brand")->property("showsPicture").toBool());
    const QImage shot = h.grab();
    // The mark fills the first 40 pixels of the row, which puts its centre at (20, 20).
    EXPECT_EQ(QColor(shot.pixel(20, 20)).rgb(),
              vell::highlight.rgb());                    // the snowflake's disc, in the highlight colour
    EXPECT_EQ(shot.pixelColor(3, 3), QColor(Qt::black)); // the 7-point margin
    for (int x = 40; x < 52; ++x)
        for (int y = 14; y < 26; ++y)
            ASSERT_EQ(shot.pixelColor(x, y), QColor(Qt::black)); // under 14: nothing
}

TEST_F(Artwork, LandscapeFallsBackToTheGradient) {
    ViewHarness h;
    QQuickItem* root = h.load("VellLandscape { index: 99 }", QSize(200, 100));
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->property("showsPicture").toBool());
    const QImage shot = h.grab();
    const QColor centre = shot.pixelColor(100, 50), corner = shot.pixelColor(1, 1);
    // A blue centre with a nearly black corner tells the gradient from a flat fill and from an
    // empty view.
    EXPECT_GT(centre.blue(), 60);
    EXPECT_LT(corner.blue(), 10);
}

} // namespace
} // namespace kestrove::testing
