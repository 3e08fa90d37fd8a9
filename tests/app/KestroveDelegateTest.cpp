/*
 * Drives the application delegate through launching, showing windows, remote commands and
 * quitting, with real QML windows on the offscreen platform. The fixture supplies a recording
 * store, a manual clock and scheduler, and a fake host that notes its calls. Each test launches a
 * delegate first, acts on it or its window, lets the event loop run where work is queued, and then
 * reads the model, the store, the window or the host's notes. Quitting takes two steps: the host
 * is asked to stop, and the end comes when the test runs the callback it was given.
 */
#include "app/KestroveDelegate.h"
#include "../support/ResidentCode.h"
#include "../support/SpinUntil.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "../settings/ModelFixture.h"
#include "AppOnce.h"
#include "ui/VellArtwork.h"

namespace kestrove::testing {
namespace {

// Stands in for the desktop side and does nothing but record, so a test can check how often and in
// what order the delegate called it.
class FakeHost : public DesktopHost {
public:
    int starts = 0;
    // Callbacks are kept, not run: a test plays the host's reply by calling one, and can look at
    // the state between the request and the reply.
    std::vector<std::function<void()>> stops;
    std::vector<bool> tones;
    int activations = 0;
    void start() override { ++starts; }
    void applicationBecameActive() override { ++activations; }
    void stop(std::function<void()> then) override { stops.push_back(std::move(then)); }
    void setDarkMenuText(bool dark) override { tones.push_back(dark); }
};

struct Delegate : ::testing::Test {
    RecordingStore store;
    ManualClock clock{localDate(2026, 12, 20, 10)};
    ManualScheduler scheduler{&clock};
    // Borrowed from the unique_ptr that the factory hands over. It stays null after a launch
    // without a host, and must not be used once the delegate is gone.
    FakeHost* host = nullptr;
    int ends = 0, leavings = 0;
    std::unique_ptr<KestroveDelegate> delegate;

