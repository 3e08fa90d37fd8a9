// The General section's rules, and the section in the offscreen harness over a real model.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "ViewHarness.h"
#include "platform/files/Autostart.h"
#include "ui/GeneralPanelModel.h"

namespace kestrove::testing {
namespace {

// Tests the settings section from two sides: its rules object, asked directly, and the drawn
// section, which show() loads and the harness clicks and drags. Both work on one model, so a test
// sets the model or a control and then reads the effect elsewhere. Tests that change the display
// list or the model's services build a new bridge, because the fixture's own was made over the
// earlier ones.
struct General : PanelFixture<GeneralPanelModel> {
    General() : PanelFixture("VellGeneralPanel", QSize(604, 1400)) {}
    // Two displays let one be switched off while the other stays on as the last, and give the
    // display test its two switches.
    void beforeBridge() override { displays.show({"DP-1", "HDMI-1"}); }
};

TEST_F(General, MusicAndBatteryDetailsFollowTheirSettings) {
    const std::pair<bool, const char*> music[] = {
        {true, "Audio stays on this computer and isn’t recorded."},
        {false, "Turn on window string lights in Desktop first."},
    };
    for (auto [lights, detail] : music) {
        model->setWindowLights(lights);
        EXPECT_EQ(rules.musicEnabled(), lights);
        EXPECT_EQ(rules.musicDetail(), QString::fromUtf8(detail));
    }
    struct Case {
        bool lowPower, saver;
        const char* detail;
    } battery[] = {
        {false, false, ""},
        {false, true, ""},
        {true, true, "Lower resolution and frame rate"},
        {true, false, "Active because power saver mode is on"},
    };
    // Both settings are written on every pass, so no case leans on the one before it. Battery
    // saver alone gives no text; with low power on, the saver's value picks between the two.
    for (const Case& c : battery) {
        model->setLowPower(c.lowPower);
        model->setBatterySaver(c.saver);
        EXPECT_EQ(rules.batteryDetail(), c.detail) << c.lowPower << c.saver;
    }
    model->setSound(false);
    EXPECT_FALSE(rules.volumeEnabled());
    QStringList labels;
    for (const QVariant& r : GeneralPanelModel::frameRates()) labels << r.toMap().value("label").toString();
    EXPECT_EQ(labels, (QStringList{"Eco", "30 fps", "60 fps"}));
}

TEST_F(General, ADisplaySwitchWritesOnlyARealChangeAndTheLastOneStaysOn) {
    ViewHarness& h = show();
    QList<QQuickItem*> switches = h.findAll("displaySwitch");
    ASSERT_EQ(switches.size(), 2);
    const std::string first = model->screens()[0].id, second = model->screens()[1].id;

    rules.setDisplay(QString::fromStdString(first), true); // already on: no toggle
    // excluded() holds the ids of the displays switched off, so an empty set means that both are
    // on.
    EXPECT_TRUE(model->excluded().empty());
    h.click(switches[1]);
    EXPECT_EQ(model->excluded(), std::set<std::string>{second});
    rules.setDisplay(QString::fromStdString(second), false); // already off
    EXPECT_EQ(model->excluded(), std::set<std::string>{second});

    // The switches are looked up again after each change instead of reusing the first list, whose
    // items the view may have replaced.
    h.click(h.findAll("displaySwitch")[0]); // the last one shown
    EXPECT_EQ(model->excluded(), std::set<std::string>{second});
    // The refused click must also leave the switch reading on; the unchanged set alone wouldn't
    // show a switch stuck at off.
    EXPECT_TRUE(h.findAll("displaySwitch")[0]->property("checked").toBool());
    EXPECT_EQ(model->statusNote(), "Leave one display on, or pause Kestrove.");

    h.click(h.findAll("displaySwitch")[1]);
    EXPECT_TRUE(model->excluded().empty());
    EXPECT_TRUE(h.findAll("displaySwitch")[1]->property("checked").toBool());
}

TEST_F(General, DimmedRowsTakeNoInput) {
    model->setWindowLights(false);
    // On beforehand, so that a click getting through to the dimmed row would turn it off and be
    // noticed.
    model->setMusicLights(true);
    model->setSound(false);
    ViewHarness& h = show();
    QQuickItem* music = h.find("musicRow");
    EXPECT_FALSE(music->isEnabled());
    EXPECT_DOUBLE_EQ(music->opacity(), 0.48);
    // The click aims at the switch inside the row: in Qt Quick a disabled item disables its
    // children too.
    h.click(music->findChild<QQuickItem*>("toggleSwitch"));
    EXPECT_TRUE(model->stored().musicLights) << "still on, unchanged";
    // Read before the drag, so the test doesn't depend on the default volume.
    const double volume = model->volume();
    QQuickItem* slider = h.find("volumeRow")->findChild<QQuickItem*>("rowSlider");
    h.drag(h.sceneCentre(slider), h.sceneCentre(slider) + QPointF(60, 0));
    EXPECT_EQ(model->volume(), volume);
}

TEST_F(General, TheFrameRateWritesItsNumber) {
    ViewHarness& h = show();
    QList<QQuickItem*> segments = h.findAll("segment");
    ASSERT_EQ(segments.size(), 3);
    h.click(segments[0]);
    EXPECT_EQ(model->stored().fps, 24);
    EXPECT_TRUE(segments[0]->property("selected").toBool());
    h.click(segments[2]);
    EXPECT_EQ(model->stored().fps, 60);
    EXPECT_FALSE(segments[0]->property("selected").toBool());
}

TEST_F(General, DisplaysOfOneModelAreToldApartByTheirOutputs) {
    displays.list = {{"DP-1", "Dell", "Dell U2720Q", "A1", CGRect(0, 0, 1920, 1080)},
                     {"HDMI-1", "Dell", "Dell U2720Q", "B2", CGRect(1920, 0, 1920, 1080)},
                     {"eDP-1", "", "", "", CGRect(0, 1080, 1512, 982)},
                     {"DP-2", "Acme\x01", "Wide\nView " + std::string(80, 'x'), "", CGRect(0, 0, 800, 600)}};
    // The fixture's bridge was made over the two earlier displays, so a new one is built and rules
    // is moved to it before the labels are read.
    makeBridge();
    rules.setBridge(bridge.get());
    std::vector<std::string> labels;
    for (const ScreenChoice& c : model->screens()) labels.push_back(c.label);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0], "Dell U2720Q (DP-1)");
    EXPECT_EQ(labels[1], "Dell U2720Q (HDMI-1)");
    EXPECT_EQ(labels[2], "Built-in display");
    // The last display carries a control character, a line break and 80 letters x: its label must
    // hold neither of the first two and stay within 64 bytes.
    EXPECT_EQ(labels[3].find_first_of("\x01\n"), std::string::npos);
    EXPECT_LE(labels[3].size(), 64u);
}

