// The popover's window on the offscreen platform, which grants no grabs.
#include "app/PopoverWindow.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <functional>

#include "../settings/ModelFixture.h"
#include "../support/SpinUntil.h"
#include "AppOnce.h"
#include "ui/SettingsBridge.h"
#include "ui/VellEngine.h"

namespace kestrove::testing {
namespace {

// A live popover for each test. Each object is built on the ones before it: the bridge on the
// model that make() sets up, the window on the engine and the bridge. The counters tell a test how
// often the window reported being shown or hidden.
struct Popover : ModelFixture {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<SettingsBridge> bridge;
    std::unique_ptr<PopoverWindow> window;
    int shown = 0, hidden = 0;

    void SetUp() override {
        applicationOnce();
        make();
        bridge = std::make_unique<SettingsBridge>(*model);
        engine = std::make_unique<QQmlEngine>();
        prepareVellEngine(*engine);
        window = std::make_unique<PopoverWindow>(*engine, *bridge);
        // The callbacks go in before showAt(), so the first showing is counted and a test body
        // starts with shown at 1 and hidden at 0.
        window->onShown = [this] { ++shown; };
        window->onHidden = [this] { ++hidden; };
        window->showAt(QPoint(300, 200));
        // A fatal failure here makes GoogleTest skip the test body, so the tests can take an
        // exposed window for granted.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // The window goes first because it was built on references to the engine and the bridge,
        // and the bridge goes before the model it refers to.
        window.reset();
        engine.reset();
        bridge.reset();
        model.reset();
    }
};

TEST_F(Popover, IsItsFixedSizeWhereAskedWithTheQuickPanel) {
    EXPECT_EQ(window->size(), QSize(296, 292));
    EXPECT_EQ(window->position(), QPoint(300, 200));
    EXPECT_TRUE(window->flags() & Qt::X11BypassWindowManagerHint) << "override-redirect";
    ASSERT_NE(window->rootObject(), nullptr);
    EXPECT_EQ(window->rootObject()->size(), QSizeF(296, 292));
    EXPECT_EQ(shown, 1);
}

// Screen readers find the popover among the program's windows, with its controls.
TEST_F(Popover, IsInTheAccessibilityTreeWithItsControls) {
    QAccessible::setActive(true);
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(app, nullptr);
    QAccessibleInterface* popover = nullptr;
    // The window is found by its object, not by its name, so the name can be checked on its own
    // below.
    for (int i = 0; i < app->childCount(); ++i)
        if (app->child(i) && app->child(i)->object() == window.get()) popover = app->child(i);
    ASSERT_NE(popover, nullptr) << "not among the application's " << app->childCount() << " windows";
    EXPECT_EQ(popover->text(QAccessible::Name), "Kestrove");
    // Searches depth first for the button at whatever level it sits. It is a std::function because
    // the lambda has to call itself by name.
    std::function<bool(QAccessibleInterface*)> has = [&](QAccessibleInterface* a) {
        if (a->role() == QAccessible::Button && a->text(QAccessible::Name) == "Pause Kestrove") return true;
        for (int i = 0; i < a->childCount(); ++i)
            if (a->child(i) && has(a->child(i))) return true;
        return false;
    };
    EXPECT_TRUE(has(popover));
    QAccessible::setActive(false);
}

// The tray menu's keys: Ctrl+, for Settings…, Ctrl+Q for Quit Kestrove.
TEST_F(Popover, TheTrayMenusKeys) {
    int settings = 0, quits = 0;
    window->onSettingsKey = [&] { ++settings; };
    window->onQuitKey = [&] { ++quits; };
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(Popover, APressOutsideOrEscapeHidesItAndAPressInsideDoesNot) {
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 5));
    EXPECT_TRUE(window->isVisible());
    // Positions are relative to the window: x = -40 is left of its edge, at 260, 300 on the
    // screen. Only the press is sent, so hiding must not wait for a release.
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(-40, 100));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(hidden, 1);

    // Showing the same window again must work after a hide, and the second hide brings the count
    // from 1 to 2.
    window->showAt(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(hidden, 2);
}

TEST_F(Popover, WithoutAGrabAFocusLossHidesIt) {
    // While grabbing() holds, a focus loss need not hide the window at once, so the attempt has to
    // be over before the focus moves.
    ASSERT_TRUE(spinUntil([&] { return !window->grabbing(); }, 10000)) << "it still tries for the grabs";
    EXPECT_FALSE(window->grabbed());
    window->requestActivate();
    // The window must hold the focus first, or there would be none to lose when the other window
    // takes it.
    EXPECT_TRUE(spinUntil([&] { return window->isActive(); }, 10000));
    QWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    EXPECT_TRUE(spinUntil([&] { return !window->isVisible(); }, 10000));
}

TEST_F(Popover, AFocusLossWhileItTriesForTheGrabsHidesItOnceTheyEnd) {
    window->requestActivate();
    ASSERT_TRUE(spinUntil([&] { return window->isActive(); }, 10000));
    // Read before the focus moves, and used only in the failure message: the attempt may already
    // be over by now, and the window must hide in either case.
    const bool trying = window->grabbing();
    QWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    EXPECT_TRUE(spinUntil([&] { return !window->isVisible(); }, 10000))
        << "focus went elsewhere " << (trying ? "while it tried for the grabs" : "after it tried");
}

} // namespace
} // namespace kestrove::testing