    void SetUp() override { applicationOnce(); }
    // The delegate goes first, while the store, clock and scheduler that it was built on still
    // exist.
    void TearDown() override { delegate.reset(); }
    // Set this before launch(), which copies it into the launch options. A lambda that captures a
    // local by reference still sees later changes to that local.
    std::function<bool(const QWindow&)> onCurrentWorkspace;
    // Builds a delegate and finishes its launching before returning, so the host has been started
    // by then. With withHost false the factory stays empty, which is the case of a desktop without
    // a host.
    KestroveDelegate& launch(bool quiet, bool withHost = true) {
        SettingsModel::Services s;
        s.scheduler = &scheduler;
        s.clock = [this] { return clock.now(); };
        s.calendar = [] { return Calendar(testZone()); };
        KestroveDelegate::HostFactory factory;
        if (withHost)
            factory = [this](SettingsModel&) {
                auto h = std::make_unique<FakeHost>();
                host = h.get();
                return h;
            };
        // On a second launch in one test the new delegate is constructed before the assignment
        // destroys the old one. The store and the counters carry over between the two.
        delegate = std::make_unique<KestroveDelegate>(
            store, s, factory, [this] { ++ends; }, [this] { ++leavings; });
        KestroveDelegate::Launch l;
        l.quiet = quiet;
        l.trayAvailable = false; // no tray on the offscreen platform
        l.onCurrentWorkspace = onCurrentWorkspace;
        delegate->applicationDidFinishLaunching(l);
        return *delegate;
    }
    static void spin(int ms) { testing::spinFor(ms); }
    // The window's QML items of a name, in drawing order.
    static QList<QQuickItem*> items(QQuickWindow* window, const QString& name) {
        QList<QQuickItem*> out;
        // An item is added before its children are visited, so matches come out parent first. A
        // null window gives an empty list.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == name) out.push_back(item);
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        if (window) walk(window->contentItem());
        return out;
    }
    static void click(QQuickWindow* window, QQuickItem* item) {
        // The item's centre in scene coordinates, rounded to whole pixels, since the mouse events
        // are addressed to the window and not to the item.
        const QPoint p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseMove(window, p);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, p);
        spin(20);
    }
};

TEST_F(Delegate, NormalLaunchOpensSettingsShortlyAfterTheHostStarts) {
    // The second round launches over the first one's delegate, and checks that a quiet launch
    // still has no window after the same wait.
    for (bool quiet : {false, true}) {
        KestroveDelegate& d = launch(quiet);
        EXPECT_EQ(host->starts, 1);
        EXPECT_TRUE(d.didStart());
        EXPECT_EQ(d.settingsWindow(), nullptr);
        // Opening is delayed in real time, which the manual clock does not move, so the test has
        // to wait it out.
        spin(250);
        if (quiet) {
            EXPECT_EQ(d.settingsWindow(), nullptr);
            continue;
        }
        ASSERT_NE(d.settingsWindow(), nullptr);
        EXPECT_TRUE(d.settingsWindow()->isVisible());
        EXPECT_EQ(d.settingsWindow()->title(), "Kestrove");
        EXPECT_GE(d.settingsWindow()->width(), KestroveDelegate::minWidth);
        EXPECT_EQ(d.model()->selectedSection(), "Scenes");
        EXPECT_EQ(d.model()->protectedFrames.size(), 1u);
        EXPECT_EQ(host->tones, std::vector<bool>{false}) << "no portal: light panel text, told once";
    }
}

TEST_F(Delegate, ClosingTheSettingsWindowUnprotectsAndForgetsItAndItsFrameIsRemembered) {
    KestroveDelegate& d = launch(true);
    EXPECT_FALSE(d.quickLoaded()) << "no QML engine before a window opens";
    // The baseline has to be read before settings() loads the QML engine.
    const long launched = residentOf("libQt6Qml").code;
    const Resident launchedQuick = residentOf("libQt6Quick");
    d.settings();
    QQuickWindow* w = d.settingsWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(d.quickLoaded());
    EXPECT_GT(VellArtwork::heldPictures(), 0) << "the window shows the scenes' pictures";
    w->setGeometry(40, 30, 900, 700);
    spin(20);
    const long shown = residentOf("libQt6Qml").code;
    const Resident shownQuick = residentOf("libQt6Quick");
    ASSERT_EQ(d.model()->protectedFrames.size(), 1u);
    // Protection ends within close() itself, while the window and its engine are gone only after
    // the event loop has run. Hence the check before the spin and the others after it.
    w->close();
    EXPECT_TRUE(d.model()->protectedFrames.empty());
    spin(20);
    EXPECT_EQ(d.settingsWindow(), nullptr);
    EXPECT_FALSE(d.quickLoaded()) << "the QML engine goes with the last window";
    EXPECT_EQ(VellArtwork::heldPictures(), 0) << "and so do the pictures it decoded";
    // A negative reading skips the memory checks. Otherwise less than a quarter may stay resident:
    // with 4000 KiB while shown, below 1000 KiB after closing.
    if (shown >= 0) { // QML's code, read to launch and to show the window, goes each time
        EXPECT_LT(launched, shown / 4) << "resident KiB of QML's code after launching, and with the window";
        EXPECT_LT(residentOf("libQt6Qml").code, shown / 4) << "with the window " << shown << " KiB";
        // Qt Quick's read-only data goes too, but for the pages the loader relocated.
        auto read = [](const Resident& r) { return r.readOnly - r.relocated; };
        EXPECT_LT(read(launchedQuick), read(shownQuick) / 4)
            << "resident KiB of Qt Quick's tables after launching, and with the window";
        EXPECT_LT(read(residentOf("libQt6Quick")), read(shownQuick) / 4)
            << "with the window " << read(shownQuick) << " KiB";
        // Relocated pages were written to by the loader, so they cannot be dropped and read again
        // from the file; their amount has to stay the same.
        EXPECT_EQ(residentOf("libQt6Quick").relocated, shownQuick.relocated);
    }
    // Stored as x, y, width and height, separated by spaces. The next opening reads it back.
    EXPECT_EQ(store.string(KestroveDelegate::frameKey), "40 30 900 700");
    d.settings();
    EXPECT_EQ(d.settingsWindow()->geometry(), QRect(40, 30, 900, 700));
    EXPECT_TRUE(d.quickLoaded());
}

// Ctrl+, (the quick menu's key for Settings…) brings the settings to their Scenes section.
TEST_F(Delegate, ControlCommaInTheSettingsWindowShowsScenes) {
    KestroveDelegate& d = launch(true);
    // Starts from another section, so that finding Scenes afterwards proves the key did it.
    d.model()->setSelectedSection("General");
    d.settings();
    QQuickWindow* w = d.settingsWindow();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_Comma, Qt::ControlModifier);
    spin(20);
    EXPECT_EQ(d.model()->selectedSection(), "Scenes");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(items(w, "headerTitle").value(0)->property("text").toString(), "Scenes");
}

