// The Scenes section's rules, and the section in the offscreen harness over a real model.
#include <gtest/gtest.h>

#include <QQmlProperty>
#include <optional>

#include "ViewHarness.h"
#include "ui/ScenesPanelModel.h"
#include "ui/VellDayToNight.h"

namespace kestrove::testing {
namespace {

// The five standard choices stay, and a stored value that is not among them is put in its sorted
// place: 7 goes between 5 and 15, 1440 at the end. A stored 3 is there already and is not doubled.
TEST(ScenesRules, AStoredIdleValueHasItsOwnChoiceInOrder) {
    const std::pair<int, std::vector<int>> cases[] = {
        {0, {0, 1, 3, 5, 15}},  {3, {0, 1, 3, 5, 15}},          {7, {0, 1, 3, 5, 7, 15}},
        {15, {0, 1, 3, 5, 15}}, {1440, {0, 1, 3, 5, 15, 1440}},
    };
    for (const auto& [stored, values] : cases)
        EXPECT_EQ(ScenesPanelModel::idleValues(stored), values) << stored;
}

TEST(ScenesRules, TheSunsPathIsDottedInLineWidths) {
    const QPen pen = VellDayToNight::sunPen();
    // QPen counts dashes in pen widths, so the pattern scales with the line. Round caps add half a
    // width at both ends: a dash of 0.3125 is drawn about 1.3 widths long, with a wide gap after
    // it.
    EXPECT_EQ(pen.dashPattern(), (QList<qreal>{0.3125, 3.125}));
    EXPECT_EQ(pen.capStyle(), Qt::RoundCap);
    const QPainterPath path = VellDayToNight::sunPath(200, 100);
    // For 200 x 100 the path runs from 0.26 to 0.74 of the width, at 0.4 of the height. The ends
    // are exact; the middle is computed along the curve and needs a tolerance.
    EXPECT_EQ(path.pointAtPercent(0), QPointF(52, 40));
    EXPECT_EQ(path.pointAtPercent(1), QPointF(148, 40));
    EXPECT_NEAR(path.pointAtPercent(0.5).y(), 24, 0.01); // its top at 0.24 of the height
}

// 604 is the width SettingsViewTest expects for the main column of a window 790 wide. The height
// lets the section lie open without scrolling.
struct Scenes : PanelFixture<ScenesPanelModel> {
    Scenes() : PanelFixture("VellScenesPanel", QSize(604, 1400)) {}
};

TEST_F(Scenes, MatchRowCalmRowAndIdleDetailFollowTheModel) {
    // Only `theme()` follows the scene; `own()` and `pick()` both count as fixed. The text names
    // what is fixed and is empty when nothing is.
    struct Case {
        DesktopChoice wallpaper, folders;
        const char* text;
    } cases[] = {
        {DesktopChoice::own(), DesktopChoice::pick(2), "Wallpaper and folder icons stay fixed"},
        {DesktopChoice::pick(1), DesktopChoice::theme(), "Wallpaper stays fixed"},
        {DesktopChoice::theme(), DesktopChoice::own(), "Folder icons stay fixed"},
        {DesktopChoice::theme(), DesktopChoice::theme(), ""},
    };
    for (const Case& c : cases) {
        model->setWallpaper(c.wallpaper);
        model->setFolders(c.folders);
        EXPECT_EQ(rules.matchText(), c.text);
    }
    model->setSurprises(false);
    EXPECT_FALSE(rules.calmEnabled());
    EXPECT_EQ(rules.idleDetail(), "Waits until “Let things happen” is on.");
    model->setSurprises(true);
    EXPECT_EQ(rules.idleDetail(), "Display sleep can shorten or prevent the takeover.");
    model->setBusy(true);
    EXPECT_FALSE(rules.previewEnabled());
}

TEST_F(Scenes, CardsSelectReplayAndStayTheSameItems) {
    ViewHarness& h = show();
    QList<QQuickItem*> cards = h.findAll("sceneCard");
    ASSERT_EQ(cards.size(), 6);
    // The first card stands for no pinned scene: it is selected at the start, and choosing it
    // later clears the pin.
    EXPECT_TRUE(cards[0]->property("selected").toBool());
    EXPECT_EQ(QQmlProperty::read(cards[0], "Accessible.description", qmlContext(cards[0])).toString(),
              "Now: Winter Garden");

    h.click(cards[5]);
    EXPECT_EQ(model->pinnedScene(), HolidayScene::globe);
    EXPECT_TRUE(cards[5]->property("selected").toBool());
    EXPECT_FALSE(cards[0]->property("selected").toBool());
    // The selection cannot show a replay, since it stays the same, but the program's revision
    // rises.
    const int revision = model->program.revision;
    h.click(cards[5]);
    EXPECT_GT(model->program.revision, revision) << "the selected card, chosen again, replays";
    h.click(cards[0]);
    EXPECT_EQ(model->pinnedScene(), std::nullopt);

    // A snowfall drag writes the model many times; the cards stay the very same items.
    QQuickItem* slider = h.find("snowfallRow")->findChild<QQuickItem*>("rowSlider");
    h.drag(h.sceneCentre(slider), h.sceneCentre(slider) + QPointF(80, 0), 10);
    // Compares pointers, so cards rebuilt during the drag would fail even if they looked alike.
    EXPECT_EQ(h.findAll("sceneCard"), cards);
}

TEST_F(Scenes, TheIdlePickerFollowsTheModelAfterAReset) {
    model->setSnowDayIdle(5);
    ViewHarness& h = show();
    QQuickItem* picker = h.find("idlePicker");
    EXPECT_EQ(picker->property("displayText").toString(), "After 5 min");
    model->resetToDefaults();
    // Gives the view time to take up the model's change before it is read.
    h.wait(20);
    EXPECT_EQ(picker->property("displayText").toString(), "After 3 min");
    model->setSnowDayIdle(7);
    h.wait(20);
    // 7 is no standard choice, so the list grows to six entries, and the picker must show the new
    // one and not the entry that held its old position.
    EXPECT_EQ(picker->property("count").toInt(), 6);
    EXPECT_EQ(picker->property("displayText").toString(), "After 7 min");
}

TEST_F(Scenes, TheMatchRowGoesOnceBothFollowTheScene) {
    // A fixed wallpaper is enough to bring the match row up.
    model->setWallpaper(DesktopChoice::own());
    ViewHarness& h = show();
    ASSERT_TRUE(h.find("matchRow")->isVisible());
    h.click(h.find("matchButton"));
    EXPECT_EQ(model->stored().wallpaper, DesktopChoice::theme());
    h.wait(20);
    EXPECT_FALSE(h.find("matchRow")->isVisible());
}

TEST_F(Scenes, HintsReadAsTheirSentencesAndCustomizeOnlyShowsTheDesktop) {
    ViewHarness& h = show();
    QList<QQuickItem*> hints = h.findAll("hint");
    ASSERT_EQ(hints.size(), 6);
    // The accessible name must be the whole sentence, as a screen reader would speak it.
    EXPECT_EQ(QQmlProperty::read(hints[3], "Accessible.name", qmlContext(hints[3])).toString(),
              "Drag a snowman gently to move it, or fling it to smash it apart.");
    // Cleared just before the click, so any write found afterwards would be the click's. The
    // selected section changes but is not stored.
    forgetWrites();
    h.click(h.find("customize"));
    EXPECT_EQ(model->selectedSection(), "Desktop");
    EXPECT_TRUE(store.writes.empty()) << "no stored setting changes";
}

} // namespace
} // namespace kestrove::testing
