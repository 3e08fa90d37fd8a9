// Buttons, pills, rows and the bound controls, in the offscreen harness.
#include <gtest/gtest.h>

#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "ViewHarness.h"
#include "ui/VellEnv.h"
#include "ui/VellStyle.h"

namespace kestrove::testing {
namespace {

// Loads small pieces of QML into a ViewHarness, drives the controls with mouse and keyboard, and
// checks their properties, their child items and what they write. Properties are read by name
// through prop(), so a misspelt name yields an invalid QVariant and with it zero, false or an
// empty string. Reduce motion is shared by the whole process, and Kit switches it back off after
// each test. The last two tests put the controls over a real model and its bridge, and follow
// values between control and model.
QVariant prop(QObject* o, const char* name) {
    return QQmlProperty::read(o, name);
}

// A target that refuses every write (as the model refuses the last display's switch).
class Refusing : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY onChanged)

public:
    bool on() const { return false; }
    // Counts the write and emits nothing: the control gets no signal that its value was turned
    // down and has to read the property again by itself.
    void setOn(bool) { ++writes; }
    int writes = 0;
signals:
    void onChanged();
};

struct Kit : ::testing::Test {
    void SetUp() override { ensureGuiApp(); }
    // The loops over reduce motion end with it on, and the next test would inherit that.
    void TearDown() override { VellEnv::setReduceMotion(false); }
};

TEST_F(Kit, ButtonStyleByKindAndState) {
    const QColor accent = vell::accent, clear = Qt::transparent;
    auto a21 = vell::withOpacity(vell::accent, 0.21);
    // Selection swaps the fill for the accent at 0.21 and the border for the highlight, except
    // that Primary keeps its full accent. Disabling sets the opacity to 0.64, and the glow belongs
    // to enabled Primary buttons alone. The border colour of the unselected Quiet case is a
    // filler, as it isn't compared without a border.
    struct Case {
        const char* kind;
        bool selected, enabled;
        QColor fill;
        bool glow, border;
        QColor borderColor;
        double opacity;
    } cases[] = {
        {"Primary", false, true, accent, true, true, vell::edge, 1},
        {"Primary", true, true, accent, true, true, vell::withOpacity(vell::highlight, 0.72), 1},
        {"Primary", false, false, vell::grey(0.24), false, true, vell::edge, 0.64},
        {"Secondary", false, true, vell::grey(0.16), false, true, vell::edge, 1},
        {"Secondary", true, true, a21, false, true, vell::withOpacity(vell::highlight, 0.72), 1},
        {"Secondary", false, false, vell::grey(0.16), false, true, vell::edge, 0.64},
        {"Quiet", false, true, clear, false, false, vell::edge, 1},
        {"Quiet", true, true, a21, false, true, vell::withOpacity(vell::highlight, 0.72), 1},
        {"Tile", false, true, vell::grey(0.10), false, true, vell::edge, 1},
        {"Tile", true, false, a21, false, true, vell::withOpacity(vell::highlight, 0.72), 0.64},
    };
    for (bool reduce : {false, true}) {
        VellEnv::setReduceMotion(reduce);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.kind << " selected " << c.selected << " enabled "
                                              << c.enabled << " reduce " << reduce);
            // A new view per case, so no pointer position or pressed state carries over.
            ViewHarness h;
            QQuickItem* b =
                h.load(QString("VellButton { kind: VellButton.%1; selected: %2; enabled: %3; radius: 12 }")
                           .arg(c.kind)
                           .arg(c.selected ? "true" : "false")
                           .arg(c.enabled ? "true" : "false"),
                       QSize(120, 40));
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(prop(b, "fillColor").value<QColor>(), c.fill);
            EXPECT_EQ(prop(b, "glowShown").toBool(), c.glow);
            EXPECT_EQ(h.find("buttonGlow")->isVisible(), c.glow);
            EXPECT_EQ(prop(b, "borderShown").toBool(), c.border);
            if (c.border) {
                EXPECT_EQ(prop(b, "borderColor").value<QColor>(), c.borderColor);
            }
            EXPECT_DOUBLE_EQ(b->opacity(), c.opacity);
            if (!c.enabled) continue;
            // Pressed: the white tint at 0.15 and the slight shrink, none with reduce motion.
            QTest::mousePress(&h.view(), Qt::LeftButton, {}, QPoint(60, 20));
            h.wait(10);
            // Compared exactly after only 10 ms, so the shrink has to be immediate; an eased one
            // would still be on its way from 1 to 0.98.
            EXPECT_DOUBLE_EQ(b->scale(), reduce ? 1.0 : 0.98);
            // QColor keeps 16-bit channels, so 0.15 comes back slightly off.
            EXPECT_NEAR(h.find("buttonTint")->property("color").value<QColor>().alphaF(), 0.15, 1e-3);
            QTest::mouseRelease(&h.view(), Qt::LeftButton, {}, QPoint(60, 20));
            h.wait(10);
            EXPECT_DOUBLE_EQ(b->scale(), 1.0);
        }
    }
}

