// Folder inspection over the KDE store: refusals, foreign decorations, digests and art, the identity key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "DecorKit.h"

namespace kestrove {
namespace {

using namespace testing;
using Kind = Decor::InspectError::Kind;

// Inspects folders prepared in many shapes and checks what comes back: a refusal with its kind and
// message, or a state with or without an icon digest and picture art. The local inspect() turns
// both endings into one Outcome, so a table of cases can be compared field by field. The later
// tests look at how digest, art and key are made up and how errors are classified through their
// causes. Hooks in kit.files stand in for things that are hard to arrange on a real disk, such as
// a growing file or a mount root.
struct Outcome {
    std::optional<Kind> error; // none: inspected
    std::string message;       // of an error
    bool digest = false;
    bool art = false;
};

// Just InspectError is turned into an Outcome; another exception goes through and fails the test.
// The message is copied into a string, as the exception ends with the handler.
Outcome inspect(Decor& d, const std::string& path, bool desktop) {
    try {
        Decor::FolderState s = d.inspect(path, desktop, std::nullopt);
        return {std::nullopt, {}, s.digest.has_value(), s.art.has_value()};
    } catch (const Decor::InspectError& e) {
        return {e.kind, e.what(), false, false};
    }
}

TEST(InspectTest, TellsStandardFoldersIconsAndWhatCannotBeThemed) {
    DecorKit kit;
    const std::string pictures = kit.home + "/pictures";
    fs::create_directories(pictures);
    writeText(pictures + "/mine.png", testPicture("mine"));
    ::mkfifo((pictures + "/fifo.png").c_str(), 0600);
    // The FIFO made above has no writer, so a plain blocking open for reading would hang the test
    // instead of failing it.
    writeText(pictures + "/huge.png", "x");
    // Resizing gives the file a length one byte over the limit without writing that much data.
    fs::resize_file(pictures + "/huge.png", Decor::maxPictureSize + 1);
    writeText(pictures + "/grows.png", testPicture("grows"));
    // Adds one byte to the count of a read from grows.png, so more seems to arrive than the file's
    // size promised. That has to end as an I/O error, since the art of a half-changed picture
    // would be meaningless.
    kit.files->readHook = [](int fd, std::size_t& got) {
        if (pathOfFd(fd).ends_with("/grows.png")) ++got;
    };
    struct Case {
        const char* name;
        // Deferred, so that a folder comes into being just before its own inspection. The cases
        // share one kit and one Desktop, which is why their folder names must differ.
        std::function<std::string()> make; // answers the path to inspect
        bool desktop;
        // An empty Outcome means success with neither icon nor art. A digest without art stands
        // for an icon that is set but whose picture can't be read as a file.
        Outcome expected;
    };
    auto folderWith = [&](const std::string& name, const std::string& text) {
        std::string f = kit.folder(name);
        writeText(kit.directoryFile(f), text);
        return f;
    };
    const std::string refusal = Decor::unsupportedFolder;
    // Decorations that can't be judged give foreignIcon, while folders that can't be themed at all
    // give unsupported. The flag before the expected outcome says whether the folder counts as
    // being on the Desktop; it matters for dot names, which are refused there and accepted
    // elsewhere. X.APP is an ordinary folder and is refused for its name alone.
    const Case cases[] = {
        {"a standard folder", [&] { return kit.folder("Plain"); }, true, {}},
        {"view settings only", [&] { return folderWith("View", "[Dolphin]\nViewMode=1\n"); }, true, {}},
        {"an icon of the user's",
         [&] { return folderWith("Mine", "[Desktop Entry]\nIcon=" + pictures + "/mine.png\n"); },
         true,
         {std::nullopt, {}, true, true}},
        {"a picture beside it",
         [&] {
             // A relative reference is resolved against the folder itself, not against the working
             // directory.
             std::string f = folderWith("Beside", "[Desktop Entry]\nIcon=./icon.png\n");
             writeText(f + "/icon.png", testPicture("beside"));
             return f;
         },
         true,
         {std::nullopt, {}, true, true}},
        {"a picture as a file address",
         [&] { return folderWith("Uri", "[Desktop Entry]\nIcon=file://" + pictures + "/mine.png\n"); },
         true,
         {std::nullopt, {}, true, true}},
        {"a themed icon's name",
         [&] { return folderWith("Named", "[Desktop Entry]\nIcon=folder-red\n"); },
         true,
         {std::nullopt, {}, true, false}},
        {"a FIFO picture",
         [&] { return folderWith("Fifo", "[Desktop Entry]\nIcon=" + pictures + "/fifo.png\n"); },
         true,
         {std::nullopt, {}, true, false}},
        {"a missing picture",
         [&] { return folderWith("Gone", "[Desktop Entry]\nIcon=" + pictures + "/no.png\n"); },
         true,
         {std::nullopt, {}, true, false}},
        {"a picture over 16 MiB",
         [&] { return folderWith("Huge", "[Desktop Entry]\nIcon=" + pictures + "/huge.png\n"); },
         true,
         {Kind::foreignIcon, Decor::foreignDecoration}},
        {"a picture that grows while read",
         [&] { return folderWith("Grows", "[Desktop Entry]\nIcon=" + pictures + "/grows.png\n"); },
         true,
         {Kind::io, Decor::iconChanged}},
        {"EmptyIcon",
         [&] { return folderWith("Empty", "[Desktop Entry]\nEmptyIcon=/a.png\n"); },
         true,
         {Kind::foreignIcon, Decor::foreignDecoration}},
        {"a hard-linked .directory",
         [&] {
             std::string f = folderWith("Hard", "[Dolphin]\nViewMode=1\n");
             // A second name for the same file: replacing `.directory` would part the two, so the
             // decoration counts as foreign although its text is harmless view settings.
             fs::create_hard_link(kit.directoryFile(f), kit.home + "/other-link");
             return f;
         },
         true,
         {Kind::foreignIcon, Decor::foreignDecoration}},
        {"a .directory that is a link",
         [&] {
             std::string f = kit.folder("Linked");
             // The target holds ordinary view settings, so the refusal can come just from the
             // link.
             writeText(kit.home + "/real.directory", "[Dolphin]\nViewMode=1\n");
             fs::create_symlink(kit.home + "/real.directory", kit.directoryFile(f));
             return f;
         },
         true,
         {Kind::foreignIcon, Decor::foreignDecoration}},
        {"a .directory that is a folder",
         [&] {
             std::string f = kit.folder("Nested");
             fs::create_directories(kit.directoryFile(f));
             return f;
         },
         true,
         {Kind::foreignIcon, Decor::foreignDecoration}},
        {"a folder that is a link",
         [&] {
             fs::create_symlink(kit.folder("Target"), kit.desktop + "/Shortcut");
             return kit.desktop + "/Shortcut";
         },
         true,
         {Kind::unsupported, refusal}},
        {"a folder reached through a link",
         [&] {
             // Here the last part of the path is a real folder and a part above it is the link;
             // that is refused as well.
             fs::create_symlink(kit.desktop, kit.home + "/DesktopLink");
             kit.folder("Through");
             return kit.home + "/DesktopLink/Through";
         },
         false,
         {Kind::unsupported, refusal}},
        {"a file",
         [&] {
             writeText(kit.desktop + "/notes.txt", "x");
             return kit.desktop + "/notes.txt";
         },
         true,
         {Kind::unsupported, refusal}},
        {"X.APP", [&] { return kit.folder("X.APP"); }, true, {Kind::unsupported, refusal}},
        {"a dot name on the Desktop",
         [&] { return kit.folder(".hidden-stuff"); },
         true,
         {Kind::unsupported, refusal}},
        {"a dot name elsewhere", [&] { return kit.folder(".other"); }, false, {}},
        {"a folder that is gone",
         [&] { return kit.desktop + "/Nothing"; },
         true,
         {Kind::unsupported, Decor::goneFolder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        // A new Decor for each case, so that nothing remembered from one picture can decide the
        // next.
        Outcome o = inspect(kit.fresh(), path, c.desktop);
        EXPECT_EQ(o.error, c.expected.error);
        if (c.expected.error) {
            EXPECT_EQ(o.message, c.expected.message);
        }
        EXPECT_EQ(o.digest, c.expected.digest);
        EXPECT_EQ(o.art, c.expected.art);
    }

    // A mount root is a volume, not a folder to theme.
    const std::string root = kit.folder("Volume");
    // The inode is read first through the plain implementation, so that the hook can mark this one
    // folder as a mount root and leave the status of others as it is.
    FileStatus st;
    PosixFolderFiles().status(AT_FDCWD, root, st);
    kit.files->statusHook = [ino = st.inode](FileStatus& s) {
        if (s.inode == ino) s.mountRoot = true;
    };
    EXPECT_EQ(inspect(kit.fresh(), root, true).error, Kind::unsupported);
}

TEST(InspectTest, DigestsTellIconsApartAndArtTellsPictures) {
    DecorKit kit;
    const std::string a = kit.folder("A"), b = kit.folder("B");
    // No icon was set through Decor here, so the picture folder has to be made by hand.
    fs::create_directories(kit.data + "/folder-icons");
    writeText(kit.picturePath(100), testPicture(Decor::artworkName(100)));
    writeText(kit.directoryFile(a), kit.ourIcon(100));
    writeText(kit.directoryFile(b), "[Dolphin]\nViewMode=1\n\n" + kit.ourIcon(100));
    Decor& d = kit.fresh();
    Decor::FolderState sa = d.inspect(a, true, std::nullopt), sb = d.inspect(b, true, std::nullopt);
    // The same picture by the same reference: the same digest, whatever else the file holds.
    EXPECT_EQ(sa.digest, sb.digest);
    EXPECT_EQ(sa.art, sha(testPicture("pack-0-0")));
    EXPECT_EQ(sa.reference, kit.picturePath(100));
    // The digest is made from the store's name, the reference and the art. Changing one of these
    // inputs changes what counts as our icon, and with it the digests already recorded.
    EXPECT_EQ(sa.digest, Decor::iconDigest("kde", kit.picturePath(100), sa.art));
    EXPECT_TRUE(d.matchesArtwork(*sa.art, 100));
    EXPECT_FALSE(d.matchesArtwork(*sa.art, 101));
    EXPECT_EQ(d.expectedArt(100, 4), d.expectedArt(100, 0));
    // Two entries are kept for style 100, for the arguments 4 and 0, although their art is equal.
    EXPECT_EQ(d.knownArt().at(100).size(), 2u);
}

TEST(InspectTest, TheKeyFollowsTheFolderNotItsName) {
    DecorKit kit;
    Decor& d = *kit.decor;
    const std::string a = kit.folder("A");
    const std::string key = d.inspect(a, true, std::nullopt).key;
    EXPECT_EQ(key.rfind("Decor.folder.", 0), 0u);
    // Four dots mean three parts after the prefix, as in Decor.folder.1.2.3.
    EXPECT_EQ(std::count(key.begin(), key.end(), '.'), 4);

    fs::rename(a, kit.desktop + "/B");
    // The last argument is the key the caller expects; the renamed folder still answers to it.
    EXPECT_EQ(d.inspect(kit.desktop + "/B", true, key).key, key);

    // Another folder under that name (the first one kept, so that its inode is not given out again).
    fs::rename(kit.desktop + "/B", kit.temp.path + "/Old");
    kit.folder("B");
    EXPECT_NE(d.inspect(kit.desktop + "/B", true, std::nullopt).key, key);
    // With an expected key, a different folder under the same name is an error and not a new
    // state, so a change planned for one folder can't land on another.
    EXPECT_THROW(d.inspect(kit.desktop + "/B", true, key), Decor::InspectError);
}

TEST(InspectTest, ErrorsAreClassifiedThroughTheirCauses) {
    using E = Decor::Error;
    EXPECT_TRUE(Decor::permissionDenied(E::posix(EACCES)));
    EXPECT_TRUE(Decor::permissionDenied(E::posix(EPERM)));
    EXPECT_TRUE(Decor::permissionDenied(E::gio(14, "denied")));
    EXPECT_FALSE(Decor::permissionDenied(E::posix(EIO)));
    E wrapped = E::problem("couldn't write");
    EXPECT_FALSE(Decor::permissionDenied(wrapped));
    // The outer error says nothing about permissions; the answer comes from the cause beneath it.
    wrapped.underlying = std::make_shared<E>(E::posix(EACCES));
    EXPECT_TRUE(Decor::permissionDenied(wrapped));

    EXPECT_TRUE(Decor::isMissing(E::posix(ENOENT)));
    EXPECT_TRUE(Decor::isMissing(E::posix(ENOTDIR)));
    EXPECT_TRUE(Decor::isMissing(E::gio(1, "not found")));
    E missingBelow = E::problem("outer");
    missingBelow.underlying = std::make_shared<E>(E::posix(ENOENT));
    // Unlike permissionDenied, isMissing looks at the outer error alone: a failure caused by a
    // missing file does not mean that the thing asked for is missing.
    EXPECT_FALSE(Decor::isMissing(missingBelow));
}

} // namespace
} // namespace kestrove
