/*
 * Checks the desktop entry that starts the program at login: how its path is quoted for the Exec
 * line, which paths are refused, and how the entry is written, recognised and removed. The first
 * two tests work on strings. The others give Autostart a path in a temporary folder, so the state
 * under test lies in the file and each step builds on what the one before left there.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/files/Autostart.h"

using namespace kestrove;

TEST(Autostart, ExecArgumentIsQuotedAndEscaped) {
    struct Case {
        const char* argument;
        const char* exec;
    } cases[] = {
        {"/usr/bin/kestrove", R"("/usr/bin/kestrove")"},
        {"/opt/My Apps/kestrove", R"("/opt/My Apps/kestrove")"},
        {"/a\"b/$HOME/`x`", R"("/a\\"b/\\$HOME/\\`x\\`")"}, // quote escapes, then the string escape of '\'
        {"/back\\slash", R"("/back\\\\slash")"},
        {"/100%/k", R"("/100%%/k")"},
        {"/line\nbreak", R"("/line\nbreak")"},
    };
    for (const auto& c : cases) EXPECT_EQ(Autostart::execArgument(c.argument), c.exec) << c.argument;
}

TEST(Autostart, EntryRunsTheProgramHiddenAndRefusesUnwritablePaths) {
    auto text = Autostart::entry("/usr/bin/kestrove");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text->find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text->find("\nExec=\"/usr/bin/kestrove\" --hidden\n"), std::string::npos);
    EXPECT_FALSE(Autostart::entry("relative/kestrove"));
    // The length is given so that the string is exactly "/bin/a", six characters, and the control
    // byte 0x01 as the seventh.
    EXPECT_FALSE(Autostart::entry(std::string("/bin/a\x01", 7)));
    EXPECT_FALSE(Autostart::defaultPath("../evil"));
    EXPECT_FALSE(Autostart::defaultPath("a/b"));
    EXPECT_TRUE(Autostart::defaultPath("org.kestrove.Kestrove"));
}

TEST(Autostart, RegistersAndRemovesTheEntry) {
    QTemporaryDir dir;
    std::string path = (dir.path() + "/autostart/org.kestrove.Kestrove.desktop").toStdString();
    Autostart item(path, "/usr/bin/kestrove");
    EXPECT_FALSE(item.enabled());
    EXPECT_EQ(item.setEnabled(true), "");
    EXPECT_TRUE(item.enabled());
    EXPECT_EQ(item.setEnabled(false), "");
    EXPECT_FALSE(item.enabled());
    EXPECT_EQ(item.setEnabled(false), "") << "removing an absent entry is fine";

    // An entry the user switched off in the desktop's own settings counts as off.
    QFile f(QString::fromStdString(path));
    // QFile makes no folders, so this open relies on the autostart folder that setEnabled(true)
    // made above and that removing the entry left in place.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nExec=kestrove\nHidden=true\n");
    f.close();
    EXPECT_FALSE(item.enabled());

    // A failed write is reported.
    QFile::remove(QString::fromStdString(path));
    // A regular file stands where the entry's folder would have to be, so the write fails for
    // every user, root included.
    QFile blocker(dir.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Autostart blocked((dir.path() + "/blocked/x.desktop").toStdString(), "/usr/bin/kestrove");
    EXPECT_NE(blocked.setEnabled(true), "");
    EXPECT_FALSE(blocked.enabled());
}

TEST(Autostart, WithoutAnInstalledProgramOnlyRemoves) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/autostart/org.kestrove.Kestrove.desktop").toStdString();
    Autostart item(path, std::nullopt);
    EXPECT_EQ(item.unavailable(), std::string(Autostart::notInstalledText));
    EXPECT_NE(item.setEnabled(true), "");
    EXPECT_FALSE(item.enabled());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));

    // A second object with a program writes the entry, and the first one, which has none, sees it
    // and can remove it: both go by the file at the path.
    ASSERT_EQ(Autostart(path, "/usr/bin/kestrove").setEnabled(true), "");
    EXPECT_TRUE(item.enabled());
    EXPECT_EQ(item.setEnabled(false), "");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    EXPECT_EQ(Autostart(path, "/usr/bin/kestrove").unavailable(), std::nullopt);
}
