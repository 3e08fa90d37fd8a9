// The settings window's rules, and its view in the offscreen harness over a real model.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>
#include <QQmlProperty>
#include <QTest>
#include <algorithm>
#include <map>
#include <optional>

#include "ViewHarness.h"
#include "ui/KestroveSettingsViewModel.h"
#include "ui/VellGlyphs.h"

namespace kestrove::testing {
namespace {

TEST(SettingsTab, OnlyAnExactTitleNamesASection) {
    // Case and spaces count: "scenes" and "Updates " with a trailing space both fall back to
    // Scenes, as do unknown and empty names.
    const std::pair<const char*, const char*> cases[] = {
        {"Scenes", "Scenes"}, {"Desktop", "Desktop"}, {"General", "General"}, {"Updates", "Updates"},
        {"", "Scenes"},       {"scenes", "Scenes"},   {"Themes", "Scenes"},   {"Updates ", "Scenes"},
    };
    for (auto [section, tab] : cases) EXPECT_EQ(KestroveSettingsViewModel::tabFor(section), tab) << section;
    // Each tab's symbol must be a glyph the kit can draw.
    for (const QVariant& t : KestroveSettingsViewModel::tabs()) {
        const QString symbol = t.toMap().value("symbol").toString();
        EXPECT_TRUE(isVellGlyph(symbol.toStdString())) << symbol.toStdString();
    }
}

// `rules` and the loaded view read the same bridge, so a test can change the model and compare the
// two. The view is loaded by `show()`, not in SetUp, so that a test can first prepare the model or
// choose the window's size.
struct SettingsView : BridgeFixture {
    KestroveSettingsViewModel rules;
    std::vector<std::string> calls;
    std::optional<ViewHarness> harness;

