/*
 * Checks, splits and carries out short text commands. acceptableRemoteText is a separate check
 * that the run functions do not make themselves. runRemoteCommand goes through
 * performRemoteCommand, which splits the text and picks one branch by its command word, and then
 * persists the model.
 */
#include "app/RemoteCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "settings/SettingsModel.h"
#include "settings/TextNumbers.h"
#include "world/HolidayScene.h"
#include "world/Modes.h"

namespace kestrove {

bool acceptableRemoteText(std::string_view text) {
    if (text.size() > maxRemoteText) return false;
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence's length and its first payload bits; a stray
        // continuation byte or a lead of 0xF8 and up is refused.
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, so a sequence cut off at the end never
        // reads past the text.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29
            // = 0xE9.
            code = (code << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point.
        static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Indexed by length: C0 80 decodes to 0, below the 0x80 a two-byte form must reach, and is
        // refused.
        if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

RemoteCommand splitRemoteCommand(std::string_view text) {
    std::string_view first = text, second;
    if (auto colon = text.find(':'); colon != std::string_view::npos) {
        first = text.substr(0, colon);
        second = text.substr(colon + 1);
    }
    // An empty first piece gives way to the rest: ":pause" is the command "pause" with no
    // argument, while "a:b:c" is "a" with "b:c".
    if (first.empty()) return {std::string(second), {}};
    return {std::string(first), std::string(second)};
}

bool runRemoteCommand(std::string_view text, SettingsModel& model, const RemoteWindows& windows) {
    performRemoteCommand(text, model, windows);
    // Runs even when the command was unknown, so the answer tells of the write and not of the
    // command.
    return model.persist();
}

void performRemoteCommand(std::string_view text, SettingsModel& model, const RemoteWindows& windows) {
    const RemoteCommand message = splitRemoteCommand(text);
    const std::string& command = message.command;
    const std::string& argument = message.argument;
    // For the switches, only the exact word "off" turns off; any other argument, or none, turns
    // on.
    const bool off = argument == "off";

    if (command == "hide") {
        if (windows.hide) windows.hide();
    } else if (command == "show") {
        if (windows.show) windows.show();
    } else if (command == "takeover") {
        model.previewIdleTakeover();
    } else if (command == "dismiss") {
        if (model.onDismissCover) model.onDismissCover();
    } else if (command == "scene") {
        model.chooseScene(argument == "auto" ? std::nullopt : holidaySceneFromString(argument));
    } else if (command == "snowfall") {
        // NaN is handled first because clamp would pass it through. 1.7 becomes 1 and -0.2 becomes
        // 0; text that does not read as a number changes nothing.
        if (auto n = readNumber(argument)) model.setAmount(std::isnan(*n) ? 0.0 : std::clamp(*n, 0.0, 1.0));
    } else if (command == "surprise") {
        model.chooseMode(off ? AtmosphereMode::quiet : AtmosphereMode::automatic);
    } else if (command == "calm") {
        model.setCalmWhileWorking(!off);
        model.syncCast();
        model.requestRefresh();
    } else if (command == "lights") {
        model.setMusicLights(!off);
        model.requestRefresh();
    } else if (command == "sound") {
        model.setSound(!off);
        model.requestRefresh();
    } else if (command == "idle") {
        // Unreadable minutes leave the setting alone and ask for no refresh.
        if (auto n = readWholeNumber(argument)) {
            model.setSnowDayIdle(clampMinutes(*n));
            model.requestRefresh();
        }
    } else if (command == "pause") {
        model.setRunning(false);
        model.requestRefresh();
    } else if (command == "resume") {
        model.setRunning(true);
        // Tried last, so the words above win over an action of the same name.
        model.requestRefresh();
    } else if (auto action = winterActionFromString(command)) {
        model.perform(*action);
    }
}

} // namespace kestrove
