// The `.directory` text: what counts as an icon, a standard folder or a foreign decoration, and edits that
// come out again byte for byte.
#include <gtest/gtest.h>

#include "platform/files/DirectoryFileStore.h"

namespace kestrove {
namespace {

using Kind = DirectoryFileStore::Parsed::Kind;

TEST(DirectoryFileTest, ParsesIconsStandardFoldersAndForeignMarks) {
    struct Case {
        const char* text;
        Kind kind;
        const char* icon;
    };
    // No `[Desktop Entry]` group means a standard folder. An icon needs exactly one such group
    // with one plain, non-empty Icon key. Whatever else is found there, such as a language suffix,
    // `[$e]`, EmptyIcon, a repeated key or group, a group without an icon or a value that is not
    // valid UTF-8, makes the file foreign. Blanks and carriage returns around key and value are
    // dropped. Escapes are decoded: `\s` becomes a space, `\\` one backslash and `\x41` the letter
    // A.
    const Case cases[] = {
        {"", Kind::standard, ""},
        {"[Dolphin]\nViewMode=1\nTimestamp=2024,1,1\n", Kind::standard, ""},
        {"[Desktop Entry]\nIcon=/pictures/a.png\n", Kind::icon, "/pictures/a.png"},
        {"[Desktop Entry]\r\nIcon = folder-red \r\n", Kind::icon, "folder-red"},
        {"[Desktop Entry]\nIcon=\\s/a b\\\\c\\x41\n", Kind::icon, " /a b\\cA"},
        {"[Dolphin]\nIcon=/not-this-group.png\n", Kind::standard, ""},
        {"[Desktop Entry]\nIcon=/a.png\nEmptyIcon=/b.png\n", Kind::foreign, ""},
        {"[Desktop Entry]\nIcon[de]=/a.png\n", Kind::foreign, ""},
        {"[Desktop Entry]\nIcon[$e]=$HOME/a.png\n", Kind::foreign, ""},
        {"[Desktop Entry]\nIcon=\n", Kind::foreign, ""},
        {"[Desktop Entry]\nIcon=/a.png\nIcon=/b.png\n", Kind::foreign, ""},
        {"[Desktop Entry]\nIcon=/a.png\n[Desktop Entry]\nComment=x\n", Kind::foreign, ""},
        {"[Desktop Entry]\n[Dolphin]\nViewMode=1\n", Kind::foreign, ""},
        {"[Desktop Entry]\nIcon=/caf\xc3\xa9.png\n", Kind::icon, "/caf\xc3\xa9.png"},
        {"[Desktop Entry]\nIcon=/caf\xe9.png\n", Kind::foreign, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DirectoryFileStore::Parsed p = DirectoryFileStore::parse(c.text);
        EXPECT_EQ(p.kind, c.kind);
        // The empty icon in the other rows is only a filler and is not compared.
        if (c.kind == Kind::icon) {
            EXPECT_EQ(p.icon, c.icon);
        }
    }
}

TEST(DirectoryFileTest, AnEditComesOutAgainByteForByte) {
    const std::string ours = "/home/u/.local/share/kestrove/folder-icons/ab.png";
    const std::string next = "/home/u/.local/share/kestrove/folder-icons/cd.png";
    const char* texts[] = {
        "",
        "[Dolphin]\nViewMode=1\n",
        "[Dolphin]\r\nViewMode=1\r\n",
        "# written by hand\n\n[Dolphin]\nViewMode=1\n",
        "[Desktop Entry]\nComment=Tax papers\n\n[Dolphin]\nPreviewsShown=true\n",
        "[Dolphin]\nViewMode=1", // no final line break
        "SortRole=date\n[Dolphin]\nViewMode=1\n",
    };
    // withoutIcon() takes out an icon only if this accepts its value. Both paths have to pass,
    // since the second half of the loop puts `next` in place of `ours`.
    auto isOurs = [&](const std::string& r) { return r == ours || r == next; };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::optional<std::string> themed = DirectoryFileStore::withIcon(text, ours);
        ASSERT_TRUE(themed);
        DirectoryFileStore::Parsed p = DirectoryFileStore::parse(*themed);
        EXPECT_EQ(p.kind, Kind::icon);
        EXPECT_EQ(p.icon, ours);
        // The edit must leave enough behind to be undone exactly, including CRLF line ends and a
        // last line without a break.
        EXPECT_EQ(DirectoryFileStore::withoutIcon(*themed, isOurs), text);
        std::optional<std::string> again = DirectoryFileStore::withIcon(*themed, next);
        ASSERT_TRUE(again);
        // A second Icon key would make the text foreign and its icon empty, so this also shows
        // that the old value was replaced and not joined by another.
        EXPECT_EQ(DirectoryFileStore::parse(*again).icon, next);
        // Replacing the icon must not lose what the first edit kept for its undoing: the text from
        // before both edits comes back.
        EXPECT_EQ(DirectoryFileStore::withoutIcon(*again, isOurs), text);
    }
    // Keys before any group and no final line break: no edit could be taken out again exactly.
    EXPECT_FALSE(DirectoryFileStore::withIcon("SortRole=date", ours));
    // A user's own Icon is left alone, and so is everything around ours.
    const std::string user = "[Desktop Entry]\nIcon=/mine.png\n";
    EXPECT_EQ(DirectoryFileStore::withoutIcon(user, isOurs), user);
}

TEST(DirectoryFileTest, ValuesAreEscapedAsKConfigDoes) {
    const std::string values[] = {"/plain/path.png", " leading",  "trailing ", "back\\slash",
                                  "line\nbreak",     "tab\there", "bell\a"};
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        const std::string e = DirectoryFileStore::escape(v);
        // The format is read line by line, so a raw line break in a value would cut it short and
        // turn the rest into a line of its own.
        EXPECT_EQ(e.find('\n'), std::string::npos);
        EXPECT_EQ(DirectoryFileStore::unescape(e), v);
        // The whole parser is used here because it trims blanks around a value: " leading" and
        // "trailing " survive only if their outer blanks are escaped.
        EXPECT_EQ(DirectoryFileStore::parse("[Desktop Entry]\nIcon=" + e + "\n").icon, v);
    }
    // The prefix is followed by 16 lower-case hex digits; four digits or capital letters are
    // refused.
    EXPECT_TRUE(DirectoryFileStore::isStageName(".kestrove-stage-0123456789abcdef"));
    EXPECT_FALSE(DirectoryFileStore::isStageName(".kestrove-stage-0123"));
    EXPECT_FALSE(DirectoryFileStore::isStageName(".kestrove-stage-0123456789ABCDEF"));
}

} // namespace
} // namespace kestrove