TEST_F(Kit, HitAreaIsTheShapeAndDisabledButtonsIgnoreClicks) {
    ViewHarness h;
    QQuickItem* b =
        h.load("VellButton { property int clicks: 0; radius: 20; onClicked: clicks++ }", QSize(100, 40));
    ASSERT_NE(b, nullptr);
    // The corner's circle is centred at (20, 20) with radius 20; the point is 18.5 × √2 ≈ 26.2
    // away from that centre.
    h.clickAt(QPointF(1.5, 1.5)); // inside the box, outside the rounded corner
    EXPECT_EQ(prop(b, "clicks").toInt(), 0);
    h.clickAt(QPointF(50, 20));
    EXPECT_EQ(prop(b, "clicks").toInt(), 1);
    b->setEnabled(false);
    h.clickAt(QPointF(50, 20));
    EXPECT_EQ(prop(b, "clicks").toInt(), 1);
}

TEST_F(Kit, HoverTintEasesInOrJumpsUnderReduceMotion) {
    for (bool reduce : {false, true}) {
        VellEnv::setReduceMotion(reduce);
        ViewHarness h;
        QQuickItem* b = h.load("VellButton { radius: 8 }", QSize(100, 40));
        ASSERT_NE(b, nullptr);
        h.hoverAt(QPointF(50, 20));
        // Read straight after the pointer arrives, while the ease is still running: above 0 but
        // short of 0.07. With reduce motion the full value must be there at once.
        const double soon = prop(b, "hoverTint").toDouble();
        if (reduce) {
            EXPECT_DOUBLE_EQ(soon, 0.07);
        } else {
            EXPECT_GT(soon, 0);
            EXPECT_LT(soon, 0.07);
        }
        // The ease has to be over within this wait, since the end value is compared exactly.
        h.wait(200);
        EXPECT_DOUBLE_EQ(prop(b, "hoverTint").toDouble(), 0.07);
    }
}

