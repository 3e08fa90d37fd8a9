#pragma once
// Launch at login through an XDG autostart entry that runs the installed program with "--hidden".
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/LoginItem.h"

namespace kestrove {

class Autostart final : public LoginItem {
public:
    // `entryPath` is the .desktop file; `program` the absolute path of the executable to start, none when
    // there is no installed program to start (an entry can then only be removed).
    Autostart(std::string entryPath, std::optional<std::string> program);

    // $XDG_CONFIG_HOME/autostart/<bundleID>.desktop (~/.config when the variable is unset or relative);
    // none for an identifier that is not a plain file name.
    static std::optional<std::string> defaultPath(std::string_view bundleID);
    // The entry's text; none when the program path cannot be written in an Exec line.
    static std::optional<std::string> entry(std::string_view program);
    // One Exec argument, quoted by the Desktop Entry rules and escaped as a string value.
    static std::string execArgument(std::string_view argument);

    bool enabled() const override;
    std::string setEnabled(bool on) override;
    std::optional<std::string> unavailable() const override;

    static constexpr const char* notInstalledText =
        "Launch at login needs Kestrove installed: this copy runs from the folder it was built in.";

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::optional<std::string> program_;
};

} // namespace kestrove