TEST_F(Delegate, TheSettingsWindowShowsTheErrorBannerAsPlainText) {
    KestroveDelegate& d = launch(true);
    d.settings();
    EXPECT_TRUE(items(d.settingsWindow(), "bannerText").isEmpty());
    d.model()->setErrorBanner(std::string("<b>No compositor</b>"));
    spin(20);
    const QList<QQuickItem*> banners = items(d.settingsWindow(), "bannerText");
    ASSERT_EQ(banners.size(), 1);
    QQuickItem* banner = banners[0];
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->property("text").toString(), "<b>No compositor</b>");
    // With plain text the tags appear as typed characters. A rich text format would swallow them
    // and show bold text instead.
    EXPECT_EQ(banner->property("textFormat").toInt(), int(Qt::PlainText));
    d.model()->setErrorBanner(std::nullopt);
    spin(20);
    EXPECT_TRUE(items(d.settingsWindow(), "bannerText").isEmpty());
}

TEST_F(Delegate, QuickMenuFollowsThePauseAndWithoutTrayThePopoverIsTheSettings) {
    KestroveDelegate& d = launch(true);
    auto texts = [&] {
        // Refilled before each reading, because the first entry's text depends on whether the
        // model is running.
        d.fillQuickMenu();
        std::vector<std::string> out;
        for (QAction* a : d.quickMenu()->actions())
            out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        return out;
    };
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"Pause Kestrove", "Clear snow", "-", "Settings…", "Quit Kestrove"}));
    EXPECT_EQ(d.lastSymbol(), "snowflake");
    d.pause();
    EXPECT_FALSE(d.model()->running());
    EXPECT_EQ(texts().front(), "Resume Kestrove");
    d.refreshIcon();
    EXPECT_EQ(d.lastSymbol(), "pause.circle");

    d.toggle(false, QPoint(10, 10));
    EXPECT_FALSE(d.popoverShown());
    ASSERT_NE(d.settingsWindow(), nullptr);
    EXPECT_TRUE(d.settingsWindow()->isVisible());
}

TEST_F(Delegate, OneQuitStopsTheHostOnceAndEndsOnItsReply) {
    KestroveDelegate& d = launch(true);
    d.settings();
    d.terminate();
    // A repeated quit while the first is pending must not ask the host again, so one callback and
    // one leaving are expected.
    d.terminate();
    EXPECT_TRUE(d.leaving());
    EXPECT_EQ(leavings, 1);
    ASSERT_EQ(host->stops.size(), 1u);
    EXPECT_FALSE(d.settingsWindow()->isVisible());
    spin(20);
    // The event loop has run, yet nothing ends until the host's callback is called below.
    EXPECT_EQ(ends, 0);
    host->stops[0]();
    spin(20);
    EXPECT_EQ(ends, 1);
    d.settings(); // nothing opens while leaving
    EXPECT_FALSE(d.settingsWindow()->isVisible());
}

TEST_F(Delegate, WithoutAHostQuitEndsAtOnce) {
    // With no host there is no reply to wait for: the end comes inside terminate(), and the
    // leaving callback is not used.
    KestroveDelegate& d = launch(true, false);
    d.terminate();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(leavings, 0);
}

TEST_F(Delegate, RemoteCommandsActOnTheWindowsAndTheModel) {
    KestroveDelegate& d = launch(true);
    d.handleRemote("show");
    ASSERT_NE(d.settingsWindow(), nullptr);
    EXPECT_TRUE(d.settingsWindow()->isVisible());
    d.handleRemote("hide");
    // Hiding keeps the window object, unlike closing, but takes away its protected frame just the
    // same.
    EXPECT_NE(d.settingsWindow(), nullptr);
    EXPECT_FALSE(d.settingsWindow()->isVisible());
    EXPECT_TRUE(d.model()->protectedFrames.empty());
    d.handleRemote("pause");
    EXPECT_FALSE(store.boolean("running"));
}

