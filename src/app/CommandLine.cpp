/*
 * Reads the arguments into a CommandLine, builds the texts they can ask for, and tests the X
 * display with a short connection of its own. Parsing runs left to right and stops at the first
 * argument that asks for a text or cannot be read. prepareDisplay() makes its choice through
 * QT_QPA_PLATFORM, so it must run before the Qt application object is made, which reads that
 * variable.
 */
#include "app/CommandLine.h"

#include <cstdlib>
#include <string_view>
#include <xcb/xcb.h>

#include "app/AppBus.h"
#include "settings/Updater.h"

namespace kestrove {

namespace {

// An unset variable and an empty one read the same.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Starts from a fresh CommandLine, so options read before the bad argument are dropped.
CommandLine refused(std::string why) {
    CommandLine c;
    c.action = CommandLine::Action::refuse;
    c.error = "kestrove: " + why + "\nTry 'kestrove --help' for the options.";
    return c;
}

} // namespace

// The first deciding argument wins: "--help --bogus" gives the help, "--bogus --help" a refusal.
// --hidden decides nothing and reading goes on after it.
CommandLine CommandLine::parse(int argc, const char* const* argv) {
    CommandLine c;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i] ? argv[i] : "";
        if (a == "--hidden") {
            c.hidden = true;
        } else if (a == "--help" || a == "-h") {
            c.action = Action::help;
            return c;
        } else if (a == "--version") {
            c.action = Action::version;
            return c;
        } else if (a == "-session" || a == "--session") {
            // A session manager restores the program with the toolkit's own option; Qt reads it.
            if (i + 1 >= argc) return refused(std::string(a) + " needs a session identifier");
            // Steps over the identifier, which would otherwise be refused as an unexpected
            // argument.
            ++i;
        } else if (a.rfind("--hidden=", 0) == 0) {
            return refused("--hidden takes no value: " + std::string(a));
        } else if (!a.empty() && a.front() == '-') {
            return refused("unknown option " + std::string(a));
        } else {
            // Null and empty arguments end up here too, since the test for a dash needs a first
            // character.
            return refused("unexpected argument " + std::string(a));
        }
    }
    return c;
}

// The identifier appears as destination, as object path and as the method's interface; the path
// comes from AppBus so that the example matches the object served.
std::string CommandLine::helpText(const std::string& id, const std::string& settingsPath) {
    return "Usage: kestrove [--hidden]\n"
           "Snow over an X11 desktop: it falls over every display, settles on windows,\n"
           "the dock and the screen bottom, and visitors come by. One copy runs per user;\n"
           "starting it again opens the running copy's settings. Quitting (tray menu,\n"
           "Ctrl+Q, SIGTERM) puts the desktop back as it was.\n"
           "\n"
           "Options:\n"
           "  --hidden     start without opening the settings window (as at login)\n"
           "  -h, --help   show this help and exit\n"
           "  --version    show the version and build number and exit\n"
           "\n"
           "Settings: " +
           settingsPath +
           "\n"
           "\n"
           "Scripted control is off unless \"filmRemote\": true is in the settings file at\n"
           "start. Then programs of the same user can send commands, for example:\n"
           "  gdbus call --session --dest " +
           id + " \\\n    --object-path " + AppBus::objectPath(id) + " \\\n    --method " + id +
           ".film \"scene:globe\"\n"
           "Commands: show, hide, pause, resume, clear, takeover, dismiss, yeti, santa,\n"
           "plow, snowman, cableCar, scene:auto|village|robin|express|cocoa|globe,\n"
           "snowfall:0..1, idle:MINUTES, surprise[:off], calm[:off], lights[:off],\n"
           "sound[:off].\n";
}

std::string CommandLine::versionText() {
    return "Kestrove " + Updater::version() + " (build " + std::to_string(Updater::build()) + ")\n";
}

std::optional<std::string> prepareDisplay() {
    const std::string platform = environment("QT_QPA_PLATFORM");
    // A Wayland choice is overwritten, while a value starting with "xcb" is left as it stands,
    // with whatever follows the name. Another platform, such as offscreen, needs no X display and
    // skips the test below.
    if (platform.empty() || platform.rfind("wayland", 0) == 0) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else if (platform.rfind("xcb", 0) != 0) {
        return std::nullopt;
    }
    // Either sign is enough; it only chooses the wording of the message.
    const bool wayland =
        !environment("WAYLAND_DISPLAY").empty() || environment("XDG_SESSION_TYPE") == "wayland";
    const std::string display = environment("DISPLAY");
    if (display.empty()) {
        if (wayland)
            return "kestrove: this Wayland session has no X server (Xwayland), and Kestrove needs an X11 "
                   "display: DISPLAY is not set.";
        return "kestrove: no X display: DISPLAY is not set. Kestrove runs in an X11 desktop session.";
    }
    // xcb_connect() returns a connection object even when it fails, so the error is asked for
    // separately, before xcb_disconnect() frees the object, and the disconnect is due in both
    // cases.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) return "kestrove: cannot open the X display " + display + ".";
    return std::nullopt;
}

} // namespace kestrove
