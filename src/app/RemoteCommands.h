#pragma once
// Short text commands from other local processes ("scene:globe", "pause", "snowfall:0.3", …).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kestrove {

class SettingsModel;

struct RemoteCommand {
    std::string command;  // empty when there is none
    std::string argument; // empty when there is none
};

// The longest command text accepted, in bytes.
constexpr std::size_t maxRemoteText = 256;

// True for text of at most `maxRemoteText` bytes that is valid UTF-8.
bool acceptableRemoteText(std::string_view text);

// Splits at the first ":", dropping empty pieces.
RemoteCommand splitRemoteCommand(std::string_view text);

// What a command does to the shell's own windows.
struct RemoteWindows {
    std::function<void()> hide; // close the popover, order the settings window out
    std::function<void()> show; // open or front the settings window
};

// Runs one command on the model (unknown commands do nothing); the settings are not written yet.
void performRemoteCommand(std::string_view text, SettingsModel& model, const RemoteWindows& windows);
// Runs one command, then writes the settings back; answers whether they were written.
bool runRemoteCommand(std::string_view text, SettingsModel& model, const RemoteWindows& windows);

} // namespace kestrove