TEST_F(Delegate, ProtectedFramesAreInScreenCoordinatesSoAWindowAtTheTopGuardsTheTop) {
    KestroveDelegate& d = launch(true);
    d.settings();
    QQuickWindow* w = d.settingsWindow();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    w->setGeometry(screen.x() + 30, screen.y(), 790, 585); // against the top edge
    spin(20);
    const QRect f = w->frameGeometry();
    ASSERT_EQ(d.model()->protectedFrames.size(), 1u);
    const CGRect frame = d.model()->protectedFrames[0];
    // Qt counts y downwards from the top, the model upwards from the bottom, so the new y is the
    // distance from the screen's lower edge to the window's. QRect::bottom() is the last row
    // inside, hence each + 1.
    EXPECT_EQ(frame,
              CGRect(f.x() - screen.x(), screen.bottom() + 1 - (f.bottom() + 1), f.width(), f.height()));
    // What the overlay of that display keeps clear: the top, not the bottom.
    const CGRect display(0, 0, screen.width(), screen.height());
    const std::vector<CGRect> areas = d.model()->protectedAreas(display, 0);
    ASSERT_EQ(areas.size(), 2u);
    // The window touches the top edge, so the area must reach the full height. A frame left
    // unflipped would guard the bottom instead.
    EXPECT_EQ(areas[1].maxY(), screen.height() - (f.y() - screen.y()));
    EXPECT_GT(areas[1].minY(), 0) << "the bottom of the display stays open";
    // Here the lower edges are 1080 + 1080 = 2160 and 1080 + 300 = 1380, which gives y = 780.
    EXPECT_EQ(KestroveDelegate::screenFrame(QRect(100, 1080, 400, 300), QRect(0, 1080, 1920, 1080)),
              CGRect(100, 780, 400, 300))
        << "a primary display below the virtual desktop's origin";
}

TEST_F(Delegate, OnlyWindowsOnTheCurrentWorkspaceAreProtected) {
    bool here = false;
    onCurrentWorkspace = [&](const QWindow&) { return here; };
    KestroveDelegate& d = launch(true);
    d.settings();
    spin(20);
    EXPECT_TRUE(d.model()->protectedFrames.empty()) << "on another workspace, or minimised";
    here = true;
    // Changing the answer alone tells the delegate nothing; this call makes it ask again for its
    // windows.
    d.workspaceChanged();
    EXPECT_EQ(d.model()->protectedFrames.size(), 1u);
    here = false;
    d.workspaceChanged();
    EXPECT_TRUE(d.model()->protectedFrames.empty());
}

TEST_F(Delegate, BecomingActiveOrShowingTheSettingsTellsTheHost) {
    launch(true);
    EXPECT_EQ(host->activations, 0);
    // The signal is emitted by hand, so the test does not depend on the platform giving the window
    // focus.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(host->activations, 0);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(host->activations, 1);
    delegate->settings();
    EXPECT_EQ(host->activations, 2);
    delegate->terminate();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(host->activations, 2) << "not while leaving";
}

TEST_F(Delegate, EveryCurrentErrorShowsAndIsDismissedOnItsOwn) {
    KestroveDelegate& d = launch(true);
    d.settings();
    d.model()->raiseError("first failure");
    d.model()->raiseError("second failure");
    spin(20);
    auto shown = [&] {
        std::vector<std::string> out;
        for (QQuickItem* l : items(d.settingsWindow(), "bannerText"))
            if (l->isVisible()) out.push_back(l->property("text").toString().toStdString());
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"first failure", "second failure"}));
    QList<QQuickItem*> dismiss = items(d.settingsWindow(), "dismiss");
    // Stops the test before dismiss[0] is read from a list that is too short.
    ASSERT_GE(dismiss.size(), 2);
    // Items come in drawing order, so the first button belongs to the first failure, and the
    // second error must remain.
    click(d.settingsWindow(), dismiss[0]);
    EXPECT_EQ(d.model()->errors(), std::vector<std::string>{"second failure"});
    spin(20);
    EXPECT_EQ(shown(), std::vector<std::string>{"second failure"});
}

} // namespace
} // namespace kestrove::testing
