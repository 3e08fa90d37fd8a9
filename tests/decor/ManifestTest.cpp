// The restore manifest: reading, moving a damaged one aside, repairing entries, settling pending ones,
// saving, and finding recorded folders again.
#include <QByteArray>
#include <gtest/gtest.h>

#include "DecorKit.h"

namespace kestrove {
namespace {

using namespace testing;
using Kind = Decor::Resolution::Kind;

std::string b64(const std::string& bytes) {
    // The digest is raw bytes, which JSON text can't carry as they are. An empty one encodes to an
    // empty string.
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// Joins one entry from plain text without escaping, so `key` and `path` must hold no quotes or
// backslashes. `digest` is given as raw bytes and encoded here. `extra` starts with its own comma
// and replaces the default pending and store keys, so passing "" leaves an entry without them.
std::string entryJson(const std::string& key, const std::string& path, const std::string& digest, int style,
                      const std::string& extra = R"(,"pending":false,"store":"kde")") {
    return R"({"key":")" + key + R"(","path":")" + path + R"(","digest":")" + b64(digest) + R"(","style":)" +
           std::to_string(style) + extra + "}";
}

// Wraps finished entries in the outer object. These tests load version 1 as good; passing 2 gives
// well-formed JSON that still counts as damaged.
std::string manifestJson(const std::vector<std::string>& entries, int version = 1) {
    std::string s = R"({"version":)" + std::to_string(version) + R"(,"folders":[)";
    for (std::size_t i = 0; i < entries.size(); ++i) s += (i ? "," : "") + entries[i];
    return s + "]}";
}

// GoogleTest builds a new fixture for each test, so manifests, records and themed folders don't
// carry over from one test to the next.
struct ManifestTest : ::testing::Test {
    DecorKit kit;
    void writeManifest(const std::string& text) {
        fs::create_directories(kit.data);
        writeText(kit.data + "/decor-manifest.json", text);
    }
    std::string manifestFile() { return kit.data + "/decor-manifest.json"; }
    // Finds moved-aside files by their prefix, since the end of the name varies. Directory order
    // is unspecified, hence the sort. The data folder must exist, or the iterator throws.
    std::vector<std::string> corruptCopies() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(kit.data))
            if (e.path().filename().string().rfind("decor-manifest.corrupt-", 0) == 0)
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Puts style `style`'s picture on `folder` by hand, as an earlier job would have.
    void theme(const std::string& folder, int style) {
        fs::create_directories(kit.data + "/folder-icons");
        writeText(kit.picturePath(style), testPicture(Decor::artworkName(style)));
        writeText(kit.directoryFile(folder), kit.ourIcon(style));
    }
    // Inspects the folder as it is on disk now. Tests take keys and digests from here, so their
    // entries agree with what the loader will find.
    Decor::FolderState state(const std::string& folder) {
        return kit.decor->inspect(folder, false, std::nullopt);
    }
};

TEST_F(ManifestTest, NoFileIsAnEmptyManifestAndNothingIsWritten) {
    Decor::Manifest m = kit.decor->loadManifest();
    EXPECT_TRUE(m.folders.empty());
    EXPECT_FALSE(kit.decor->manifestUnreadable());
    EXPECT_FALSE(exists(manifestFile()));
}

TEST_F(ManifestTest, ADamagedFileIsMovedAsideNeverOverAnEarlierCopy) {
    // The name a first damaged file gets with this seed and clock.
    writeManifest(manifestJson({}, 2));
    // The list is empty and the JSON is valid, so the version alone gets this file moved aside.
    kit.decor->loadManifest();
    std::vector<std::string> first = corruptCopies();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].rfind("decor-manifest.corrupt-" + std::to_string(kit.clock) + "-", 0), 0u);
    // Compares lengths only, because the last characters vary: prefix, a ten-digit clock, a dash,
    // six characters and ".json".
    EXPECT_EQ(first[0].size(), std::string("decor-manifest.corrupt-1766140000-abcdef.json").size());

    // The same name already taken by an older copy: that copy stays, the new one gets other characters.
    writeText(kit.data + "/" + first[0], "older copy");
    writeManifest(manifestJson({}, 2));
    // A new instance has no manifest in its cache, so this load has to read the file just written.
    Decor& d = kit.fresh();
    EXPECT_TRUE(d.loadManifest().folders.empty());
    EXPECT_FALSE(d.manifestUnreadable());
    std::vector<std::string> both = corruptCopies();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(readText(kit.data + "/" + first[0]), "older copy");
    EXPECT_FALSE(exists(manifestFile()));

