// Setting, exchanging, removing and reclaiming icons over the KDE store, with the manifest kept in step.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "DecorKit.h"

namespace kestrove {
namespace {

using namespace testing;
using Result = Decor::IconResult;

// Sets, replaces and removes folder icons one folder at a time and compares the outcome with the
// exact text of the folder's `.directory`, the manifest, the records and whatever is left in the
// stage and recovered places. The path is inspect, then a planned FolderChange, then a pending
// entry tracked in the manifest, then applyIcon, whose Result says how it ended. The manifest is a
// local of the test and is updated by reference. Races and failures are produced by hooks in
// kit.mutations, which run around a chosen file operation.
struct IconsTest : ::testing::Test {
    DecorKit kit;
    Decor& d() { return *kit.decor; }

    // Captures the folder's state at this moment as c.original, so a change made between plan and
    // applyIcon can be noticed. The style must have artwork, because the optional is dereferenced
    // unchecked.
    Decor::FolderChange plan(const std::string& url, int style,
                             std::optional<Decor::TrackedFolder> previous = std::nullopt) {
        Decor::FolderState st = d().inspect(url, true, std::nullopt);
        Decor::FolderChange c;
        c.url = url;
        c.image = *d().artwork(style);
        c.original = st;
        c.previous = previous;
        // The pending entry carries the digest of the icon shown now, not of the one to come; with
        // no icon it falls back to the previous entry's digest, then to an empty one.
        c.pending = {st.key, url,  st.digest.value_or(previous ? previous->digest : ""), style, {},
                     true,   "kde"};
        return c;
    }
    // Plans, records as pending, applies.
    Result apply(Decor::Manifest& m, const std::string& url, int style) {
        std::optional<Decor::TrackedFolder> previous;
        // The earlier entry is found by key rather than by path, so it would still be found after
        // a rename.
        const std::string key = d().inspect(url, true, std::nullopt).key;
        for (const auto& e : m.folders)
            if (e.key == key) previous = e;
        Decor::FolderChange c = plan(url, style, previous);
        // The pending entry has to be in the manifest before applyIcon runs, since applyIcon
        // settles that entry: committed on success, or taken out or put back on release.
        d().track(c.pending, m);
        return d().applyIcon(c, m);
    }
    // Another program puts its own file in place of the folder's `.directory`.
    void otherProgramWrites(const std::string& folder, const std::string& text) {
        // Writing beside the file and renaming over it swaps in a different file in one step, as
        // many programs save. fs::rename goes straight to the system and not through
        // kit.mutations, so a hook can call this without setting itself off again.
        writeText(folder + "/.other-program-tmp", text);
        fs::rename(folder + "/.other-program-tmp", kit.directoryFile(folder));
    }
    static timespec mtime(const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mtim;
    }
};

// Creating `.directory` inside the folder would move the folder's modification time to now.
// Finding 2000 s and 7 ns afterwards shows that applyIcon puts the time back to the nanosecond.
TEST_F(IconsTest, AStandardFolderGetsTheIconAndKeepsItsTimes) {
    const std::string a = kit.folder("A");
    ::utimensat(AT_FDCWD, a.c_str(), std::array<timespec, 2>{timespec{1000, 5}, timespec{2000, 7}}.data(), 0);
    Decor::Manifest m;
    ASSERT_EQ(apply(m, a, 100), Result::applied);
    EXPECT_EQ(readText(kit.directoryFile(a)), kit.ourIcon(100));
    EXPECT_EQ(readText(kit.picturePath(100)), testPicture("pack-0-0"));
    EXPECT_EQ(mtime(a).tv_sec, 2000);
    EXPECT_EQ(mtime(a).tv_nsec, 7);
    Decor::FolderState now = d().inspect(a, true, std::nullopt);
    ASSERT_EQ(m.folders.size(), 1u);
    EXPECT_FALSE(m.folders[0].pending);
    EXPECT_EQ(m.folders[0].digest, now.digest);
    EXPECT_EQ(d().record(now.key), now.digest);
    // The manifest passed here is empty, so the stored record alone proves ownership.
    EXPECT_TRUE(d().owns(now, Decor::Manifest{}));
    ASSERT_FALSE(kit.notes.empty());
    EXPECT_EQ(kit.notes.back(), (std::vector<std::string>{a, kit.directoryFile(a)}));
    EXPECT_TRUE(d().desktopChanged());
    EXPECT_FALSE(kit.stageLeft(a));
}

// The plan saw a folder without an icon, and applyIcon finds one. It must leave that file alone
// and, as the change has no previous entry, drop the pending entry instead of restoring one.
TEST_F(IconsTest, AFolderTheUserChangedAfterPlanningIsReleased) {
    const std::string a = kit.folder("A");
    Decor::Manifest m;
    Decor::FolderChange c = plan(a, 100);
    d().track(c.pending, m);
    const std::string mine = "[Desktop Entry]\nIcon=/usr/share/pixmaps/mine.png\n";
    writeText(kit.directoryFile(a), mine);
    EXPECT_EQ(d().applyIcon(c, m), Result::released);
    EXPECT_TRUE(m.folders.empty());
    EXPECT_EQ(readText(kit.directoryFile(a)), mine);
}

TEST_F(IconsTest, ViewSettingsStayByteForByteThroughThemeReplaceAndRestore) {
    const std::string a = kit.folder("A");
    // The CRLF line ends would show up a rewrite that normalises the text; the icon may add to
    // these bytes but not alter them.
    const std::string view = "[Dolphin]\r\nViewMode=1\r\nPreviewsShown=true\r\n";
    writeText(kit.directoryFile(a), view);
    Decor::Manifest m;
    ASSERT_EQ(apply(m, a, 100), Result::applied);
    EXPECT_EQ(readText(kit.directoryFile(a)), view + kit.ourIcon(100));

    ASSERT_EQ(apply(m, a, 101), Result::applied);
    // Replacing swaps our part and does not append a second one: the result is view plus icon 101,
    // with nothing left of icon 100.
    EXPECT_EQ(readText(kit.directoryFile(a)), view + kit.ourIcon(101));
    EXPECT_EQ(d().knownArt().at(101).at(4), sha(testPicture("pack-0-1")));
    EXPECT_FALSE(kit.stageLeft(a));

    Decor::FolderState s = d().inspect(a, false, std::nullopt);
    EXPECT_TRUE(d().removeIcon(a, s));
    EXPECT_EQ(readText(kit.directoryFile(a)), view);
    EXPECT_FALSE(kit.stageLeft(a));
    EXPECT_EQ(kit.recoveredCount(), 0u);

    // A folder of ours alone: its file goes with the icon.
    const std::string b = kit.folder("B");
    ASSERT_EQ(apply(m, b, 102), Result::applied);
    EXPECT_TRUE(d().removeIcon(b, d().inspect(b, false, std::nullopt)));
    // Without our icon the file would be empty, and the folder had none before, so the file itself
    // is removed.
    EXPECT_FALSE(exists(kit.directoryFile(b)));
    EXPECT_FALSE(kit.stageLeft(b));
}

TEST_F(IconsTest, WithoutExchangesTheIconIsSetInPlace) {
    const std::string a = kit.folder("A");
    Decor::Manifest m;
    ASSERT_EQ(apply(m, a, 100), Result::applied);
    // EINVAL is what rename answers on a file system without RENAME_EXCHANGE. A hook result of 0
    // lets the operation go ahead, so just the exchange fails and the replacement has to take
    // another way. The first icon is set before the hook because there was no file to exchange
    // with then.
    kit.mutations.fail = [](const Mutation& mu) {
        return mu.op == "rename" && mu.flags == RENAME_EXCHANGE ? EINVAL : 0;
    };
    ASSERT_EQ(apply(m, a, 101), Result::applied);
    EXPECT_EQ(readText(kit.directoryFile(a)), kit.ourIcon(101));
    EXPECT_FALSE(kit.stageLeft(a));
}

TEST_F(IconsTest, AFileAnotherProgramWroteDuringTheExchangeGoesBackOnTheFolder) {
    const std::string a = kit.folder("A");
    Decor::Manifest m;
    ASSERT_EQ(apply(m, a, 100), Result::applied);
    const Decor::TrackedFolder before = m.folders[0];
    const std::string theirs = "[Desktop Entry]\nIcon=/their/icon.png\n";
    bool raced = false;
    // The other program writes after our last check and right before the exchange, so the exchange
    // takes their file off the folder. The flag limits this to one write, because the undo is an
    // exchange as well and would otherwise be raced too.
    kit.mutations.before = [&](const Mutation& mu) {
        if (!raced && mu.op == "rename" && mu.flags == RENAME_EXCHANGE) {
            raced = true;
            otherProgramWrites(a, theirs);
        }
    };
    EXPECT_EQ(apply(m, a, 101), Result::released);
    EXPECT_TRUE(raced);
    EXPECT_EQ(readText(kit.directoryFile(a)), theirs);
    ASSERT_EQ(m.folders.size(), 1u);
    // The pending entry for 101 is replaced by the committed one for 100, exactly as it was before
    // the attempt.
    EXPECT_EQ(m.folders[0], before);
    EXPECT_FALSE(kit.stageLeft(a));
    EXPECT_EQ(kit.recoveredCount(), 0u);
}

TEST_F(IconsTest, AFileWrittenAgainDuringTheUndoIsKeptInRecovered) {
    const std::string a = kit.folder("A");
    Decor::Manifest m;
    ASSERT_EQ(apply(m, a, 100), Result::applied);
    int exchanges = 0;
    // Exchange 1 puts icon 101 on the folder and takes icon-1 off. Before exchange 2, the undo,
    // the other program replaces 101 with icon-2, so the undo returns icon-1 and takes icon-2 off.
    // That file is not ours and has no place left on the folder, so it must be kept rather than
    // deleted.
    kit.mutations.before = [&](const Mutation& mu) {
        if (mu.op == "rename" && mu.flags == RENAME_EXCHANGE && ++exchanges <= 2)
            otherProgramWrites(a,
                               "[Desktop Entry]\nIcon=/their/icon-" + std::to_string(exchanges) + ".png\n");
    };
    EXPECT_EQ(apply(m, a, 101), Result::released);
    // The first file goes back on the folder; the second, displaced by the undo, is kept.
    EXPECT_EQ(readText(kit.directoryFile(a)), "[Desktop Entry]\nIcon=/their/icon-1.png\n");
    ASSERT_EQ(kit.recoveredCount(), 1u);
    const auto slot = *fs::directory_iterator(kit.data + "/recovered");
    EXPECT_EQ(readText(slot.path().string() + "/.directory"), "[Desktop Entry]\nIcon=/their/icon-2.png\n");
    const std::string origin = readText(slot.path().string() + "/origin.txt");
    EXPECT_NE(origin.find("path: " + kit.directoryFile(a)), std::string::npos);
    EXPECT_NE(origin.find("time: 2025-12-19T"), std::string::npos);
    EXPECT_NE(origin.find("reason: "), std::string::npos);
    // Seventeen characters cover the time stamp and its dash: 8 for the day, T, 6 for the time, Z
    // and "-". Comparing them literally needs a kit clock that stands still.
    EXPECT_EQ(slot.path().filename().string().substr(0, 17), "20251219T102640Z-");
    EXPECT_FALSE(kit.stageLeft(a));
}

TEST_F(IconsTest, AnIconThatAppearsAfterTheWriteIsNotConfirmedAsOurs) {
    const std::string a = kit.folder("A");
    Decor::Manifest m;
    // A folder without a `.directory` gets its file by a link, and here the file is replaced just
    // after that. The check that follows the write then sees a foreign icon, so the entry must
    // stay pending and no record may be stored.
    kit.mutations.after = [&](const Mutation& mu) {
        if (mu.op == "link") otherProgramWrites(a, "[Desktop Entry]\nIcon=/their/icon.png\n");
    };
    EXPECT_EQ(apply(m, a, 100), Result::unconfirmed);
    ASSERT_EQ(m.folders.size(), 1u);
    EXPECT_TRUE(m.folders[0].pending);
    EXPECT_FALSE(d().record(m.folders[0].key));
}

TEST_F(IconsTest, ARemovalChecksTheIconAgainFirst) {
    const std::string a = kit.folder("A");
    Decor::Manifest m;
    ASSERT_EQ(apply(m, a, 100), Result::applied);
    Decor::FolderState seen = d().inspect(a, false, std::nullopt);
    const std::string mine = "[Desktop Entry]\nIcon=/mine.png\n";
    writeText(kit.directoryFile(a), mine);
    EXPECT_FALSE(d().removeIcon(a, seen));
    EXPECT_EQ(readText(kit.directoryFile(a)), mine);

    // During the removal itself: the user's file goes back, and the removal fails.
    writeText(kit.directoryFile(a), kit.ourIcon(100));
    // The state has to be taken again, because removeIcon compares the folder with the state it is
    // given.
    seen = d().inspect(a, false, std::nullopt);
    // This write comes after removeIcon has checked the icon and before it moves the file, so the
    // file it moves is the user's and has to go back.
    kit.mutations.before = [&](const Mutation& mu) {
        if (mu.op == "rename" && mu.name == ".directory") otherProgramWrites(a, mine);
    };
    EXPECT_FALSE(d().removeIcon(a, seen));
    EXPECT_EQ(readText(kit.directoryFile(a)), mine);
    EXPECT_FALSE(kit.stageLeft(a));
    EXPECT_EQ(kit.recoveredCount(), 0u);
}

TEST_F(IconsTest, OwnershipTrackAndRelease) {
    const std::string digest(32, 'd'), other(32, 'o');
    Decor::FolderState s{"Decor.folder.1.2.3", digest, std::nullopt, "/x"};
    Decor::Manifest m;
    EXPECT_FALSE(d().owns(s, m));
    m.folders.push_back({s.key, "/a", other, 100, {}, false, "kde"});
    // An entry for the same key with another digest proves nothing.
    EXPECT_FALSE(d().owns(s, m));
    // Records hold the digest's bytes in base64. A matching record is enough even though the entry
    // still disagrees.
    kit.records->set(s.key, QByteArray::fromStdString(digest).toBase64().toStdString());
    EXPECT_TRUE(d().owns(s, m));
    // A folder that shows no icon is not owned, whatever the record says.
    EXPECT_FALSE(d().owns(Decor::FolderState{s.key, std::nullopt, std::nullopt, std::nullopt}, m));
    Decor::Manifest viaEntry;
    viaEntry.folders.push_back({"Decor.folder.9.9.9", "/b", digest, 100, {}, false, "kde"});
    EXPECT_TRUE(d().owns(Decor::FolderState{"Decor.folder.9.9.9", digest, std::nullopt, "/x"}, viaEntry));
    // Another store's entry does not say the icon is ours here.
    viaEntry.folders[0].store = "gio";
    EXPECT_FALSE(d().owns(Decor::FolderState{"Decor.folder.9.9.9", digest, std::nullopt, "/x"}, viaEntry));

    Decor::Manifest five;
    for (int i = 0; i < 5; ++i)
        five.folders.push_back(
            {"Decor.folder.1.1." + std::to_string(i), "/f", digest, 100, {}, false, "kde"});
    Decor::TrackedFolder third = five.folders[2];
    third.style = 103;
    // An entry with the same key and store is replaced where it stands, so the list keeps its
    // order and its length of 5. The same key under another store is a different entry and makes
    // it 6.
    d().track(third, five);
    ASSERT_EQ(five.folders.size(), 5u);
    EXPECT_EQ(five.folders[2].style, 103);
    Decor::TrackedFolder gio = third;
    gio.store = "gio";
    d().track(gio, five);
    EXPECT_EQ(five.folders.size(), 6u);

    Decor::Manifest twice;
    twice.folders = {{"Decor.folder.7", "/a", digest, 100, {}, true, "kde"},
                     {"Decor.folder.8", "/b", digest, 100, {}, false, "kde"},
                     {"Decor.folder.7", "/c", digest, 101, {}, true, "kde"}};
    // Release goes by original.key and pending.store. Both entries for folder 7 go, and as the
    // change has no previous entry none is put back.
    Decor::FolderChange c;
    c.original.key = "Decor.folder.7";
    c.pending.store = "kde";
    d().release(c, twice);
    ASSERT_EQ(twice.folders.size(), 1u);
    EXPECT_EQ(twice.folders[0].key, "Decor.folder.8");
}

TEST_F(IconsTest, AStrayIconOfOursIsReclaimed) {
    const std::string a = kit.folder("A");
    fs::create_directories(kit.data + "/folder-icons");
    writeText(kit.picturePath(3), testPicture("folder-3"));
    // Written by hand, so neither a record nor a manifest entry vouches for this icon.
    writeText(kit.directoryFile(a), "[Dolphin]\nViewMode=1\n" + kit.ourIcon(3));
    Decor::FolderState s = d().inspect(a, true, std::nullopt);
    int asked = 0;
    Decor::FolderState after = d().reclaim(s, a, Decor::Manifest{}, [&] {
        ++asked;
        return false;
    });
    EXPECT_FALSE(after.digest);
    EXPECT_EQ(readText(kit.directoryFile(a)), "[Dolphin]\nViewMode=1\n");
    EXPECT_EQ(asked, 1); // a picture in our folder is ours: no art to compare, once before the removal
    // Our picture copied elsewhere is told by its art.
    const std::string c = kit.folder("C");
    // The same bytes outside our picture folder: the reference no longer tells, so the art is
    // compared style by style, with the callback asked before each.
    writeText(kit.home + "/copy.png", testPicture("folder-3"));
    writeText(kit.directoryFile(c), "[Desktop Entry]\nIcon=" + kit.home + "/copy.png\n");
    asked = 0;
    EXPECT_FALSE(kit.fresh()
                     .reclaim(d().inspect(c, true, std::nullopt), c, Decor::Manifest{},
                              [&] {
                                  ++asked;
                                  return false;
                              })
                     .digest);
    EXPECT_EQ(asked, 5); // styles 0 to 3, then once before the removal
    // A user's icon is not.
    const std::string b = kit.folder("B");
    writeText(kit.home + "/mine.png", testPicture("mine"));
    writeText(kit.directoryFile(b), "[Desktop Entry]\nIcon=" + kit.home + "/mine.png\n");
    Decor::FolderState u = d().inspect(b, true, std::nullopt);
    // An icon that matches no artwork comes back as the unchanged state, and its file stays.
    EXPECT_EQ(d().reclaim(u, b, Decor::Manifest{}, [] { return false; }), u);
    EXPECT_TRUE(exists(kit.directoryFile(b)));
}

TEST_F(IconsTest, TheDesktopIsToldOnceAfterChanges) {
    const std::string a = kit.folder("A");
    Decor::Manifest m;
    ASSERT_EQ(apply(m, a, 100), Result::applied);
    kit.notes.clear();
    // The first call sends the note and clears the flag, so the second has nothing to tell.
    d().flushDesktopChange();
    d().flushDesktopChange();
    EXPECT_EQ(kit.notes, (std::vector<std::vector<std::string>>{{kit.desktop}}));
    EXPECT_FALSE(d().desktopChanged());
}

TEST_F(IconsTest, WhatAnInterruptedWriteLeftIsResolved) {
    const std::string a = kit.folder("A"), b = kit.folder("B"), c = kit.folder("C");
    const std::string view = "[Dolphin]\nViewMode=1\n";
    // A: only our icon. B: the folder's file with our icon. C: something of the user's.
    writeText(a + "/.kestrove-stage-0000000000000001", kit.ourIcon(100));
    writeText(kit.directoryFile(b), view);
    // Apart from our icon this holds just what the folder's own file has, so dropping it loses
    // nothing.
    writeText(b + "/.kestrove-stage-0000000000000002", view + kit.ourIcon(101));
    writeText(kit.directoryFile(c), view);
    // ViewMode=2 is found nowhere else, so this file must be moved to recovered and not deleted.
    writeText(c + "/.kestrove-stage-0000000000000003", "[Dolphin]\nViewMode=2\n");
    for (const std::string& f : {a, b, c}) d().tidy(f);
    EXPECT_FALSE(kit.stageLeft(a));
    EXPECT_FALSE(kit.stageLeft(b));
    EXPECT_FALSE(kit.stageLeft(c));
    EXPECT_EQ(readText(kit.directoryFile(b)), view);
    ASSERT_EQ(kit.recoveredCount(), 1u);
    const auto slot = *fs::directory_iterator(kit.data + "/recovered");
    EXPECT_EQ(readText(slot.path().string() + "/.directory"), "[Dolphin]\nViewMode=2\n");
    EXPECT_NE(slot.path().filename().string().find("-C"), std::string::npos);
}

} // namespace
} // namespace kestrove
