// What the views hold for their pictures. Pictures are decoded at the size they are drawn at, the window's
// pixel ratio counted: never much larger (memory), never smaller (a blurry picture); these tests run with the
// others at a pixel ratio of 1, and again under other scale factors. A hidden painted item keeps no texture.
#include <gtest/gtest.h>

#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtQuick/private/qquickitem_p.h>
#include <algorithm>
#include <cmath>

#include "ViewHarness.h"
#include "ui/VellArtwork.h"

namespace kestrove::testing {
namespace {

// Pictures as large as the application's own, under the names the views ask for.
QString largePictures() {
    // The folder and the pictures in it live for the whole test process, so the large images are
    // encoded once and not per test. It stands before `made` because the lambda below writes into
    // it.
    static QTemporaryDir dir;
    // The lambda runs on the first call only. Later calls reuse its result, and since it is
    // checked outside the lambda, a failed write shows in each test that asks for the folder.
    static const bool made = [] {
        auto picture = [](int w, int h, QColor c) {
            QImage image(w, h, QImage::Format_ARGB32);
            image.fill(c);
            QPainter p(&image);
            p.fillRect(0, 0, w / 4, h / 4, Qt::white);
            return image;
        };
        bool ok = true;
        // `&=` does not short-circuit, so the remaining pictures are still written after one has
        // failed.
        for (int n = 0; n < 4; ++n)
            ok &= QImageWriter(dir.filePath(QString("winter-%1.jpg").arg(n)), "jpeg")
                      .write(picture(2560, 1600, QColor::fromHsv(200 + 20 * n, 140, 150)));
        ok &= QImageWriter(dir.filePath("toy-santa.png"), "png").write(picture(380, 200, Qt::red));
        ok &= QImageWriter(dir.filePath("pet-0.png"), "png").write(picture(384, 384, Qt::green));
        ok &= QImageWriter(dir.filePath("pack-0-0.png"), "png").write(picture(512, 512, Qt::blue));
        return ok;
    }();
    EXPECT_TRUE(made);
    return dir.path();
}

// The folder is set through a static call and so outlasts a test. SetUp points it at the large
// pictures, and TearDown puts the small fixture pictures back for the tests that follow.
struct PictureSize : ::testing::Test {
    void SetUp() override {
        ensureGuiApp();
        VellArtwork::useFolder(largePictures());
    }
    void TearDown() override { VellArtwork::useFolder(fixtureFolder()); }
};

// The device pixels a picture of `source` takes when drawn in `frame` points.
QSizeF drawnPixels(QSizeF source, QSizeF frame, double ratio, VellFit fit) {
    // Cover takes the larger scale, so the picture may overflow the frame; inside takes the
    // smaller. 2560 x 1600 covering 100 x 300 has scales 0.039 and 0.1875, so it is drawn at 480 x
    // 300, far wider than the view. 384 x 384 inside 66 x 40 is drawn at 40 x 40.
    const double w = frame.width() / source.width(), h = frame.height() / source.height();
    return source * ((fit == VellFit::cover ? std::max(w, h) : std::min(w, h)) * ratio);
}

// `held` covers `drawn` (or is the whole picture) and is larger by less than the decoding step.
void expectFits(QSize held, QSizeF drawn, QSize source) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(held.isValid()) << "not held";
    // A frame that needs at least the full source width can get no more than the whole picture:
    // 1500 points at a ratio of 2 ask for 3000 pixels of a 2560-pixel source. A whole picture held
    // for a small frame does not return here and must still pass the upper bound.
    if (held == source && drawn.width() >= source.width() - 1) return;
    // Rounded down, because the drawn size is often fractional: 380 x 200 inside 43 x 23 gives 43
    // x 22.6, and a held height of 22 is accepted.
    EXPECT_GE(held.width(), std::floor(drawn.width())) << "blurry";
    EXPECT_GE(held.height(), std::floor(drawn.height())) << "blurry";
    // Only the longer sides are compared. For a picture drawn at 200 x 125, the longer held side
    // may reach 200 plus the step and no more.
    EXPECT_LT(std::max(held.width(), held.height()),
              std::ceil(std::max(drawn.width(), drawn.height())) + VellArtwork::decodeStep + 1)
        << "larger than drawn: " << drawn.width() << " x " << drawn.height();
}

// `view` is the size of the loaded view and `frame` the area its picture fills, from which the
// expected pixels are worked out. `file` is the name under which VellArtwork reports the held
// size.
struct ViewCase {
    const char* qml;
    QSize view;
    const char* file;
    QSize source;
    QSizeF frame; // points
    VellFit fit;
};

TEST_F(PictureSize, EachViewHoldsItsPictureAtTheSizeItDrawsIt) {
    const ViewCase cases[] = {
        {"VellLandscape { index: 1 }", {200, 100}, "winter-1.jpg", {2560, 1600}, {200, 100}, VellFit::cover},
        {"VellLandscape { index: 1 }", {100, 300}, "winter-1.jpg", {2560, 1600}, {100, 300}, VellFit::cover},
        // wider than the old 1280-pixel thumbnail
        {"VellLandscape { index: 2 }",
         {1500, 400},
         "winter-2.jpg",
         {2560, 1600},
         {1500, 400},
         VellFit::cover},
        {"VellIcon { resource: 'toy-santa' }",
         {43, 23},
         "toy-santa.png",
         {380, 200},
         {43, 23},
         VellFit::inside},
        {"VellIcon { resource: 'pet-0' }", {66, 40}, "pet-0.png", {384, 384}, {66, 40}, VellFit::inside},
        {"VellIcon { resource: 'pack-0-0' }",
         {24, 24},
         "pack-0-0.png",
         {512, 512},
         {24, 24},
         VellFit::inside},
        {"VellHero { wallpaper: 3; compact: true }",
         {620, 100},
         "winter-3.jpg",
         {2560, 1600},
         {620, 100},
         VellFit::cover},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(std::string(c.qml) + " " + std::to_string(c.view.width()) + "x" +
                     std::to_string(c.view.height()));
        VellArtwork::useFolder(largePictures());
        ViewHarness h;
        ASSERT_NE(h.load(c.qml, c.view), nullptr);
        h.grab();
        const double ratio = h.view().effectiveDevicePixelRatio();
        // The expected sizes follow the actual ratio, so a run that ignored its scale factor would
        // pass as a plain run at 1. This check makes it fail instead.
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
            ASSERT_DOUBLE_EQ(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()) << "this run's scale";
        }
        expectFits(VellArtwork::heldSize(c.file), drawnPixels(c.source, c.frame, ratio, c.fit), c.source);
    }
}

