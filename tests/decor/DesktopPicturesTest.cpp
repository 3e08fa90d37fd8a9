// The desktops' own picture settings: the options each one takes, GSettings over its keyfile backend in a
// temporary home, and Plasma's scripts run in a script engine with the shell's calls stood in for.
#include <gio/gio.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>

#include "DecorKit.h"
#include "platform/pictures/GSettingsPictures.h"
#include "platform/pictures/PlasmaPictures.h"
#include "platform/pictures/XfconfPictures.h"

namespace kestrove {
namespace {

using namespace testing;
using Options = DesktopPictures::Options;

TEST(DesktopPicturesTest, EachDesktopTakesTheOptionsInItsOwnWords) {
    // The second option matters together with 3: true gives zoom, 5 and 2, while false or absent
    // gives scaled, 4 and 1. With 0 it changes nothing in this table. An absent or unknown first
    // option, such as 9, gives no value for any of the three desktops, so there is nothing to
    // write.
    struct Case {
        Options options;
        std::optional<std::string> gsettings;
        std::optional<int> xfce, plasma;
    };
    const std::vector<Case> cases{
        {{3, true, {}}, "zoom", 5, 2},          {{3, false, {}}, "scaled", 4, 1},
        {{3, {}, {}}, "scaled", 4, 1},          {{1, {}, {}}, "stretched", 3, 0},
        {{2, {}, {}}, "centered", 1, 6},        {{0, true, {}}, "scaled", 4, 1},
        {{{}, true, {}}, std::nullopt, {}, {}}, {{9, true, {}}, std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GSettingsPictures::style(c.options), c.gsettings);
        EXPECT_EQ(XfconfPictures::style(c.options), c.xfce);
        EXPECT_EQ(PlasmaPictures::fillMode(c.options), c.plasma);
    }
    // Each part is scaled to 255 and rounded: 0.5 gives 127.5, so 128 or 80 in hex; 0.25 gives
    // 63.75, so 64 or 40 in hex. The fourth part, alpha, is dropped.
    EXPECT_EQ(GSettingsPictures::colour({0.5, 0.25, 1, 1}), "#8040ff");
    // Parts outside 0 to 1 are clamped, and NaN counts as 0 rather than reaching an integer
    // conversion.
    EXPECT_EQ(GSettingsPictures::colour({-1, 2, NAN, 1}), "#00ff00");
}

// g_settings_new ends the process when the schema is not installed, so this may be called only
// once the schema is known to exist. The string from GLib belongs to the caller and is copied
// before it is freed.
std::string gsetting(const char* schema, const char* key) {
    GSettings* s = g_settings_new(schema);
    gchar* v = g_settings_get_string(s, key);
    std::string out = v;
    g_free(v);
    g_object_unref(s);
    return out;
}

TEST(DesktopPicturesTest, GSettingsHoldsThePictureAndItsOptions) {
    TempDir home;
    ::setenv("XDG_CONFIG_HOME", (home.path + "/config").c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    // This must come after both variables are set: GLib chooses its default backend once, at first
    // use, and a later change would leave the test writing to the settings of whoever runs it.
    std::unique_ptr<GSettingsPictures> gnome = GSettingsPictures::open(GSettingsPictures::Flavour::gnome);
    if (!gnome) GTEST_SKIP() << "no GNOME background schema";
    // Desktops whose schema is not installed get no setting, and nothing aborts.
    if (!GSettingsPictures::open(GSettingsPictures::Flavour::mate)) SUCCEED();

    // The space, the quotes and above all the `#` matter here: in a URI a bare `#` starts a
    // fragment, so the path comes back whole only if it is escaped when written and decoded when
    // read.
    const std::string path = home.path + "/my \"pictures\"/beach #1.jpg";
    ASSERT_TRUE(
        gnome->set("any display", std::nullopt, path, {3, true, std::array<double, 4>{0.5, 0.25, 1, 1}}));
    // GNOME has one picture for all displays, so the display's name makes no difference to the
    // answer.
    EXPECT_EQ(gnome->current("another display", std::nullopt), path);
    EXPECT_EQ(gsetting("org.gnome.desktop.background", "picture-options"), "zoom");
    EXPECT_EQ(gsetting("org.gnome.desktop.background", "primary-color"), "#8040ff");

    // Absent options keep the desktop's own.
    ASSERT_TRUE(gnome->set("any display", std::nullopt, home.path + "/b.png", {}));
    EXPECT_EQ(gsetting("org.gnome.desktop.background", "picture-options"), "zoom");

    // Under a dark colour scheme the dark picture is the one shown.
    GSettings* ui = g_settings_new("org.gnome.desktop.interface");
    GSettingsSchema* schema = nullptr;
    g_object_get(ui, "settings-schema", &schema, nullptr);
    // Setting a key that the schema lacks ends the process, so older schemas without
    // `color-scheme` are detected first and the dark part is left out.
    const bool scheme = schema && g_settings_schema_has_key(schema, "color-scheme");
    if (schema) g_settings_schema_unref(schema);
    if (scheme) {
        g_settings_set_string(ui, "color-scheme", "prefer-dark");
        // Waits until the write has gone through, so that the object opened next finds the dark
        // scheme.
        g_settings_sync();
        std::unique_ptr<GSettingsPictures> dark = GSettingsPictures::open(GSettingsPictures::Flavour::gnome);
        ASSERT_TRUE(dark->set("", std::nullopt, home.path + "/night.jpg", {}));
        EXPECT_EQ(dark->current("", std::nullopt), home.path + "/night.jpg");
        EXPECT_EQ(gsetting("org.gnome.desktop.background", "picture-uri-dark"),
                  "file://" + home.path + "/night.jpg");
        // This object was opened before the scheme changed, and must still give the same answer as
        // the newly opened one.
        EXPECT_EQ(gnome->current("", std::nullopt), home.path + "/night.jpg");
    }
    g_object_unref(ui);
}

// Runs a Plasma script against two desktops, the second on the screen asked for; answers what it wrote.
struct PlasmaRun {
    // Values are kept as text. A write to a desktop on another screen than 1 is stored under a key
    // starting with "WRONG ", so comparing the whole map also catches a script that touches the
    // wrong screen.
    std::map<std::string, std::string> written;
    std::string printed, plugin;
};

// The setup text defines the shell's calls as plain JavaScript and the script is appended to it,
// so both run as one program. Screen 1 has a desktop in activity "a", the current one, and another
// in "b". The image is what `readConfig` answers for "Image"; it goes through literal() to become
// part of the source. A script that throws fails the expectation, but the run is still returned.
PlasmaRun runPlasma(const std::string& script, const std::string& image) {
    QJSEngine engine;
    engine.installExtensions(QJSEngine::ConsoleExtension);
    const std::string setup = R"(
var written = {}; var printed = ""; var plugin = "";
function desk(screen, activity) {
  return { screen: screen, activity: activity, currentConfigGroup: [],
    readConfig: function(k) { return k == "Image" ? )" +
                              PlasmaPictures::literal(image) + R"( : ""; },
    writeConfig: function(k, v) { if (screen == 1) written[k] = v; else written["WRONG " + k] = v; },
    set wallpaperPlugin(p) { plugin = p; }, get wallpaperPlugin() { return plugin; } };
}
function desktops() { return [desk(0, "a"), desk(1, "a"), desk(1, "b")]; }
function currentActivity() { return "a"; }
function screenGeometry(n) { return n == 1 ? {x: 1280, y: 0, width: 800, height: 1280} : {x: 0, y: 0, width: 1280, height: 800}; }
function print(s) { printed += s + "\n"; }
)";
    QJSValue r = engine.evaluate(QString::fromStdString(setup + script));
    EXPECT_FALSE(r.isError()) << r.toString().toStdString();
    PlasmaRun run;
    QJSValue written = engine.globalObject().property("written");
    QJSValueIterator it(written);
    while (it.hasNext()) {
        it.next();
        run.written[it.name().toStdString()] = it.value().toString().toStdString();
    }
    run.printed = engine.globalObject().property("printed").toString().toStdString();
    run.plugin = engine.globalObject().property("plugin").toString().toStdString();
    return run;
}

TEST(DesktopPicturesTest, PlasmaScriptsCarryEveryValueAsOneLiteral) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // The script engine needs an application object. Qt keeps references to argc and argv, so
    // these are locals that outlive it.
    QCoreApplication app(argc, argv);
    // The same rectangle that `screenGeometry(1)` answers in the setup; the scripts find their
    // screen by geometry, not by number.
    const QRect screen(1280, 0, 800, 1280);
    // Both kinds of quote and the backslash could end or alter a string literal. U+2028 counted as
    // a line break inside JavaScript strings in older editions of the language, so it has to be
    // escaped as well.
    const std::string path = "/home/u/it's \"mine\" \\ ok\u2028.jpg";
    PlasmaRun set = runPlasma(
        PlasmaPictures::writeScript(screen, path, {3, true, std::array<double, 4>{1, 0, 0, 1}}), "");
    const std::map<std::string, std::string> expected{
        {"Image", QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString()},
        {"FillMode", "2"},
        {"Color", "#ff0000"}};
    // Comparing whole maps means that an extra key fails the test just as a missing one does.
    EXPECT_EQ(set.written, expected);
    EXPECT_EQ(set.plugin, "org.kde.image");
    EXPECT_EQ(set.printed, "set\n");

    PlasmaRun read = runPlasma(PlasmaPictures::readScript(screen), "file:///pictures/a'b.jpg");
    // The stored URL is printed as it stands and just once, although two of the desktops are on
    // screen 1.
    EXPECT_EQ(read.printed, "file:///pictures/a'b.jpg\n");
    EXPECT_TRUE(read.written.empty());
    // Another geometry matches no desktop.
    EXPECT_EQ(runPlasma(PlasmaPictures::readScript(QRect(5, 5, 5, 5)), "x").printed, "");
}

} // namespace
} // namespace kestrove