    // Moving the damaged file away leaves its name free, so a save is allowed again. The exact
    // text also pins the format: compact, with "folders" before "version".
    d.saveManifest(Decor::Manifest{}, false);
    EXPECT_EQ(readText(manifestFile()), R"({"folders":[],"version":1})");

    // Other damage: bad JSON, a missing key, a mistyped value, bad base64.
    for (const char* text :
         {"{", R"({"folders":[]})", R"({"version":"1","folders":[]})",
          R"({"version":1,"folders":[{"key":"Decor.folder.1.2.3","path":"/a","digest":"%%","style":0}]})"}) {
        // The last text has a single entry with undecodable base64, and that condemns the whole
        // file. An entry that decodes but breaks a rule costs only itself, as the next test shows.
        SCOPED_TRACE(text);
        writeManifest(text);
        kit.fresh().loadManifest();
        EXPECT_FALSE(exists(manifestFile()));
        EXPECT_FALSE(kit.decor->manifestUnreadable());
    }
}

TEST_F(ManifestTest, UnsoundEntriesAreDroppedAndTheirRecordsKept) {
    std::string photos = kit.folder("Photos");
    theme(photos, 100);
    Decor::FolderState s = state(photos);
    // Key and digest come from the themed folder itself, so this entry matches the disk and has to
    // survive among the bad ones.
    const std::string good = entryJson(s.key, photos, *s.digest, 100);
    const std::string digest(32, 'd');
    // One broken rule per row: a relative path, a ".." part, a doubled slash, a trailing slash,
    // and a key without the "Decor.folder." prefix. The last row has a good path, so the key is
    // what rules it out.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"Decor.folder.1.2.3", "Desktop/Photos"},
        {"Decor.folder.1.2.4", kit.desktop + "/../Desktop/Photos"},
        {"Decor.folder.1.2.5", kit.desktop + "//Photos"},
        {"Decor.folder.1.2.6", kit.desktop + "/Photos/"},
        {"Other.1.2.7", photos},
    };
    std::vector<std::string> entries{good};
    for (const auto& [key, path] : bad) {
        entries.push_back(entryJson(key, path, digest, 100));
        kit.records->set(key, std::string("record"));
    }
    // Valid base64, but 31 bytes where a digest has 32. The file is therefore not damaged and just
    // this entry goes.
    entries.push_back(entryJson("Decor.folder.1.2.8", photos, std::string(31, 'x'), 100));
    kit.records->set("Decor.folder.1.2.8", std::string("record"));
    writeManifest(manifestJson(entries));

    Decor::Manifest m = kit.decor->loadManifest();
    ASSERT_EQ(m.folders.size(), 1u);
    EXPECT_EQ(m.folders[0].key, s.key);
    // Dropping an entry must not delete what is stored under its key; the record outlives the
    // manifest line.
    for (const auto& [key, path] : bad) EXPECT_TRUE(kit.records->contains(key)) << key;
    EXPECT_TRUE(kit.records->contains("Decor.folder.1.2.8"));
    // The list changed, so it was written back.
    EXPECT_EQ(kit.fresh().readManifest().folders.size(), 1u);
}

TEST_F(ManifestTest, OptionalKeysMayBeAbsentOrNullAndAnUnchangedManifestIsNotRewritten) {
    std::string photos = kit.folder("Photos");
    std::string music = kit.folder("Music");
    theme(photos, 100);
    theme(music, 101);
    Decor::FolderState p = state(photos), q = state(music);
    // The first entry leaves the optional keys out, the second spells two of them as null. Both
    // must load as not pending, without bookmark data, and with the store "kde".
    const std::string text = manifestJson(
        {entryJson(p.key, photos, *p.digest, 100, ""),
         entryJson(q.key, music, *q.digest, 101, R"(,"bookmarkData":null,"pending":null,"store":"kde")")});
    writeManifest(text);
    struct stat before {};
    ::stat(manifestFile().c_str(), &before);
    Decor::Manifest m = kit.decor->loadManifest();
    ASSERT_EQ(m.folders.size(), 2u);
    for (const auto& f : m.folders) {
        EXPECT_FALSE(f.pending);
        EXPECT_FALSE(f.bookmarkData);
        EXPECT_EQ(f.store, "kde");
    }
    struct stat after {};
    ::stat(manifestFile().c_str(), &after);
    // A save puts a new file in place by renaming, which changes the inode, so an equal inode
    // shows that no save took place. The text differs from a saved one too, as it has "version"
    // first.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readText(manifestFile()), text);
    // The cache answers later loads with a copy.
    m.folders.clear();
    EXPECT_EQ(kit.decor->loadManifest().folders.size(), 2u);
}

