#pragma once
// The program's command line, read before anything else starts: the options, the help and version texts,
// and the check that an X display can be reached.
#include <optional>
#include <string>

namespace kestrove {

struct CommandLine {
    enum class Action {
        run,     // start the program
        help,    // print helpText() and end with status 0
        version, // print versionText() and end with status 0
        refuse,  // print `error` and end with status 2
    };
    Action action = Action::run;
    bool hidden = false; // --hidden: no settings window at start
    std::string error;   // why the arguments were refused, for `refuse`

    // Reads argv[1..argc-1]; the toolkit's own -session ID (from a session manager) is let through to it.
    // The first argument that cannot be read ends the reading with `refuse`.
    static CommandLine parse(int argc, const char* const* argv);

    // One screen: the options, the settings file, and how to switch on scripted control.
    static std::string helpText(const std::string& bundleID, const std::string& settingsPath);
    // "Kestrove VERSION (build NUMBER)".
    static std::string versionText();
};

// Chooses Qt's X11 platform unless another one (offscreen, for example) was asked for, then says in one
// line why no X display can be reached: DISPLAY unset (in a Wayland session: no Xwayland), or the server
// refusing the connection. None when the display answers, or when the platform is not X11.
std::optional<std::string> prepareDisplay();

} // namespace kestrove