TEST_F(PictureSize, APictureShownLargerIsDecodedAgainAndGrowingALittleDecodesNothing) {
    ViewHarness h;
    QQuickItem* root = h.load("VellLandscape { index: 0 }", QSize(200, 125));
    ASSERT_NE(root, nullptr);
    h.grab();
    const double ratio = h.view().effectiveDevicePixelRatio();
    // The count runs on across decodes, so the test compares with this starting value and not with
    // zero.
    const int decoded = VellArtwork::decodeCount();
    const QSize first = VellArtwork::heldSize("winter-0.jpg");
    // 200 x 125 has the source's own proportions, so covering crops nothing and the drawn size is
    // simply the frame times the ratio.
    expectFits(first, QSizeF(200, 125) * ratio, {2560, 1600});

    root->setSize(QSizeF(202, 126)); // within the step: the picture held serves
    h.grab();
    EXPECT_EQ(VellArtwork::decodeCount(), decoded);

    // The window grows along with the item, which would otherwise reach far beyond the grabbed
    // area.
    h.view().resize(1000, 625);
    root->setSize(QSizeF(1000, 625));
    h.grab();
    // Exactly one more: the jump in size must not decode at sizes in between.
    EXPECT_EQ(VellArtwork::decodeCount(), decoded + 1);
    expectFits(VellArtwork::heldSize("winter-0.jpg"), QSizeF(1000, 625) * ratio, {2560, 1600});

    // Smaller again: the larger picture serves, nothing is decoded.
    root->setSize(QSizeF(200, 125));
    h.grab();
    EXPECT_EQ(VellArtwork::decodeCount(), decoded + 1);
}