TEST_F(Kit, PillMetricsByHeight) {
    // The switch to the compact look lies between 31 and 32. Above it the title still grows with
    // the height, from 13 at 32 to 15 at 40, while symbol and margin stay the same.
    struct Case {
        double height;
        bool compact;
        double radius, title, symbol, margin;
    } cases[] = {{28, true, 8, 12, 11, 12},
                 {30, true, 8, 12, 11, 12},
                 {31, true, 8, 12, 11, 12},
                 {32, false, 64, 13, 13, 15},
                 {40, false, 64, 15, 13, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        ViewHarness h;
        QQuickItem* row =
            h.load(QString("RowLayout { VellPill { objectName: 'pill'; title: 'Clear snow'; symbol: "
                           "'eraser'; pillHeight: %1 } }")
                       .arg(c.height),
                   QSize(300, 60));
        ASSERT_NE(row, nullptr);
        QQuickItem* pill = h.find("pill");
        EXPECT_DOUBLE_EQ(pill->height(), c.height);
        EXPECT_EQ(prop(pill, "compact").toBool(), c.compact);
        EXPECT_DOUBLE_EQ(prop(pill, "radius").toDouble(), c.radius);
        EXPECT_DOUBLE_EQ(prop(pill, "titleSize").toDouble(), c.title);
        EXPECT_DOUBLE_EQ(h.find("pillSymbol")->width(), c.symbol);
        EXPECT_DOUBLE_EQ(prop(pill, "leftPadding").toDouble(), c.margin);
    }
}

TEST_F(Kit, LongTitlesShrinkThenElide) {
    ViewHarness h;
    QQuickItem* root =
        h.load("Item { VellText { objectName: 'a'; width: 100; text: 'Snowfall amount'; minimumScale: 0.8 }"
               "       VellText { objectName: 'b'; width: 100; minimumScale: 0.8;"
               "                  text: 'A title far too long for the room it is given' } }",
               QSize(200, 60));
    ASSERT_NE(root, nullptr);
    QQuickItem* fits = h.find("a");
    QQuickItem* longer = h.find("b");
    const double natural = prop(fits, "naturalWidth").toDouble();
    ASSERT_GT(natural, 100);
    // 100 / 0.8 = 125: a title below that width fits by shrinking alone, for example 110 wide at
    // about 0.91. The font in use decides the natural width, so a wider result skips these checks.
    if (natural < 125) {
        EXPECT_NEAR(prop(fits, "fitScale").toDouble(), 100 / natural, 0.03);
        EXPECT_LE(fits->findChild<QQuickItem*>("shownText")->property("contentWidth").toDouble(), 100);
    }
    EXPECT_DOUBLE_EQ(prop(longer, "fitScale").toDouble(), 0.8);
    EXPECT_TRUE(prop(longer, "truncated").toBool());
    EXPECT_EQ(prop(longer, "lineCount").toInt(), 1);
}

TEST_F(Kit, RowDetailShowsThreeLinesAtMost) {
    ViewHarness h;
    // The doubled backslashes leave the escapes to QML, whose string then holds five lines, two
    // more than the row shows.
    QQuickItem* root =
        h.load("Column { width: 400; VellRow { objectName: 'plain'; width: 400; text: 'Sound'; symbol: "
               "'speaker.wave.2' }"
               " VellRow { objectName: 'detailed'; width: 400; text: 'Music'; symbol: 'waveform';"
               "   detail: 'one\\ntwo\\nthree\\nfour\\nfive' } }",
               QSize(400, 300));
    ASSERT_NE(root, nullptr);
    EXPECT_DOUBLE_EQ(h.find("plain")->height(), 48);
    QQuickItem* detail = h.findAll("rowDetail").last();
    EXPECT_EQ(prop(detail, "lineCount").toInt(), 3);
    EXPECT_TRUE(prop(detail, "truncated").toBool());
    EXPECT_GE(h.find("detailed")->height(), 62);
}

TEST_F(Kit, AShadowWaitsForAHiddenWindowInsteadOfGrabbingIt) {
    // The settings window opened and closed at once, again and again (as remote commands do).
    ViewHarness h;
    ASSERT_NE(h.load(R"(Item {
        VellShadow { anchors.fill: mark; anchors.margins: -reach; source: mark; radius: 6 }
        VellSymbol { id: mark; objectName: "mark"; x: 20; y: 20; width: 28; height: 28; name: "snowflake" }
    })",
                     QSize(80, 80)),
              nullptr);
    for (int i = 0; i < 8; ++i) {
        h.view().hide();
        // Widths alternate between 28 and 29, so from the second pass on each one is a real
        // change.
        h.find("mark")->setWidth(28 + i % 2); // a change that asks for a new shadow while hidden
        ViewHarness::wait(120);
        h.view().show();
        ViewHarness::wait(10);
    }
    h.view().hide();
    ViewHarness::wait(1200); // longer than every retry
    // Qt warns with this name when an item is grabbed in a window that isn't shown, and the
    // harness collects the warnings.
    EXPECT_TRUE(h.warnings.filter("grabToImage").isEmpty()) << h.warnings.join("\n").toStdString();
}

