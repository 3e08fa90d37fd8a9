/*
 * Turns launch at login on by writing a desktop entry at path_ and off by deleting it; the file
 * itself is the only record of the setting. setEnabled() builds the text through entry(), which
 * quotes the program through execArgument(), and hands it to writeFileAtomically(). enabled()
 * reads the file again on each call, so an edit by another program counts at once. Without a
 * program_ the entry can still be read and removed, but not written.
 */
#include "platform/files/Autostart.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/files/AtomicFile.h"

namespace kestrove {
namespace {
std::string configHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "") + "/.config";
}

std::string trimmed(std::string s) {
    auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}
} // namespace

Autostart::Autostart(std::string entryPath, std::optional<std::string> program)
    : path_(std::move(entryPath)), program_(std::move(program)) {}

std::optional<std::string> Autostart::defaultPath(std::string_view bundleID) {
    // Refusing a leading dot rules out "..", and the character check below rules out a slash, so
    // the file always lies directly in the autostart folder.
    if (bundleID.empty() || bundleID.front() == '.') return std::nullopt;
    for (char c : bundleID)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            return std::nullopt;
    return configHome() + "/autostart/" + std::string(bundleID) + ".desktop";
}

// Works in two passes because a reader undoes the string escapes first and the quoting second. A
// dollar sign becomes \$ in the first pass and \\$ in the second; one backslash ends up as four.
std::string Autostart::execArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    std::string value;
    for (char c : quoted) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        // A single percent sign would start a field code in an Exec value, so a%b is written a%%b.
        case '%':
            value += "%%";
            break;
        default:
            value.push_back(c);
        }
    }
    return value;
}

std::optional<std::string> Autostart::entry(std::string_view program) {
    if (program.empty() || program.front() != '/') return std::nullopt;
    // Newline, tab and carriage return pass because execArgument() has escapes for them; the other
    // control bytes have none.
    for (unsigned char c : program)
        if ((c < 0x20 && c != '\n' && c != '\t' && c != '\r') || c == 0x7f) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kestrove\n"
           "Comment=Snow on the desktop\n"
           "Exec=" +
           execArgument(program) +
           " --hidden\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// On means that the main group was found and no line in it switches the entry off; either key is
// enough for that. A file that cannot be opened counts as off.
bool Autostart::enabled() const {
    std::ifstream file(path_);
    if (!file) return false;
    bool inMain = false, sawMain = false;
    std::string line;
    for (int n = 0; n < 1000 && std::getline(file, line); ++n) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inMain = line == "[Desktop Entry]";
            sawMain = sawMain || inMain;
            continue;
        }
        if (!inMain) continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    return sawMain;
}

std::string Autostart::setEnabled(bool on) {
    if (!on) {
        // A missing file already means off, so ENOENT is a success and switching off twice works.
        if (::unlink(path_.c_str()) == 0 || errno == ENOENT) return {};
        return "cannot remove " + path_ + ": " + std::strerror(errno);
    }
    if (!program_) return "no installed program to start at login";
    auto text = entry(*program_);
    if (!text) return "the program's path cannot be written in an autostart entry: " + *program_;
    return writeFileAtomically(path_, *text, 0644);
}

std::optional<std::string> Autostart::unavailable() const {
    if (!program_) return std::string(notInstalledText);
    return std::nullopt;
}

} // namespace kestrove