// The scene graph node an item made when it was last drawn, taken from Qt's private header. The
// tests below read a missing node as no texture kept.
bool hasNode(QQuickItem* item) {
    return QQuickItemPrivate::get(item)->paintNode != nullptr;
}

TEST(HiddenItems, KeepNoTextureAndDrawAgainWhenShown) {
    ensureGuiApp();
    VellArtwork::useFolder(fixtureFolder());
    const char* items[] = {
        "VellButtonShape { color: 'red' }",
        "VellIcon { resource: 'brand' }",
        "VellLandscape { index: 1 }",
        "VellSymbol { name: 'snowflake'; color: 'white' }",
    };
    for (const char* item : items) {
        SCOPED_TRACE(item);
        ViewHarness h;
        // `arg` fills both places of %1, so the same item stands in a shown and in a hidden box,
        // side by side. The replace puts the anchors after the item's opening brace, which works
        // because each snippet has just one.
        QQuickItem* root = h.load(QString("Item { Item { objectName: 'shown'; width: 60; height: 40; %1 }"
                                          "       Item { objectName: 'hidden'; visible: false; x: 60;"
                                          "              width: 60; height: 40; %1 } }")
                                      .arg(QString(item).replace("{", "{ anchors.fill: parent;")),
                                  QSize(120, 40));
        ASSERT_NE(root, nullptr);
        // The names belong to the boxes; the painted item is the box's only child. `value(0)`
        // gives null for an empty list, which the ASSERT below catches.
        QQuickItem* shown = h.find("shown")->childItems().value(0);
        QQuickItem* hidden = h.find("hidden")->childItems().value(0);
        ASSERT_TRUE(shown && hidden);
        const QImage first = h.grab();
        EXPECT_TRUE(hasNode(shown));
        EXPECT_FALSE(hasNode(hidden)) << "made while hidden";

        // The box is hidden, not the painted item itself, so the item has to react to visibility
        // it inherits.
        h.find("shown")->setVisible(false);
        h.grab();
        EXPECT_FALSE(hasNode(shown)) << "kept once hidden";

        h.find("shown")->setVisible(true);
        const QImage again = h.grab();
        EXPECT_TRUE(hasNode(shown));
        EXPECT_EQ(again.copy(0, 0, 60, 40), first.copy(0, 0, 60, 40)) << "drawn again as before";
    }
}

TEST(HiddenItems, ShapesScrolledOutOfSightKeepNoTexture) {
    ensureGuiApp();
    ViewHarness h;
    QQuickItem* root =
        h.load("Flickable { clip: true; contentHeight: 2000\n"
               "  Column { Repeater { model: 20\n"
               "    VellButtonShape { objectName: 'shape'; width: 200; height: 100\n"
               "                      color: Qt.rgba(index / 20, 0, 1 - index / 20, 1) } } } }",
               QSize(200, 100));
    ASSERT_NE(root, nullptr);
    const QList<QQuickItem*> shapes = h.findAll("shape");
    ASSERT_EQ(shapes.size(), 20);
    // Positions of the shapes that have a node, in the order findAll returned them, which the
    // checks take to be top to bottom.
    auto painted = [&] {
        QList<int> out;
        for (int i = 0; i < shapes.size(); ++i)
            if (hasNode(shapes[i])) out << i;
        return out;
    };
    h.grab();
    // The one in sight and those within the margin below it.
    EXPECT_EQ(painted(), (QList<int>{0, 1, 2}));

    // The furthest scroll position: 2000 of content less 100 of view. Shape 19 fills the view, and
    // 17 and 18 lie within the margin above it.
    root->setProperty("contentY", 1900);
    const QImage bottom = h.grab();
    EXPECT_EQ(painted(), (QList<int>{17, 18, 19}));
    // The middle of shape 19, whose colour comes from its index. The right colour shows that it
    // was painted after scrolling in, not merely given a node.
    EXPECT_EQ(bottom.pixel(100, 50), QColor::fromRgbF(19 / 20.0f, 0, 1 / 20.0f).rgb());

    root->setProperty("contentY", 0);
    const QImage top = h.grab();
    EXPECT_EQ(painted(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(top.pixel(100, 50), QColor(0, 0, 255).rgb());
}

} // namespace
} // namespace kestrove::testing