    void SetUp() override {
        BridgeFixture::SetUp();
        makeBridge();
        rules.setBridge(bridge.get());
        model->onAction = [this](WinterAction a) { calls.push_back(std::string(toString(a))); };
    }
    void TearDown() override {
        harness.reset(); // the view goes before the bridge it reads
        rules.setBridge(nullptr);
        BridgeFixture::TearDown();
    }
    ViewHarness& show(QSize size = QSize(816, 680)) {
        ViewHarness& h = harness.emplace();
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_NE(h.load("KestroveSettingsView { }", size,
                         {{"model", QVariant::fromValue<QObject*>(bridge.get())}}),
                  nullptr);
        return h;
    }
    ViewHarness& view() { return *harness; }
    QQuickItem* section(const char* title) { return view().find(QString("section") + title); }
    // Looked up on each call and not kept, since changing the section can replace the item.
    QQuickItem* content() { return view().find("content"); }
    QString statusShown() {
        QQuickItem* line = view().find("statusLine");
        // A missing or hidden line reads as an empty string, so tests can compare with QString()
        // for nothing shown.
        return line && line->isVisible() ? view().find("statusText")->property("text").toString() : QString();
    }
    QStringList banners() {
        QStringList out;
        for (QQuickItem* t : view().findAll("bannerText")) out << t->property("text").toString();
        return out;
    }
};

TEST_F(SettingsView, AnUnknownSectionShowsScenesWithItsItemSelected) {
    // Set before the view is loaded, so this tests how the window opens and not only how it
    // switches.
    model->showSettings("Themes");
    show();
    EXPECT_EQ(rules.tab(), "Scenes");
    EXPECT_TRUE(section("Scenes")->property("selected").toBool());
    EXPECT_FALSE(section("Desktop")->property("selected").toBool());
    EXPECT_EQ(view().find("headerTitle")->property("text").toString(), "Scenes");
    // The click goes the other way, from the view through the bridge to the selected section.
    view().click(section("Updates"));
    EXPECT_EQ(bridge->selectedSection(), "Updates");
    EXPECT_TRUE(section("Updates")->property("selected").toBool());
    EXPECT_EQ(view().find("headerTitle")->property("text").toString(), "Updates");
}

TEST_F(SettingsView, TheStatusLineShowsTheNoteEverywhereAndTheSubtitleInDesktopOnly) {
    show();
    const QString subtitle = KestroveSettingsViewModel::desktopSubtitle;
    for (const char* s : {"Scenes", "Desktop", "General", "Updates"}) {
        SCOPED_TRACE(s);
        // The note from the previous round has run out by now, so each section starts with its own
        // status.
        model->showSettings(s);
        view().wait(10);
        EXPECT_EQ(statusShown(), QString(s) == "Desktop" ? subtitle : QString());
        EXPECT_FALSE(rules.statusIsNote());
        model->note("Kestrove needs at least one display");
        view().wait(10);
        EXPECT_EQ(statusShown(), "Kestrove needs at least one display");
        EXPECT_TRUE(rules.statusIsNote());
        // Moves the test's scheduler and not real time, to just past the note's lifetime. The
        // subtitle must then come back in Desktop, and nothing elsewhere.
        scheduler.advance(4.1); // the note clears itself
        view().wait(10);
        EXPECT_EQ(statusShown(), QString(s) == "Desktop" ? subtitle : QString());
    }
}

TEST_F(SettingsView, ALongNoteIsCutToOneLineAndKeepsItsTooltip) {
    show(QSize(790, 585));
    // Three repeats are too long for one line at this window width.
    const QString note =
        QString("Every display is off, so Kestrove keeps the last one on for you; ").repeated(3);
    model->note(note.toStdString());
    view().wait(10);
    QQuickItem* text = view().find("statusText");
    EXPECT_TRUE(text->property("truncated").toBool());
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
    EXPECT_LE(text->width(), view().find("headerRow")->width());
    // The tooltip has to carry the full note, including the part that was cut off.
    EXPECT_EQ(view().find("statusLine")->property("help").toString(), note);
}

TEST_F(SettingsView, BannersShowLiterallyPushTheContentDownAndGoAtOnce) {
    show(QSize(790, 585));
    // Where the content starts without a banner; the test measures each later position against it.
    const double top = content()->mapToScene(QPointF()).y();
    // An empty banner that is taken back must leave neither a banner nor a gap.
    model->setErrorBanner(std::string(""));
    model->setErrorBanner(std::nullopt);
    view().wait(60);
    EXPECT_TRUE(banners().isEmpty());
    EXPECT_EQ(content()->mapToScene(QPointF()).y(), top);

    model->raiseError("<b>x</b><img src=\"file:///etc/passwd\">");
    view().wait(60);
    EXPECT_EQ(banners(), QStringList{"<b>x</b><img src=\"file:///etc/passwd\">"});
    const double oneLine = content()->mapToScene(QPointF()).y();
    EXPECT_GT(oneLine, top);

    const QString longText =
        QString("The sound server did not answer, so music sync stays off. ").repeated(6);
    // The error is cleared by its text and a longer one raised before the view runs, so only the
    // new banner may be left.
    model->clearError("<b>x</b><img src=\"file:///etc/passwd\">");
    model->raiseError(longText.toStdString());
    view().wait(60);
    EXPECT_EQ(banners(), QStringList{longText});
    EXPECT_GT(view().find("bannerText")->property("lineCount").toInt(), 2);
    // A banner of several lines must push the content further down than one line did, so its
    // height follows the wrapped text.
    EXPECT_GT(content()->mapToScene(QPointF()).y(), oneLine + 20);

    view().click(view().find("dismiss"));
    // Checked before any waiting: the banner itself goes with the click, while the content is
    // given a moment to move back up.
    EXPECT_TRUE(banners().isEmpty());
    view().wait(60);
    EXPECT_TRUE(model->errors().empty());
    EXPECT_EQ(content()->mapToScene(QPointF()).y(), top);
}

TEST_F(SettingsView, TheSidebarKeepsItsWidthAndPanelsStayWithin740) {
    struct Case {
        QSize size;
        // The main column is the window less 186: 790 gives 604 and 1600 gives 1414. The panel
        // leaves 28 at both sides, so 604 gives 548. 1414 would give 1358, which is capped at 740
        // and centred, starting at 337.
        double main, panel, panelX;
    } cases[] = {
        {QSize(790, 585), 604, 548, 28},
        {QSize(1600, 900), 1414, 740, (1414 - 740) / 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        show(c.size);
        EXPECT_EQ(view().find("sidebar")->width(), 185);
        QQuickItem* main = view().find("mainColumn");
        EXPECT_EQ(main->width(), c.main);
        QQuickItem* panel = view().find("panelHolder");
        EXPECT_EQ(panel->width(), c.panel);
        EXPECT_NEAR(panel->mapToItem(main, QPointF()).x(), c.panelX, 1);
        // Closes this view before the next size is loaded.
        harness.reset();
    }
}

TEST_F(SettingsView, QuitWritesFirstAndClearSnowAlwaysReachesTheModel) {
    show();
    model->setAmount(0.3);
    // As the amount has just changed, earlier writes are dropped; what the store holds at `onQuit`
    // was written by the quit click.
    forgetWrites();
    model->onQuit = [this] { calls.push_back(store.writes.empty() ? "quit unwritten" : "quit after write"); };
    view().click(view().find("quitButton"));
    EXPECT_EQ(calls, std::vector<std::string>{"quit after write"});
    // Without a quit callback the click must still write the settings.
    model->onQuit = nullptr;
    model->setAmount(0.4);
    forgetWrites();
    view().click(view().find("quitButton"));
    EXPECT_FALSE(store.writes.empty());

    calls.clear();
    // Unlike the popover's button, which dismisses the cover while busy, this one asks for a clear
    // in each of these states, paused or busy.
    for (auto [running, busy] : {std::pair{false, false}, {true, true}, {false, true}}) {
        model->setRunning(running);
        model->setBusy(busy);
        view().click(view().find("clearSnow"));
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"clear", "clear", "clear"}));
}

TEST_F(SettingsView, EachSectionStartsAtTheTopAndTheShownItemReloadsNothing) {
    model->showSettings("Desktop");
    show(QSize(790, 585));
    QQuickItem* flick = content();
    // Without enough to scroll, the position set below would prove nothing.
    ASSERT_GT(flick->property("contentHeight").toDouble(), flick->height() + 200) << "a stub that scrolls";
    flick->setProperty("contentY", 300);
    view().click(section("Desktop"));
    // The same item at the same position: clicking the section already shown must not load it
    // again.
    EXPECT_EQ(content(), flick);
    EXPECT_EQ(flick->property("contentY").toDouble(), 300);

    // Going away and back does start again at the top, so the scroll position is not remembered
    // per section.
    view().click(section("General"));
    view().click(section("Desktop"));
    EXPECT_EQ(content()->property("contentY").toDouble(), 0);
    EXPECT_EQ(content()->property("boundsBehavior").toInt(), 0) << "StopAtBounds";
}

// Tab reaches every control of the section, and one out of sight scrolls into view, with room for its ring.
TEST_F(SettingsView, KeyboardFocusScrollsIntoView) {
    show();
    // An item can hold active focus only in an active window, so the window is activated before
    // any key is sent.
    view().view().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view().view()));
    QQuickItem* flick = content();
    QQuickItem* customize = view().find("customize");
    ASSERT_NE(customize, nullptr);
    // True only when the item's full height lies inside the visible part of the content; mapping
    // to the flickable takes the scroll position into account.
    auto shown = [&](QQuickItem* item) {
        const QRectF r = item->mapRectToItem(flick, QRectF(0, 0, item->width(), item->height()));
        return r.top() >= 0 && r.bottom() <= flick->height();
    };
    ASSERT_FALSE(shown(customize)) << "below the window's bottom at first";
    // The limit of 60 presses ends the loop if focus never arrives; the check after it looks at
    // the focus itself, not at the count.
    int presses = 0;
    while (!customize->hasActiveFocus() && presses++ < 60) QTest::keyClick(&view().view(), Qt::Key_Tab);
    ASSERT_TRUE(customize->hasActiveFocus()) << "Tab never reached it";
    view().wait(20);
    EXPECT_TRUE(shown(customize)) << "contentY " << flick->property("contentY").toDouble();
    // Back up to the first card.
    QQuickItem* first = view().findAll("sceneCard").first();
    // The way back tests scrolling upwards, since the first card has been pushed out of sight.
    presses = 0;
    while (!first->hasActiveFocus() && presses++ < 60) QTest::keyClick(&view().view(), Qt::Key_Backtab);
    ASSERT_TRUE(first->hasActiveFocus());
    EXPECT_TRUE(shown(first));
}

