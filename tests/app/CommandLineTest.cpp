/*
 * Runs small argument lists through the command line parser and compares the action, the hidden
 * flag and the error text with a table. A second test measures the help text line by line and
 * looks for the words a script author needs. Both work on plain strings, with no application
 * started.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

using namespace kestrove;

namespace {
// Puts the program name in front, so that the table rows list just what a user types. The vector
// comes by value, which leaves the row intact for the failure message. No null follows the last
// entry, so the count is the bound.
CommandLine parsed(std::vector<const char*> args) {
    args.insert(args.begin(), "kestrove");
    return CommandLine::parse(static_cast<int>(args.size()), args.data());
}
} // namespace

// The first deciding argument wins: -h before --bogus gives help, while --bogus before --help is a
// refusal.
TEST(CommandLine, ReadsEachArgumentOrRefusesItByName) {
    using A = CommandLine::Action;
    struct Case {
        std::vector<const char*> args;
        A action;
        bool hidden;
        const char* named; // in the error, for a refusal
    } cases[] = {
        {{}, A::run, false, ""},
        {{"--hidden"}, A::run, true, ""},
        {{"--hidden", "--hidden"}, A::run, true, ""},
        {{"-session", "1a2b3c"}, A::run, false, ""},
        {{"--hidden", "--session", "1a2b3c"}, A::run, true, ""},
        {{"--help"}, A::help, false, ""},
        {{"-h", "--bogus"}, A::help, false, ""},
        {{"--version"}, A::version, false, ""},
        {{"--bogus"}, A::refuse, false, "unknown option --bogus"},
        {{"-x"}, A::refuse, false, "unknown option -x"},
        {{"--hidden", "somefile"}, A::refuse, false, "unexpected argument somefile"},
        {{"--hidden=yes"}, A::refuse, false, "--hidden takes no value"},
        {{"-session"}, A::refuse, false, "-session needs"},
        {{"--bogus", "--help"}, A::refuse, false, "--bogus"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parsed(c.args);
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(line.action, c.action) << shown;
        // The flag counts just for a run; in the other rows its false is a filler.
        if (c.action == A::run) {
            EXPECT_EQ(line.hidden, c.hidden) << shown;
        }
        if (c.action == A::refuse) {
            // A substring match, so a row can give just the start of a message, as "-session
            // needs" does.
            EXPECT_NE(line.error.find(c.named), std::string::npos) << shown << ": " << line.error;
            EXPECT_NE(line.error.find("kestrove --help"), std::string::npos) << line.error;
        }
    }
}

TEST(CommandLine, HelpFitsOneScreenAndTellsHowToScript) {
    const std::string help =
        CommandLine::helpText("org.kestrove.Kestrove", "/home/u/.config/kestrove/settings.json");
    int lines = 0;
    std::size_t widest = 0, start = 0;
    // The width leaves out the newline and counts bytes: "ab\ncde\n" gives 2 lines and a widest of
    // 3. Text after the last newline would not be measured.
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
        ++lines;
        widest = std::max(widest, end - start);
    }
    EXPECT_LE(lines, 24);
    EXPECT_LE(widest, 80u);
    for (const char* part : {"--hidden", "--help", "--version", "/home/u/.config/kestrove/settings.json",
                             "\"filmRemote\": true", "--dest org.kestrove.Kestrove",
                             "--object-path /org/kestrove/Kestrove", "org.kestrove.Kestrove.film"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test.
    EXPECT_EQ(CommandLine::versionText().rfind("Kestrove ", 0), 0u);
    EXPECT_NE(CommandLine::versionText().find("(build "), std::string::npos);
}
