// The popover's rules, and the popover in the offscreen harness over a real model.
#include <gtest/gtest.h>

#include <QQmlProperty>
#include <QTest>
#include <cmath>
#include <functional>
#include <optional>

#include "ViewHarness.h"
#include "ui/VellQuickPanelModel.h"
#include "ui/VellStyle.h"

namespace kestrove::testing {
namespace {

// Tests here change the model and read the answers from `rules`, which sees the model through the
// bridge; no view is loaded.
struct QuickPanel : BridgeFixture {
    VellQuickPanelModel rules;
    void SetUp() override {
        BridgeFixture::SetUp();
        rules.setBridge(&makeBridge());
    }
    void TearDown() override {
        // The rules let go of the bridge before the base fixture is taken down, so they are not
        // left pointing at it.
        rules.setBridge(nullptr);
        BridgeFixture::TearDown();
    }
};

TEST_F(QuickPanel, RunningAndBusyStates) {
    // Each output depends on its own part of the state. The run symbol and label follow `running`
    // alone and the clear target follows `busy` alone. The status puts paused before busy, and the
    // row is enabled only when running and not busy.
    struct Case {
        bool running, busy;
        const char* kind;
        const char* status;
        const char* runSymbol;
        const char* runLabel;
        bool row;
        const char* clear;
    } cases[] = {
        // The model's clock is a March morning.
        {true, false, "scene", "Winter Garden", "pause.fill", "Pause Kestrove", true, "clear"},
        {true, true, "cover", "Snowed in — click to clear", "pause.fill", "Pause Kestrove", false,
         "dismissCover"},
        {false, false, "paused", "Paused", "play.fill", "Resume Kestrove", false, "clear"},
        {false, true, "paused", "Paused", "play.fill", "Resume Kestrove", false, "dismissCover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.running << c.busy);
        // Both flags are written for each case, so nothing carries over from the case before.
        model->setRunning(c.running);
        model->setBusy(c.busy);
        EXPECT_EQ(rules.statusKind(), c.kind);
        EXPECT_EQ(rules.statusText(), c.status);
        EXPECT_EQ(rules.runSymbol(), c.runSymbol);
        EXPECT_EQ(rules.runLabel(), c.runLabel);
        EXPECT_EQ(rules.rowEnabled(), c.row);
        EXPECT_EQ(rules.clearTarget(), c.clear);
        // Checked in one direction: a disabled row disables each visitor, while in an enabled row
        // a visitor may still be off through its own setting.
        for (const auto& v : rules.visitorList()) EXPECT_TRUE(c.row || !v.enabled) << v.title.toStdString();
    }
}

TEST_F(QuickPanel, Visitors) {
    // Builds the list anew on each call, so a check sees the model as it is at that moment. The
    // positions are Yeti, Santa, plow and snowman.
    auto visitor = [&](int i) { return rules.visitorList().at(std::size_t(i)); };
    // A visitor that is off keeps its picture and label; only the help changes, to say why.
    model->setYetiChoice(DesktopChoice::own());
    EXPECT_FALSE(visitor(0).enabled);
    EXPECT_EQ(visitor(0).art, "skin-yeti-0");
    EXPECT_EQ(visitor(0).help, "Yeti is off in Desktop settings");
    EXPECT_EQ(visitor(0).label, "Call Yeti");

    model->setSettle(false);
    // With settling off, that reason comes first whether or not the plow itself is on. `own()`
    // comes last in the list because the check after the loop needs the plow still off.
    for (DesktopChoice plow : {DesktopChoice::pick(3), DesktopChoice::own()}) {
        model->setPlowChoice(plow);
        EXPECT_FALSE(visitor(2).enabled);
        EXPECT_EQ(visitor(2).help, "Turn on snow on windows in General first");
    }
    // The plow is still at `own()` from the loop, so once snow settles the second reason shows.
    model->setSettle(true);
    EXPECT_EQ(visitor(2).help, "Plow is off in Desktop settings");

    model->setSantaEnabled(false);
    EXPECT_FALSE(visitor(1).enabled);
    EXPECT_EQ(visitor(1).art, "toy-santa");

    // A picked costume sets the number in the picture's name, so `pick(2)` gives skin-yeti-2,
    // while `theme()` takes the costume from the scene.
    model->setYetiChoice(DesktopChoice::pick(2));
    model->setPlowChoice(DesktopChoice::theme());
    model->setSantaEnabled(true);
    const char* names[] = {"Call Yeti", "Call Santa", "Send Plow", "Build Snowman"};
    const char* arts[] = {"skin-yeti-2", "toy-santa", "skin-plow-1", "skin-snowman-1"}; // robin's costumes
    // For an enabled visitor the help has no reason to give and repeats the label.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(visitor(i).enabled);
        EXPECT_EQ(visitor(i).help, names[i]);
        EXPECT_EQ(visitor(i).label, names[i]);
        EXPECT_EQ(visitor(i).art, arts[i]);
    }
}

TEST_F(QuickPanel, Percentages) {
    // 0.125 is exact in binary, so it gives precisely 12.5 and shows that halves round up to 13.
    const std::pair<double, const char*> cases[] = {{0.48, "48%"}, {0, "0%"}, {1, "100%"}, {0.125, "13%"}};
    for (auto [amount, shown] : cases) {
        model->setAmount(amount);
        EXPECT_EQ(rules.percent(), shown);
    }
    // Not a number is given straight to the formatter, without passing through the model, and
    // shows as a dash.
    EXPECT_EQ(vell::percentText(std::nan("")), "–");
}

// The popover itself, with callbacks that record.
struct Popover : BridgeFixture {
    std::vector<std::string> calls;
    // Optional, so that the view can be made after the bridge and destroyed before it.
    std::optional<ViewHarness> harness;
    QQuickItem* root = nullptr;
    void SetUp() override {
        BridgeFixture::SetUp();
        makeBridge();
        ViewHarness& h = harness.emplace();
        // The callbacks append to one list, so a test can check the order across actions,
        // dismissals and settings calls as well as their number.
        model->onAction = [this](WinterAction a) { calls.push_back(std::string(toString(a))); };
        model->onDismissCover = [this] { calls.push_back("dismiss"); };
        model->onSettings = [this](const std::string& s) { calls.push_back("settings " + s); };
        root = h.load("KestrovePopover { }", QSize(296, 292),
                      {{"model", QVariant::fromValue<QObject*>(bridge.get())}});
        // A fatal failure in SetUp makes the test body be skipped, so tests can use `root` without
        // checking it.
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        harness.reset(); // the view goes before the bridge it reads
        BridgeFixture::TearDown();
    }
    ViewHarness& view() { return *harness; }
    QQuickItem* visitorButton(int i) { return view().findAll("visitorButton").at(i); }
};

TEST_F(Popover, VisitorButtonsPerformOrShowTheirHelp) {
    ASSERT_EQ(view().findAll("visitorButton").size(), 4);
    view().click(visitorButton(0));
    view().click(visitorButton(3));
    EXPECT_EQ(calls, (std::vector<std::string>{"yeti", "snowman"}));
    // Settling off disables the plow button, so the next click must add no call.
    model->setSettle(false);
    view().click(visitorButton(2));
    EXPECT_EQ(calls.size(), 2u);
    // Help shows on the disabled button.
    view().hover(visitorButton(2));
    view().wait(800);
    // The hover state and the tooltip are read from the cell around the button, which still
    // notices the pointer while the button is disabled.
    QQuickItem* cell = view().findAll("visitorCell").at(2);
    EXPECT_TRUE(QQmlProperty::read(cell, "hovered").toBool());
    // An attached property such as ToolTip.text is looked up through the imports of the item's QML
    // context, so the context has to be passed along.
    EXPECT_EQ(QQmlProperty::read(cell, "ToolTip.text", qmlContext(cell)).toString(),
              "Turn on snow on windows in General first");
    EXPECT_TRUE(QQmlProperty::read(cell, "ToolTip.visible", qmlContext(cell)).toBool());
}

TEST_F(Popover, SoundAndRunButtonsToggleAndRefresh) {
    int refreshes = 0;
    model->onRefresh = [&] { ++refreshes; };
    struct Case {
        const char* button;
        std::function<bool()> value;
    } cases[] = {{"soundButton", [&] { return model->sound(); }},
                 {"runButton", [&] { return model->running(); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const bool before = c.value();
        // Counted from zero for each button, so refreshes left from the first case cannot satisfy
        // the second.
        refreshes = 0;
        view().click(view().find(c.button));
        scheduler.turn();
        EXPECT_NE(c.value(), before);
        EXPECT_GE(refreshes, 1);
        // The second click checks the way back and leaves the model as the case found it.
        view().click(view().find(c.button));
        EXPECT_EQ(c.value(), before);
    }
}

// The run button's help names what a click does next, also when the click came before the help showed.
TEST_F(Popover, TheRunButtonsHelpFollowsTheState) {
    QQuickItem* run = view().find("runButton");
    auto* tip = QQmlProperty::read(run, "ToolTip.toolTip", qmlContext(run)).value<QObject*>();
    ASSERT_NE(tip, nullptr);
    // The help (the engine's one tooltip) shows for the button after its delay, with `text`.
    auto shows = [&](const char* text) {
        // Polls while events run and returns as soon as the help matches, so the five seconds are
        // spent only on failure. The parent is compared too, since the one tooltip could be
        // showing for another item.
        return QTest::qWaitFor(
            [&] {
                return tip->property("visible").toBool() &&
                       tip->property("parent").value<QQuickItem*>() == run && tip->property("text") == text;
            },
            5000);
    };
    // Leaving first makes the next hover a fresh entry onto the button.
    view().hoverAt(QPointF(150, 280)); // from elsewhere
    view().hover(run);
    // Clicked before the delay has passed, so the help must open with the new text at once.
    view().click(run);
    EXPECT_TRUE(shows("Resume Kestrove")) << tip->property("text").toString().toStdString();
    view().click(run); // while it shows
    EXPECT_TRUE(shows("Pause Kestrove")) << tip->property("text").toString().toStdString();
    model->setRunning(false); // from elsewhere, the pointer resting on the button
    EXPECT_TRUE(shows("Resume Kestrove")) << tip->property("text").toString().toStdString();
}

TEST_F(Popover, SliderStoresUnroundedValues) {
    QQuickItem* slider = view().find("snowfallSlider");
    const QPointF left = slider->mapToScene(QPointF(8, slider->height() / 2));
    // The drag starts at the slider's centre and ends a little under a third of the way along, in
    // five steps.
    view().drag(view().sceneCentre(slider), left + QPointF(slider->width() * 0.3137, 0), 5);
    const double stored = model->amount();
    // Fails if the slider stored whole percents: 0.3137 rounded to hundredths would be 0.31. The
    // label, checked next, rounds for display only.
    EXPECT_NE(stored, std::round(stored * 100) / 100);
    EXPECT_EQ(view().find("percent")->property("text").toString(), vell::percentText(stored));
}

TEST_F(Popover, FooterAndStatus) {
    // While the cover is up, both the clear button and the status line dismiss it; once it is gone
    // the same button clears.
    model->setBusy(true);
    view().click(view().find("clearButton"));
    EXPECT_EQ(calls, (std::vector<std::string>{"dismiss"}));
    view().click(view().find("status")); // "Snowed in — click to clear"
    EXPECT_EQ(calls.back(), "dismiss");
    EXPECT_EQ(calls.size(), 2u);
    model->setBusy(false);
    view().click(view().find("clearButton"));
    EXPECT_EQ(calls.back(), "clear");
    view().click(view().find("settingsButton"));
    EXPECT_EQ(calls.back(), "settings Scenes");

    // Quit: the settings are written before onQuit; without it, only written.
    model->setAmount(0.3);
    // Forgets the write the new amount may have caused, so that what the store holds afterwards
    // comes from the quit click.
    forgetWrites();
    // Looks at the store at the moment of the call, which is how the order of writing and quitting
    // becomes visible.
    model->onQuit = [this] { calls.push_back(store.writes.empty() ? "quit unwritten" : "quit after write"); };
    view().click(view().find("quitButton"));
    EXPECT_EQ(calls.back(), "quit after write");
    model->onQuit = nullptr;
    // A value other than 0.3, so that there is again a change to write.
    model->setAmount(0.4);
    forgetWrites();
    view().click(view().find("quitButton"));
    EXPECT_FALSE(store.writes.empty());
}

} // namespace
} // namespace kestrove::testing