// The idle picker's open list: the kit's panel and rows, whose text reads on the hovered and the current
// row alike, whatever the desktop's palette (here a light one whose highlighted text is white).
TEST_F(SettingsView, TheIdlePickersListReads) {
    // The palette belongs to the whole application, so it is kept here to be put back.
    const QPalette desktop = QGuiApplication::palette();
    QPalette light = desktop;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::Light, QPalette::Midlight,
                      QPalette::HighlightedText})
        light.setColor(role, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::Highlight, QColor(0xe8, 0xe8, 0xee));
    QGuiApplication::setPalette(light);
    // Restores the palette from a destructor, so that it also happens when an ASSERT leaves the
    // test early. Otherwise later tests would run with the light palette.
    struct Restore {
        QPalette p;
        ~Restore() { QGuiApplication::setPalette(p); }
    } restore{desktop};
    show(QSize(816, 1500));
    QQuickItem* picker = view().find("idlePicker");
    ASSERT_NE(picker, nullptr);
    view().click(picker);
    view().wait(50);
    // The popup and its list are reached through properties and the meta-object, so the test needs
    // no private Qt Quick headers.
    auto* popup = picker->property("popup").value<QObject*>();
    ASSERT_TRUE(popup && popup->property("visible").toBool());
    auto* list = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(list, nullptr);
    QQuickItem* rows[5] = {};
    for (int i = 0; i < 5; ++i) {
        // Null for a row the list has not created, so this also shows that all five choices are
        // there in the open list.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, rows[i]), Q_ARG(int, i));
        ASSERT_NE(rows[i], nullptr) << i;
        EXPECT_LE(rows[i]->height(), 28) << "a row of the kit's size";
    }
    view().hover(rows[3]); // "After 5 min"; the current one is "After 3 min"
    view().wait(30);
    // The popup is drawn inside the same window, so the grab includes it, and the rows' scene
    // positions can be used as pixel positions.
    const QImage shot = view().grab();
    // Weighted brightness from 0 to 255, which tells readable text from a mere difference in hue.
    auto luminance = [](QColor c) { return 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue(); };
    // Row 2 is the current choice and row 3 the hovered one, the two that a highlight could make
    // unreadable.
    for (int i : {2, 3}) {
        SCOPED_TRACE(i);
        const QRect r = rows[i]->mapRectToScene(QRectF(0, 0, rows[i]->width(), rows[i]->height())).toRect();
        // The row's ground is its commonest colour; its text must stand apart from it.
        std::map<QRgb, int> counts;
        // `bottom()` and `right()` of a QRect are its last pixels, so the loops include them.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) ++counts[shot.pixel(x, y)];
        const QColor ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                  return a.second < b.second;
                              })->first;
        int ink = 0;
        // Counts the pixels that differ from the ground by more than 100. White text on the
        // palette's highlight would differ by only about 23 (255 against 232) and count as none.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ink += std::abs(luminance(shot.pixelColor(x, y)) - luminance(ground)) > 100;
        EXPECT_GT(ink, 30) << "ground " << ground.name().toStdString();
    }
    // The list lies on the panel colour.
    const QRectF list0 = rows[0]->mapRectToScene(QRectF(0, 0, rows[0]->width(), rows[0]->height()));
    // Two pixels left of the first row, at its middle height: beside the row, where the panel's
    // own colour shows.
    const QColor fill = shot.pixelColor(QPoint(int(list0.left()) - 2, int(list0.center().y())));
    // Dark, while the palette's window and base are white, so the panel's colour cannot have come
    // from the desktop.
    EXPECT_NEAR(fill.red(), 29, 6) << fill.name().toStdString();
}

} // namespace
} // namespace kestrove::testing
