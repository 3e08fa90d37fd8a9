// The settings window's rules, and its view in the offscreen harness over a real model.
#include <gtest/gtest.h>

#include <QQmlProperty>
#include <QTest>
#include <optional>

#include "ViewHarness.h"
#include "ui/KestroveSettingsViewModel.h"
#include "ui/VellGlyphs.h"

namespace kestrove::testing {
namespace {

TEST(SettingsTab, OnlyAnExactTitleNamesASection) {
    const std::pair<const char*, const char*> cases[] = {
        {"Scenes", "Scenes"}, {"Desktop", "Desktop"}, {"General", "General"}, {"Updates", "Updates"},
        {"", "Scenes"},       {"scenes", "Scenes"},   {"Themes", "Scenes"},   {"Updates ", "Scenes"},
    };
    for (auto [section, tab] : cases) EXPECT_EQ(KestroveSettingsViewModel::tabFor(section), tab) << section;
    for (const QVariant& t : KestroveSettingsViewModel::tabs()) {
        const QString symbol = t.toMap().value("symbol").toString();
        EXPECT_TRUE(isVellGlyph(symbol.toStdString())) << symbol.toStdString();
    }
}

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
        EXPECT_NE(h.load("KestroveSettingsView { }", size,
                         {{"model", QVariant::fromValue<QObject*>(bridge.get())}}),
                  nullptr);
        return h;
    }
    ViewHarness& view() { return *harness; }
    QQuickItem* section(const char* title) { return view().find(QString("section") + title); }
    QQuickItem* content() { return view().find("content"); }
    QString statusShown() {
        QQuickItem* line = view().find("statusLine");
        return line && line->isVisible() ? view().find("statusText")->property("text").toString() : QString();
    }
    QStringList banners() {
        QStringList out;
        for (QQuickItem* t : view().findAll("bannerText")) out << t->property("text").toString();
        return out;
    }
};

TEST_F(SettingsView, AnUnknownSectionShowsScenesWithItsItemSelected) {
    model->showSettings("Themes");
    show();
    EXPECT_EQ(rules.tab(), "Scenes");
    EXPECT_TRUE(section("Scenes")->property("selected").toBool());
    EXPECT_FALSE(section("Desktop")->property("selected").toBool());
    EXPECT_EQ(view().find("headerTitle")->property("text").toString(), "Scenes");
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
        model->showSettings(s);
        view().wait(10);
        EXPECT_EQ(statusShown(), QString(s) == "Desktop" ? subtitle : QString());
        EXPECT_FALSE(rules.statusIsNote());
        model->note("Kestrove needs at least one display");
        view().wait(10);
        EXPECT_EQ(statusShown(), "Kestrove needs at least one display");
        EXPECT_TRUE(rules.statusIsNote());
        scheduler.advance(4.1); // the note clears itself
        view().wait(10);
        EXPECT_EQ(statusShown(), QString(s) == "Desktop" ? subtitle : QString());
    }
}

TEST_F(SettingsView, ALongNoteIsCutToOneLineAndKeepsItsTooltip) {
    show(QSize(790, 585));
    const QString note =
        QString("Every display is off, so Kestrove keeps the last one on for you; ").repeated(3);
    model->note(note.toStdString());
    view().wait(10);
    QQuickItem* text = view().find("statusText");
    EXPECT_TRUE(text->property("truncated").toBool());
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
    EXPECT_LE(text->width(), view().find("headerRow")->width());
    EXPECT_EQ(view().find("statusLine")->property("help").toString(), note);
}

TEST_F(SettingsView, BannersShowLiterallyPushTheContentDownAndGoAtOnce) {
    show(QSize(790, 585));
    const double top = content()->mapToScene(QPointF()).y();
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
    model->clearError("<b>x</b><img src=\"file:///etc/passwd\">");
    model->raiseError(longText.toStdString());
    view().wait(60);
    EXPECT_EQ(banners(), QStringList{longText});
    EXPECT_GT(view().find("bannerText")->property("lineCount").toInt(), 2);
    EXPECT_GT(content()->mapToScene(QPointF()).y(), oneLine + 20);

    view().click(view().find("dismiss"));
    EXPECT_TRUE(banners().isEmpty());
    view().wait(60);
    EXPECT_TRUE(model->errors().empty());
    EXPECT_EQ(content()->mapToScene(QPointF()).y(), top);
}

TEST_F(SettingsView, TheSidebarKeepsItsWidthAndPanelsStayWithin740) {
    struct Case {
        QSize size;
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
        harness.reset();
    }
}

TEST_F(SettingsView, QuitWritesFirstAndClearSnowAlwaysReachesTheModel) {
    show();
    model->setAmount(0.3);
    forgetWrites();
    model->onQuit = [this] { calls.push_back(store.writes.empty() ? "quit unwritten" : "quit after write"); };
    view().click(view().find("quitButton"));
    EXPECT_EQ(calls, std::vector<std::string>{"quit after write"});
    model->onQuit = nullptr;
    model->setAmount(0.4);
    forgetWrites();
    view().click(view().find("quitButton"));
    EXPECT_FALSE(store.writes.empty());

    calls.clear();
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
    ASSERT_GT(flick->property("contentHeight").toDouble(), flick->height() + 200) << "a stub that scrolls";
    flick->setProperty("contentY", 300);
    view().click(section("Desktop"));
    EXPECT_EQ(content(), flick);
    EXPECT_EQ(flick->property("contentY").toDouble(), 300);

    view().click(section("General"));
    view().click(section("Desktop"));
    EXPECT_EQ(content()->property("contentY").toDouble(), 0);
    EXPECT_EQ(content()->property("boundsBehavior").toInt(), 0) << "StopAtBounds";
}

} // namespace
} // namespace kestrove::testing