// Launch at login through the real autostart entry in a temporary configuration folder.
TEST_F(General, LaunchAtLoginWritesTheEntryOrShowsWhyNot) {
    QTemporaryDir config;
    const std::string entry = config.filePath("autostart/kestrove.desktop").toStdString();
    Autostart autostart(entry, "/usr/bin/kestrove");
    // The bridge refers to the model, so whatever uses them goes first: the view, the rules, then
    // the bridge. Only after that is the model replaced.
    harness.reset();
    rules.setBridge(nullptr);
    bridge.reset();
    SettingsModel::Services s;
    s.scheduler = &scheduler;
    s.clock = [this] { return clock.now(); };
    s.login = &autostart;
    model = std::make_unique<SettingsModel>(store, false, std::move(s));
    bridge = std::make_unique<SettingsBridge>(*model);

    ViewHarness& h = show();
    QQuickItem* toggle = h.find("launchAtLogin")->findChild<QQuickItem*>("toggleSwitch");
    auto flip = [&] {
        h.click(toggle);
        scheduler.turn(); // the entry is written on the next turn
        h.wait(20);
    };
    flip();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(entry)));
    EXPECT_TRUE(toggle->property("checked").toBool());
    flip();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(entry)));

    // A file where the autostart folder belongs: the banner tells, the switch reads back off.
    ASSERT_TRUE(QDir(config.filePath("autostart")).removeRecursively());
    // Takes the path of the folder just removed, so the folder for the entry can't be made and
    // switching on fails.
    QFile blocker(config.filePath("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    flip();
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_FALSE(model->launchAtLogin());
    EXPECT_TRUE(model->errorBanner().has_value());
}

} // namespace
} // namespace kestrove::testing
