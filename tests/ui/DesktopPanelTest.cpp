// The Desktop section's rules, and the section in the offscreen harness over a real model.
#include <gtest/gtest.h>

#include <QQmlProperty>
#include <optional>

#include "ViewHarness.h"
#include "ui/DesktopPanelModel.h"
#include "ui/VellArtwork.h"

namespace kestrove::testing {
namespace {

// "P" picked, "S" showing, "B" badge, "X" selected look, "D" dimmed, per tile.
std::string marks(const std::vector<DesktopPanelModel::Tile>& tiles) {
    // Tiles are separated by spaces and a tile without marks is "-", so the position tells which
    // tile it is: "- PSX" means that the second is picked, showing and selected.
    std::string out;
    for (const auto& t : tiles) {
        std::string m;
        if (t.picked) m += 'P';
        if (t.showing) m += 'S';
        if (t.badge()) m += 'B';
        if (t.selected()) m += 'X';
        if (t.dimmed) m += 'D';
        out += (out.empty() ? "" : " ") + (m.empty() ? std::string("-") : m);
    }
    return out;
}

struct Desktop : PanelFixture<DesktopPanelModel> {
    Desktop() : PanelFixture("VellDesktopPanel", QSize(604, 2400)) {}
    void TearDown() override {
        PanelFixture::TearDown();
        // Restores the shared picture folder, which TheLampsGlowOnlyWhileTheLightsAreOn points at
        // an empty one.
        VellArtwork::useFolder(fixtureFolder());
    }
};

TEST_F(Desktop, OutfitTilesFollowTheChoiceAndTheSceneInForce) {
    // Fixes the scene first, because what theme() shows depends on it.
    model->chooseScene(HolidayScene::cocoa);
    struct Case {
        DesktopChoice choice;
        const char* marks;
    } cases[] = {
        {DesktopChoice::theme(), "- - - SB -"},
        {DesktopChoice::own(), "D D D D D"},
        {DesktopChoice::pick(2), "- - PSX - -"},
        {DesktopChoice::pick(7), "- - - - SB"}, // shown as the last costume, picked by no tile
    };
    // The expected marks show the pattern: a tile that shows without being picked gets the badge,
    // and one both picked and showing gets the selected look. Under own() all five are dimmed. A
    // pick of 7 runs past the last index, 4, and falls on the last tile.
    for (const Case& c : cases) {
        model->setYetiChoice(c.choice);
        EXPECT_EQ(marks(rules.outfitTiles(3)), c.marks) << int(c.choice.stored());
    }
    EXPECT_EQ(rules.outfitTiles(3)[0].name, "Crimson");
}

TEST_F(Desktop, WallpaperTilesFollowTheDressing) {
    struct Case {
        DesktopChoice choice;
        // The grid is not in picture order, so picture 8 is the eighth tile and picture 6 the
        // ninth. Unlike the outfits, own() dims nothing here.
        const char* marks; // in grid order: pictures 0 3 2 4 5 1 7 8 6
    } cases[] = {
        {DesktopChoice::theme(), "- - - SB - - - - -"},
        {DesktopChoice::own(), "- - - - - - - - -"},
        {DesktopChoice::pick(8), "- - - - - - - PSX -"},
    };
    model->chooseScene(HolidayScene::cocoa);
    for (const Case& c : cases) {
        model->setWallpaper(c.choice);
        EXPECT_EQ(marks(rules.wallpaperTiles()), c.marks) << int(c.choice.stored());
    }
    // New Year's Eve evening, following the day: the dressing's picture 6, last in the grid.
    model->chooseScene(std::nullopt);
    model->setWallpaper(DesktopChoice::theme());
    // Saves the choices before make() builds the model anew, so that they can carry over to it.
    model->persist();
    clock.set(localDate(2026, 12, 31, 20));
    // The rules let go of the bridge before it is destroyed, and the bridge goes before its model
    // is replaced. The new ones are then connected in the opposite order.
    rules.setBridge(nullptr);
    bridge.reset();
    make();
    bridge = std::make_unique<SettingsBridge>(*model);
    rules.setBridge(bridge.get());
    // Confirms what the evening's dressing is before the marks are judged by it.
    ASSERT_EQ(model->dressing().wallpaper, 6);
    EXPECT_EQ(marks(rules.wallpaperTiles()), "- - - - - - - - SB");
}

TEST_F(Desktop, PackTilesTellOfTheJobAndOfARefusedDesktop) {
    model->chooseScene(HolidayScene::globe);
    EXPECT_EQ(marks(rules.packTiles()), "- - - - SB -") << "Classic is never in use under theme";

    model->setFolders(DesktopChoice::pick(5));
    model->setApplyingFolders(true);
    // While the job runs, the picked tile's name gives way to "Applying…" and no tile has a mark,
    // not even the picked one. Both come back when the job ends.
    EXPECT_EQ(rules.packTiles()[5].name, "Applying…");
    EXPECT_EQ(marks(rules.packTiles()), "- - - - - -");
    model->setApplyingFolders(false);
    EXPECT_EQ(rules.packTiles()[5].name, "Classic");
    EXPECT_EQ(marks(rules.packTiles()), "- - - - - PSX");

    // From here on access stays denied until the test ends, so no pack counts as showing, whatever
    // is chosen.
    model->setDesktopAccessDenied(true);
    model->setFolders(DesktopChoice::theme());
    EXPECT_EQ(marks(rules.packTiles()), "- - - - - -");
    EXPECT_TRUE(rules.privacyBanner());
    model->setFolders(DesktopChoice::pick(2));
    EXPECT_EQ(marks(rules.packTiles()), "- - P - - -") << "the check stays, the highlight goes";
    EXPECT_TRUE(rules.privacyBanner());
    // With own() no pack is asked for, so the banner goes although access is still denied.
    model->setFolders(DesktopChoice::own());
    EXPECT_FALSE(rules.privacyBanner());
    // Index 9 is past the six tiles, so no tile is picked either.
    model->setFolders(DesktopChoice::pick(9));
    EXPECT_EQ(marks(rules.packTiles()), "- - - - - -");
}

TEST_F(Desktop, ADesktopThatShowsNoCustomFolderIconsIsToldOfAndNoPackShowsAsApplied) {
    model->chooseScene(HolidayScene::globe);
    ViewHarness& h = show();
    EXPECT_FALSE(h.find("foldersUnsupported")->isVisible());
    model->setFolderIconsUnsupported(true);
    EXPECT_EQ(marks(rules.packTiles()), "- - - - - -");
    // The rules answer at once, but the view is given a moment to follow before its visibility is
    // read.
    ViewHarness::wait(30);
    EXPECT_TRUE(h.find("foldersUnsupported")->isVisible());
    model->setFolders(DesktopChoice::pick(1));
    EXPECT_EQ(marks(rules.packTiles()), "- P - - - -") << "the choice shows, not as applied";
}

TEST_F(Desktop, ClicksWriteTheModelEvenWhenNothingChanges) {
    std::vector<std::optional<int>> picks;
    // Records each pick the model reports, so a repeated click shows up as a second entry.
    model->onFolderPick = [&](std::optional<int> p) { picks.push_back(p); };
    // Set before the view is shown, so that the pet's outfit tiles start out dimmed.
    model->setPetChoice(DesktopChoice::own());
    ViewHarness& h = show();
    QList<QQuickItem*> packs = h.findAll("packTile");
    ASSERT_EQ(packs.size(), 6);
    h.click(packs[3]);
    h.click(packs[3]);
    EXPECT_EQ(picks, (std::vector<std::optional<int>>{3, 3})) << "the picked pack, clicked again, re-themes";

    // A dimmed outfit tile brings its visitor back.
    QList<QQuickItem*> tiles = h.findAll("tile");
    ASSERT_GE(tiles.size(), 5);
    EXPECT_DOUBLE_EQ(h.findAll("outfitArt")[1]->opacity(), 0.45);
    // One click has to both store the pick and end own(), which is why the stored and the resolved
    // pet are checked.
    h.click(tiles[1]);
    EXPECT_EQ(model->stored().petChoice, DesktopChoice::pick(1));
    EXPECT_EQ(model->resolvedPet(), 1);
    h.wait(20);
    EXPECT_DOUBLE_EQ(h.findAll("outfitArt")[1]->opacity(), 1);
    // Accessible.name is an attached property, so reading it by name needs the item's QML context
    // to resolve "Accessible".
    EXPECT_EQ(
        QQmlProperty::read(h.findAll("option")[1], "Accessible.name", qmlContext(h.findAll("option")[1]))
            .toString(),
        "Companion pet: Off");
    EXPECT_EQ(h.findAll("outfitCaption")[0]->isVisible(), false) << "the pet has no caption";
}

// An art frame's margins lie around it, outside its height: an outfit's picture is 66 high with 8 at the
// sides, 10 above and 2 below; a pack's icons are 44 high with 20 at the sides and 12 above. The caption's
// 28 follow.
TEST_F(Desktop, TilesPlaceTheirArtInsideItsMargins) {
    ViewHarness& h = show();
    struct Case {
        const char* tile;
        const char* art;
        double side, top, height, below;
    } cases[] = {{"tile", "outfitArt", 8, 10, 66, 2}, {"packTile", "packArt", 20, 12, 44, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.art);
        QList<QQuickItem*> tiles = h.findAll(c.tile), arts = h.findAll(c.art);
        ASSERT_FALSE(tiles.isEmpty());
        ASSERT_FALSE(arts.isEmpty());
        QQuickItem* tile = tiles[0];
        // In the tile's own coordinates the left and top edges of the art are its margins.
        const QRectF art = arts[0]->mapRectToItem(tile, QRectF(0, 0, arts[0]->width(), arts[0]->height()));
        EXPECT_DOUBLE_EQ(art.left(), c.side);
        EXPECT_DOUBLE_EQ(tile->width() - art.right(), c.side);
        EXPECT_DOUBLE_EQ(art.top(), c.top);
        EXPECT_DOUBLE_EQ(art.height(), c.height);
        // Outfit: 10 + 66 + 2 + 28 = 106. Pack: 12 + 44 + 0 + 28 = 84.
        EXPECT_DOUBLE_EQ(tile->height(), c.top + c.height + c.below + 28);
        QQuickItem* caption = nullptr;
        // The search returns the captions of all tiles, so the first one that lies inside this
        // tile is taken.
        for (QQuickItem* t : h.findAll("tileCaption"))
            if (!caption && tile->isAncestorOf(t)) caption = t;
        ASSERT_NE(caption, nullptr);
        // The caption starts right below the art and its lower margin, at 78 for an outfit and 56
        // for a pack.
        EXPECT_DOUBLE_EQ(caption->mapToItem(tile, QPointF(0, 0)).y(), c.top + c.height + c.below);
        EXPECT_DOUBLE_EQ(caption->height(), 28);
    }
}

TEST_F(Desktop, TheLampsGlowOnlyWhileTheLightsAreOn) {
    model->setWindowLights(true);
    ViewHarness& h = show();
    QQuickItem* lamps = h.find("lampPreview");
    // Without lamp pictures the pixel count below would say nothing about the lights, so the test
    // stops here.
    ASSERT_TRUE(lamps->property("hasLamps").toBool()) << "the fixture sheet has five lamp frames";
    EXPECT_FALSE(h.find("lampBulb")->isVisible());
    auto amberPixels = [&] {
        const QImage shot = h.grab();
        // The box is 6 wider on each side to take in glow that falls outside the lamps.
        const QRectF box = lamps->mapRectToScene(QRectF(-6, -6, lamps->width() + 12, lamps->height() + 12));
        int n = 0;
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.left()); x < int(box.right()); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Adds 1 for a warm pixel: (200, 140, 60) counts, while grey (200, 200, 200) and
                // pure red (200, 0, 0) do not.
                n += c.red() > 60 && c.red() > c.blue() + 25 && c.green() > c.blue() + 10;
            }
        return n;
    };
    // Counted before the lights go off; the lambda grabs a new image on each call.
    const int lit = amberPixels();
    model->setWindowLights(false);
    h.wait(30);
    // The two counts are compared with each other, so warm pixels that do not come from the lamps
    // cancel out.
    EXPECT_GT(lit, amberPixels() + 20);

    // Without the sheet: the bulb.
    harness.reset();
    // The folder is switched while no view exists, and show() then builds one that finds no sheet.
    VellArtwork::useFolder(emptyFolder());
    ViewHarness& bare = show();
    EXPECT_FALSE(bare.find("lampPreview")->isVisible());
    EXPECT_TRUE(bare.find("lampBulb")->isVisible());
}

} // namespace
} // namespace kestrove::testing