TEST_F(ManifestTest, PendingEntriesAreSettledOneOfFiveWays) {
    const std::string unsure = kit.folder("Unsure"), plain = kit.folder("Plain"),
                      before = kit.folder("Before"), user = kit.folder("User"), after = kit.folder("After");
    // Unsure: a decoration that cannot be verified. Plain: no icon. Before: still the icon it showed.
    // User: an icon of the user's. After: the new icon of the entry's style.
    writeText(kit.directoryFile(unsure), "[Desktop Entry]\nEmptyIcon=/x.png\nIcon=/y.png\n");
    theme(before, 100);
    writeText(kit.home + "/mine.png", testPicture("mine"));
    writeText(kit.directoryFile(user), "[Desktop Entry]\nIcon=" + kit.home + "/mine.png\n");
    theme(after, 102);
    auto key = [&](const std::string& f) { return kit.keyOf(f); };
    const Decor::FolderState b = state(before);
    // The digest in a pending entry is compared with the icon now on the folder. Before still
    // matches its digest, so the change to 103 didn't happen. After has style 102's icon, so its
    // change did. User and Plain match neither, and Unsure can't be judged.
    std::vector<std::string> entries{
        entryJson(key(unsure), unsure, "", 100, R"(,"pending":true,"store":"kde")"),
        entryJson(state(plain).key, plain, "", 101, R"(,"pending":true,"store":"kde")"),
        entryJson(b.key, before, *b.digest, 103, R"(,"pending":true,"store":"kde")"),
        entryJson(state(user).key, user, "", 101, R"(,"pending":true,"store":"kde")"),
        entryJson(state(after).key, after, "", 102, R"(,"pending":true,"store":"kde")"),
    };
    // Each record starts as "old", so the checks below can tell a rewritten record from a removed
    // or an untouched one.
    for (const std::string& f : {unsure, plain, before, user, after})
        kit.records->set(key(f), std::string("old"));
    writeManifest(manifestJson(entries));

    Decor::Manifest m = kit.fresh().loadManifest();
    // Plain and User are dropped; the other three keep the order they had in the file, which the
    // indexes below rely on.
    ASSERT_EQ(m.folders.size(), 3u);
    EXPECT_EQ(m.folders[0].path, unsure);
    EXPECT_TRUE(m.folders[0].pending);
    EXPECT_EQ(m.folders[1].path, before);
    EXPECT_FALSE(m.folders[1].pending);
    // The folder shows style 100's icon while the entry planned 103. The planned style was not
    // reached, so it is replaced by -1, and the old digest stays.
    EXPECT_EQ(m.folders[1].style, -1);
    EXPECT_EQ(m.folders[1].digest, *b.digest);
    EXPECT_EQ(m.folders[2].path, after);
    EXPECT_FALSE(m.folders[2].pending);
    EXPECT_EQ(m.folders[2].style, 102);
    // The entry came in with an empty digest; settling fills in the digest of the icon that is
    // there now.
    EXPECT_EQ(m.folders[2].digest, *state(after).digest);
    EXPECT_EQ(kit.decor->record(m.folders[1].key), b.digest);
    EXPECT_EQ(kit.decor->record(m.folders[2].key), state(after).digest);
    // A dropped entry takes its record along here, unlike the unsound entries of the earlier test,
    // whose records stay.
    EXPECT_FALSE(kit.records->contains(key(plain)));
    EXPECT_FALSE(kit.records->contains(key(user)));
    EXPECT_TRUE(kit.records->contains(key(unsure)));
    // The user's icon is untouched.
    EXPECT_EQ(readText(kit.directoryFile(user)), "[Desktop Entry]\nIcon=" + kit.home + "/mine.png\n");
}