TEST_F(Kit, RefusedWriteShowsTheModelsValueAgain) {
    ViewHarness h;
    Refusing target;
    QQuickItem* root = h.load("VellToggle { title: 'Launch at login'; symbol: 'power'; key: 'on' }",
                              QSize(400, 60), {{"target", QVariant::fromValue<QObject*>(&target)}});
    ASSERT_NE(root, nullptr);
    QQuickItem* toggle = h.find("toggleSwitch");
    // The switch flips its own checked value when pressed, so after a refusal it has to be set
    // back to what the target says.
    h.click(toggle);
    EXPECT_EQ(target.writes, 1);
    EXPECT_FALSE(prop(toggle, "checked").toBool());
    h.click(toggle);
    EXPECT_EQ(target.writes, 2); // the binding came back, so the next click writes again
    EXPECT_FALSE(prop(toggle, "checked").toBool());
}

// Focus from the keyboard shows the ring and Space, Return and keypad Enter press; a click shows no ring.
TEST_F(Kit, KeyboardFocusRingsAndPresses) {
    ViewHarness h;
    QQuickItem* root =
        h.load("Row { x: 10; y: 10; spacing: 20\n"
               "  VellButton { objectName: 'a'; property int clicks: 0; implicitWidth: 80;"
               "    implicitHeight: 30; radius: 8; onClicked: clicks++ }\n"
               "  VellSegmented { objectName: 'rate'; labels: ['Eco', '30 fps']; currentIndex: 0;"
               "    property int chosen: -1; onActivated: index => chosen = index }\n"
               "  VellSwitch { objectName: 's' } }",
               QSize(400, 60));
    ASSERT_NE(root, nullptr);
    h.view().requestActivate();
    // Items get active focus only in an active window, so the keys below would go nowhere without
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.view()));
    QQuickItem* a = h.find("a");
    QQuickItem* ring = a->findChild<QQuickItem*>("focusRing");
    ASSERT_NE(ring, nullptr);
    const QImage before = h.grab();
    QTest::keyClick(&h.view(), Qt::Key_Tab);
    h.wait(20);
    ASSERT_TRUE(a->hasActiveFocus());
    EXPECT_TRUE(ring->isVisible());
    EXPECT_NE(h.grab(), before) << "focus draws something";
    QTest::keyClick(&h.view(), Qt::Key_Return);
    QTest::keyClick(&h.view(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(&h.view(), Qt::Key_Space);
    EXPECT_EQ(prop(a, "clicks").toInt(), 3);

    // The segment 30 fps, then the switch.
    QTest::keyClick(&h.view(), Qt::Key_Tab);
    // Each segment is a tab stop of its own, so the first Tab lands on Eco and the second on 30
    // fps.
    QTest::keyClick(&h.view(), Qt::Key_Tab);
    EXPECT_FALSE(ring->isVisible());
    QTest::keyClick(&h.view(), Qt::Key_Return);
    // The chosen property starts at -1, so 1 shows that the segment was activated and not just
    // focused.
    EXPECT_EQ(prop(h.find("rate"), "chosen").toInt(), 1);
    QTest::keyClick(&h.view(), Qt::Key_Tab);
    QQuickItem* toggle = h.find("s");
    ASSERT_TRUE(toggle->hasActiveFocus());
    QTest::keyClick(&h.view(), Qt::Key_Return);
    EXPECT_TRUE(prop(toggle, "checked").toBool());

    // A click focuses without the ring.
    h.click(a);
    EXPECT_EQ(prop(a, "clicks").toInt(), 4);
    EXPECT_FALSE(ring->isVisible());
}

// Controls over the fixture's real model. Each test calls makeBridge() itself, which leaves room
// to set preview first.
struct BoundKit : BridgeFixture {};

TEST_F(BoundKit, SliderWritesHundredthsAndShowsPercent) {
    SettingsBridge& bridge = makeBridge();
    ViewHarness h2;
    QQuickItem* r2 = h2.load(
        "Column { required property QtObject bridge; width: 500\n"
        "  VellSlider { width: 500; title: 'Snowfall'; symbol: 'snowflake'; key: 'amount'; target: "
        "parent.bridge }\n"
        "  VellSlider { width: 500; title: 'Size'; symbol: 'pawprint'; key: 'toyScale'; from: 0.7; to: 1.5;"
        "               target: parent.bridge } }",
        QSize(500, 120), {{"bridge", QVariant::fromValue<QObject*>(&bridge)}});
    ASSERT_NE(r2, nullptr);
    QList<QQuickItem*> sliders = h2.findAll("rowSlider");
    QList<QQuickItem*> values = h2.findAll("rowValue");
    ASSERT_EQ(sliders.size(), 2);
    sliders[0]->setProperty("value", 0.125);
    // Setting the value in code isn't a user's move, so the signal is sent by hand to make the
    // slider write. 0.125 is 12.5 hundredths, stored rounded up as 0.13.
    QMetaObject::invokeMethod(sliders[0], "moved");
    EXPECT_DOUBLE_EQ(model->amount(), 0.13);
    EXPECT_EQ(values[0]->property("text").toString(), "13%");
    // Now the other way, from the model to the text. The percentage is the value itself and not
    // the place in the range, where 0.7 would be 0%.
    model->setToyScale(0.7);
    EXPECT_EQ(values[1]->property("text").toString(), "70%");
    EXPECT_EQ(vell::percentText(std::nan("")), "–");
    EXPECT_EQ(vell::percentText(HUGE_VAL), "–");
    // 1e300 times 100 has 303 digits, and the percent sign makes 304 characters.
    EXPECT_EQ(vell::percentText(1e300).size(), 304); // formatted, never cast to an integer
    EXPECT_EQ(vell::percentText(0.48), "48%");
}

TEST_F(BoundKit, RunAndResetButtonsOnAPreviewModel) {
    preview = true;
    SettingsBridge& bridge = makeBridge();
    // Moved away from 0.48, the value a reset restores, so the reset below has something to undo.
    model->setAmount(0.9);
    ViewHarness h;
    QQuickItem* root = h.load("Row { required property QtObject bridge\n"
                              "  VellRunButton { objectName: 'run'; model: parent.bridge }\n"
                              "  VellResetButton { objectName: 'reset'; model: parent.bridge } }",
                              QSize(400, 60), {{"bridge", QVariant::fromValue<QObject*>(&bridge)}});
    ASSERT_NE(root, nullptr);
    QQuickItem* run = h.find("run");
    EXPECT_EQ(prop(run, "title").toString(), "Pause");
    h.click(run);
    // A binding or handler that fails in QML leaves only a warning, so the list is checked as
    // well.
    EXPECT_TRUE(h.warnings.isEmpty()) << h.warnings.join("\n").toStdString();
    EXPECT_FALSE(model->running());
    EXPECT_EQ(prop(run, "title").toString(), "Resume");
    EXPECT_EQ(prop(run, "symbol").toString(), "play.fill");
    EXPECT_TRUE(prop(run, "primary").toBool());
    // Reset brings back the amount and also ends the pause from the click above.
    h.click(h.find("reset"));
    EXPECT_DOUBLE_EQ(model->amount(), 0.48);
    EXPECT_TRUE(model->running());
}

} // namespace
} // namespace kestrove::testing

#include "KitControlsTest.moc"