// Unlike a damaged file, these are left where they are: no corrupt copy appears, loads give an
// empty manifest, and each save is refused, so nothing at that path is replaced.
TEST_F(ManifestTest, AnUnreadableManifestIsNeverWritten) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a folder in its place", [](const std::string& p) { fs::create_directories(p); }},
        {"a dangling link", [](const std::string& p) { fs::create_symlink("/nonexistent/manifest", p); }},
        {"a link to a good file",
         [](const std::string& p) {
             // The target is a valid manifest, so it is the link itself that gets refused.
             writeText(p + ".real", R"({"version":1,"folders":[]})");
             fs::create_symlink(p + ".real", p);
         }},
        {"a file over 64 MiB",
         [](const std::string& p) {
             writeText(p, "{");
             // Grows the file to one byte over the limit without writing that much data. Its
             // content is bad JSON as well, yet it isn't moved aside, so the size decides first.
             fs::resize_file(p, Decor::maxManifestSize + 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // Clears what the last case left, including the ".real" file. The error code keeps a
        // failed removal from throwing.
        fs::remove_all(kit.data, ignored);
        fs::create_directories(kit.data);
        c.make(manifestFile());
        Decor& d = kit.fresh();
        EXPECT_TRUE(d.loadManifest().folders.empty());
        EXPECT_TRUE(d.manifestUnreadable());
        Decor::Manifest one;
        one.folders.push_back(
            {"Decor.folder.1.2.3", kit.desktop + "/A", std::string(32, 'a'), 100, {}, false, "kde"});
        // Prepared and committed saves must both be refused, and with this exact message.
        for (bool preparing : {true, false}) {
            try {
                d.saveManifest(one, preparing);
                ADD_FAILURE() << "saved";
            } catch (const Decor::Problem& p) {
                EXPECT_STREQ(p.what(), Decor::unreadableManifest);
            }
        }
        EXPECT_TRUE(d.loadManifest().folders.empty());
        // A refused save leaves nothing behind: the entry isn't cached and no later save is asked
        // for. A committed save whose write fails does both, as the next test shows.
        EXPECT_FALSE(d.manifestNeedsSave());
        EXPECT_TRUE(exists(manifestFile()));
        EXPECT_TRUE(corruptCopies().empty());
    }
}

TEST_F(ManifestTest, SavesAreWholeAndPrivateAndPreparedOnesAreCachedOnlyOnDisk) {
    Decor& d = *kit.decor;
    // Another desktop's entry: carried along by every load, whatever is on disk.
    Decor::Manifest one;
    one.folders.push_back(
        {"Decor.folder.1.2.3", kit.desktop + "/A", std::string(32, 'a'), 100, {}, true, "gio"});
    d.saveManifest(one, true);
    struct stat st {};
    ASSERT_EQ(::stat(manifestFile().c_str(), &st), 0);
    // Checks the permission bits alone: the file is for its owner only, and so is the folder
    // around it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(kit.data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(kit.fresh().readManifest(), one);

    // A failing write: a prepared manifest stays out of the cache, a committed one goes in and is marked.
    Decor& e = *kit.decor;
    // Fills the new instance's cache with `one`, so the loads below show which manifest the cache
    // holds.
    EXPECT_EQ(e.loadManifest(), one);
    // Returns the error number to fail with, or 0 to let the step through. Failing just the rename
    // lets the earlier steps run, so the loop at the end also covers temporary files of failed
    // saves.
    kit.mutations.fail = [](const Mutation& m) { return m.op == "rename" ? EIO : 0; };
    Decor::Manifest two = one;
    // The two manifests differ in this flag alone, which is enough for the comparisons to tell
    // them apart.
    two.folders[0].pending = false;
    EXPECT_THROW(e.saveManifest(two, true), Decor::Failure);
    EXPECT_EQ(e.loadManifest(), one);
    EXPECT_THROW(e.saveManifest(two, false), Decor::Failure);
    EXPECT_EQ(e.loadManifest(), two);
    EXPECT_TRUE(e.manifestNeedsSave());
    kit.mutations.fail = nullptr;
    // Saving again once renames work clears the mark and brings the disk level with the cache.
    e.saveManifest(two, false);
    EXPECT_FALSE(e.manifestNeedsSave());
    EXPECT_EQ(kit.fresh().readManifest(), two);
    // No temporary file is left beside it.
    for (const auto& entry : fs::directory_iterator(kit.data))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
}

TEST_F(ManifestTest, ARecordedFolderIsFoundAgainByItsIdentityOnly) {
    const std::string photos = kit.folder("Photos");
    Decor::TrackedFolder entry{state(photos).key, photos, std::string(32, 'a'), 100, {}, false, "kde"};

    // resolveEntry() may rewrite the path of the entry it is given, so each step works on its own
    // copy of the recorded one.
    Decor::TrackedFolder same = entry;
    EXPECT_EQ(kit.decor->resolveEntry(same).kind, Kind::present);

    // Renamed on the Desktop: found, and the path follows.
    fs::rename(photos, kit.desktop + "/Pictures");
    Decor::TrackedFolder renamed = entry;
    Decor::Resolution r = kit.decor->resolveEntry(renamed);
    EXPECT_EQ(r.kind, Kind::present);
    EXPECT_EQ(r.path, kit.desktop + "/Pictures");
    EXPECT_EQ(renamed.path, kit.desktop + "/Pictures");

    // Another folder now at the recorded path is not taken; the volume is here, so the folder is gone.
    fs::rename(kit.desktop + "/Pictures", kit.temp.path + "/Elsewhere");
    kit.folder("Photos");
    Decor::TrackedFolder other = entry;
    EXPECT_EQ(kit.decor->resolveEntry(other).kind, Kind::gone);
    // An entry that resolves to gone keeps its recorded path.
    EXPECT_EQ(other.path, photos);

    // A path reached through a link is not followed; the folder behind it is found by identity.
    fs::remove(kit.desktop + "/Photos");
    const std::string moved = kit.folder("Moved");
    fs::create_symlink(moved, kit.desktop + "/Link");
    // The recorded path is the link, but the key belongs to Moved. The result must name Moved's
    // own path and not the link.
    Decor::TrackedFolder linked{
        state(moved).key, kit.desktop + "/Link", std::string(32, 'a'), 100, {}, false, "kde"};
    r = kit.decor->resolveEntry(linked);
    EXPECT_EQ(r.kind, Kind::present);
    EXPECT_EQ(r.path, moved);
}

TEST_F(ManifestTest, AFolderOnAVolumeThatIsNotMountedIsKept) {
    // The key carries the volume's id in capitals, while the mount table below has "1234-abcd".
    // The gone case holds only if the two are compared without regard to case.
    Decor::TrackedFolder entry{"Decor.folder.1234-ABCD.55.66",
                               "/media/u/Archive/Photos",
                               std::string(32, 'a'),
                               100,
                               {},
                               false,
                               "kde"};
    MountEntry root{1, "/", 8, 1, "root-uuid"};
    MountEntry archive{2, "/media/u/Archive", 8, 17, "1234-abcd"};
    MountEntry stick{3, "/media/u/Stick", 8, 33, "9999-0000"};

    // With the volume missing from the table, the folder's absence proves nothing, so the entry is
    // kept.
    kit.files->mountTable = std::vector<MountEntry>{root};
    Decor::TrackedFolder e = entry;
    EXPECT_EQ(kit.fresh().resolveEntry(e).kind, Kind::keep);
    // Another mounted volume doesn't change that; it has to be the one named in the key.
    kit.files->mountTable = std::vector<MountEntry>{root, stick};
    e = entry;
    EXPECT_EQ(kit.fresh().resolveEntry(e).kind, Kind::keep);
    // Its volume is mounted and the folder is not on it: gone.
    kit.files->mountTable = std::vector<MountEntry>{root, archive};
    e = entry;
    EXPECT_EQ(kit.fresh().resolveEntry(e).kind, Kind::gone);
    // A device-number key whose parent folder can't be reached: kept.
    Decor::TrackedFolder byDevice{
        "Decor.folder.2049.55.66", "/nonexistent/parent/Photos", std::string(32, 'a'), 100, {}, false, "kde"};
    EXPECT_EQ(kit.fresh().resolveEntry(byDevice).kind, Kind::keep);
}

} // namespace
} // namespace kestrove
