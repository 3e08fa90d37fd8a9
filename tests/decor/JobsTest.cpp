// The two folder jobs over the KDE store: theming the Desktop with a pack, and restoring every icon of ours.
#include <gtest/gtest.h>

#include "DecorKit.h"
#include "core/Log.h"

namespace kestrove {
namespace {

using namespace testing;
using Report = Decor::Report;

// Runs whole jobs, decorate and restoreFolders, and checks their totals against the folders, the
// manifest and the records. The numbers given to report() are updated, matched, kept and failed,
// in that order. A theming job saves its entries as pending, sets the icons, then saves the
// entries as committed, so many tests make one of these steps fail or cancel between them. The
// Decor keeps the manifest in memory as well as on disk. Desk::onDisk() therefore replaces the
// kit's Decor with a new one to read the file, and what the old one held in memory is gone
// afterwards.
Report report(int updated, int matched, int kept, int failed, bool denied = false) {
    return Report{updated, matched, kept, failed, denied};
}

// A home with a Desktop, the decoration over it, and a count of manifest writes.
struct Desk {
    DecorKit kit;
    Decor& d() { return *kit.decor; }
    int manifestWrites = 0;

    Desk() {
        // A save writes a temporary file and renames it over the manifest, so counting these
        // renames counts the saves. The hook holds `this`, so a Desk must stay where it was built.
        // A test that assigns its own `after` hook stops the counting.
        kit.mutations.after = [this](const Mutation& m) {
            if (m.op == "rename" && m.name.rfind("decor-manifest.json.tmp-", 0) == 0) ++manifestWrites;
        };
    }
    Report decorate(int pack, bool refresh = false) {
        return d().decorate(pack, refresh, [] { return false; });
    }
    Report restore() {
        return d().restoreFolders([] { return false; });
    }
    // The manifest as the next process finds it.
    Decor::Manifest onDisk() { return kit.fresh().loadManifest(); }
    std::string manifestFile() { return kit.data + "/decor-manifest.json"; }
    // A folder with an icon of the user's own: a picture of theirs.
    std::string userFolder(const std::string& name) {
        const std::string f = kit.folder(name);
        // The word "user" in the picture's seed keeps its art different from that of our styles.
        writeText(kit.home + "/" + name + ".png", testPicture("user " + name));
        writeText(kit.directoryFile(f), "[Desktop Entry]\nIcon=" + kit.home + "/" + name + ".png\n");
        return f;
    }
    // Records a committed entry for a folder that shows `style`, as an earlier job would have.
    Decor::TrackedFolder commitByHand(const std::string& folder, int style, Decor::Manifest& m) {
        // Leaves the same three traces as a finished job: the icon on the folder, a committed
        // entry in the manifest and the record. `m` must already hold the earlier entries, because
        // it is saved whole.
        fs::create_directories(folder);
        kit.themeByHand(folder, style);
        const Decor::FolderState st = d().inspect(folder, false, std::nullopt);
        Decor::TrackedFolder e{st.key, folder, *st.digest, style, {}, false, "kde"};
        d().track(e, m);
        d().saveManifest(m, false);
        kit.records->set(st.key, QByteArray::fromStdString(*st.digest).toBase64().toStdString());
        return e;
    }
};

// Tests with one scene use the Desk they inherit; those that loop over cases build a new Desk for
// each, so that no case sees another's files.
struct JobsTest : ::testing::Test, Desk {};

// Bad input and a listing that breaks give one failure for the job, not one per folder. EACCES and
// EPERM are reported as denied with no failure counted, and having no Desktop is neither. The
// largest int is among the pack numbers because arithmetic done on it before the range check would
// overflow.
TEST_F(JobsTest, EveryEarlyEndFailsOnceAndTouchesNothing) {
    struct Case {
        const char* what;
        std::function<void(DecorKit&)> arrange;
        int pack;
        Report expected;
    };
    const std::vector<Case> cases{
        {"an empty Desktop", [](DecorKit&) {}, 0, report(0, 0, 0, 0)},
        {"pack 9", [](DecorKit&) {}, 9, report(0, 0, 0, 1)},
        {"a huge pack number", [](DecorKit&) {}, 2147483647, report(0, 0, 0, 1)},
        {"a negative pack number", [](DecorKit&) {}, -1, report(0, 0, 0, 1)},
        {"a missing picture", [](DecorKit& k) { k.missingArtwork.insert("pack-1-2"); }, 1,
         report(0, 0, 0, 1)},
        {"no Desktop (nothing is tried)", [](DecorKit& k) { k.hasDesktop = false; }, 0, report(0, 0, 0, 0)},
        {"a listing refused", [](DecorKit& k) { k.files->listFail = [](int) { return EACCES; }; }, 0,
         report(0, 0, 0, 0, true)},
        {"a listing not permitted", [](DecorKit& k) { k.files->listFail = [](int) { return EPERM; }; }, 0,
         report(0, 0, 0, 0, true)},
        {"a listing that fails", [](DecorKit& k) { k.files->listFail = [](int) { return EIO; }; }, 0,
         report(0, 0, 0, 1)},
        {"an unreadable manifest",
         [](DecorKit& k) { fs::create_directories(k.data + "/decor-manifest.json"); }, 0, report(0, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecorKit k;
        // A damaged manifest shows whether the job loaded it: loading moves it aside.
        fs::create_directories(k.data);
        // The unreadable case makes a folder under the manifest's name, so no file may be there
        // first. The cases are recognised by their text here and below; rewording one means
        // changing these comparisons too.
        if (std::string(c.what) != "an unreadable manifest") writeText(k.data + "/decor-manifest.json", "{");
        c.arrange(k);
        // Made after arrange, so the job starts from the altered kit.
        Decor& d = k.fresh();
        const bool emptyDesktop = std::string(c.what) == "an empty Desktop";
        if (!emptyDesktop) k.folder("Photos");
        // Reset here so that the count covers the job alone and not the preparation.
        k.mutations.count = 0;
        EXPECT_EQ(d.decorate(c.pack, false, [] { return false; }), c.expected);
        EXPECT_FALSE(exists(k.directoryFile(k.desktop + "/Photos")));
        // A manifest that still reads "{" was not loaded, and a mutation count of 0 shows that
        // nothing else was written. The two cases left out are not held to that.
        if (!emptyDesktop && std::string(c.what) != "an unreadable manifest") {
            EXPECT_EQ(readText(k.data + "/decor-manifest.json"), "{");
            EXPECT_EQ(k.mutations.count, 0);
        }
    }
}

TEST_F(JobsTest, FoldersAreThemedInTheFileManagersOrderAndThePicturesSpreadEvenly) {
    // Created out of order; numbers compare by value and case is not significant.
    for (const char* name : {"x10", "c", "a", "x2", "B"}) kit.folder(name);
    writeText(kit.desktop + "/notes.txt", "not a folder");
    kit.folder(".hidden-by-dot");
    kit.folder("Listed");
    writeText(kit.desktop + "/.hidden", "Listed\n");

    // In order the folders are a, B, c, x2, x10: case is ignored, and 2 comes before 10. Pack 0
    // has the four styles 100 to 103, so the fifth folder starts again at 100. The dot folder and
    // the one named in `.hidden` appear in no total.
    EXPECT_EQ(decorate(0), report(5, 0, 0, 0));
    EXPECT_EQ(kit.styleOn(kit.desktop + "/a"), 100);
    EXPECT_EQ(kit.styleOn(kit.desktop + "/B"), 101);
    EXPECT_EQ(kit.styleOn(kit.desktop + "/c"), 102);
    EXPECT_EQ(kit.styleOn(kit.desktop + "/x2"), 103);
    EXPECT_EQ(kit.styleOn(kit.desktop + "/x10"), 100);
    EXPECT_EQ(kit.styleOn(kit.desktop + "/.hidden-by-dot"), -2);
    EXPECT_EQ(kit.styleOn(kit.desktop + "/Listed"), -2);

    const Decor::Manifest m = onDisk();
    ASSERT_EQ(m.folders.size(), 5u);
    for (const Decor::TrackedFolder& e : m.folders) {
        EXPECT_FALSE(e.pending);
        EXPECT_EQ(e.store, "kde");
        // The committed digest has to agree in both places, since either can later prove that the
        // icon is ours.
        EXPECT_EQ(kit.decor->record(e.key), e.digest);
    }
}

TEST_F(JobsTest, UsageCountsComeFromCommittedEntries) {
    // Outside the Desktop, so the job does not theme these folders, yet their entries count as use
    // of a style.
    fs::create_directories(kit.home + "/Elsewhere");
    Decor::Manifest m;
    commitByHand(kit.home + "/Elsewhere/one", 0, m);
    commitByHand(kit.home + "/Elsewhere/two", 0, m);
    commitByHand(kit.home + "/Elsewhere/three", 1, m);
    // A pending entry of style 2 does not count.
    Decor::TrackedFolder pending = commitByHand(kit.home + "/Elsewhere/four", 2, m);
    // Tracking it again under the same key turns the committed entry into a pending one. No new
    // Decor may be made before decorate, because a load settles pending entries.
    pending.pending = true;
    d().track(pending, m);
    d().saveManifest(m, true);
    kit.folder("n1");
    kit.folder("n2");
    kit.folder("n3");
    EXPECT_EQ(decorate(5), report(3, 0, 0, 0));
    // Style 0 is used twice and style 1 once, while 2, 3 and 4 count as unused, so the three
    // folders get 2, 3 and 4. Had the pending entry counted, n1 would not have got 2.
    EXPECT_EQ(kit.styleOn(kit.desktop + "/n1"), 2);
    EXPECT_EQ(kit.styleOn(kit.desktop + "/n2"), 3);
    EXPECT_EQ(kit.styleOn(kit.desktop + "/n3"), 4);
}

TEST_F(JobsTest, ASecondRunMatchesAndARefreshTellsTheFileManagers) {
    const std::string a = kit.folder("a"), b = kit.folder("b");
    ASSERT_EQ(decorate(0), report(2, 0, 0, 0));
    const std::string before = readText(kit.directoryFile(a));
    kit.notes.clear();
    manifestWrites = 0;
    kit.mutations.count = 0;
    // When the icons already match, the job must not write at all: no save, no note to the file
    // managers and no file operation.
    EXPECT_EQ(decorate(0), report(0, 2, 0, 0));
    EXPECT_EQ(manifestWrites, 0);
    EXPECT_TRUE(kit.notes.empty());
    EXPECT_EQ(kit.mutations.count, 0);

    // In a new process too, and with a refresh each folder and its record are told, then the Desktop once.
    kit.fresh();
    // A refresh sends notes and nothing more. The folders still count as matched, and neither
    // their files nor the manifest are written.
    EXPECT_EQ(decorate(0, true), report(0, 2, 0, 0));
    EXPECT_EQ(manifestWrites, 0);
    EXPECT_EQ(readText(kit.directoryFile(a)), before);
    const std::vector<std::vector<std::string>> told{
        {a, a + "/.directory"}, {b, b + "/.directory"}, {kit.desktop}};
    EXPECT_EQ(kit.notes, told);
}

TEST_F(JobsTest, AnotherPackReplacesTheIcons) {
    const std::string a = kit.folder("a"), b = kit.folder("b");
    ASSERT_EQ(decorate(0), report(2, 0, 0, 0));
    EXPECT_EQ(decorate(1), report(2, 0, 0, 0));
    // Pack 1 starts at 104, and the folders keep their places in the order.
    EXPECT_EQ(kit.styleOn(a), 104);
    EXPECT_EQ(kit.styleOn(b), 105);
    const Decor::Manifest m = onDisk();
    ASSERT_EQ(m.folders.size(), 2u);
    EXPECT_EQ(m.folders[0].style, 104);
    EXPECT_EQ(kit.decor->record(m.folders[0].key), m.folders[0].digest);
    // The replaced icons were our own, so nothing had to be put aside.
    EXPECT_EQ(kit.recoveredCount(), 0u);
}

TEST_F(JobsTest, AFolderRenamedOnTheDesktopIsMatchedAtItsNewPath) {
    const std::string a = kit.folder("a");
    ASSERT_EQ(decorate(0), report(1, 0, 0, 0));
    fs::rename(a, kit.desktop + "/z");
    manifestWrites = 0;
    EXPECT_EQ(decorate(0), report(0, 1, 0, 0));
    // The key is unchanged, so the folder is matched and just the path in its entry is corrected.
    // One save does that; with no icon to set there is no pending save before it.
    EXPECT_EQ(manifestWrites, 1);
    const Decor::Manifest m = onDisk();
    ASSERT_EQ(m.folders.size(), 1u);
    EXPECT_EQ(m.folders[0].path, kit.desktop + "/z");
}

TEST_F(JobsTest, TheUsersIconsAreKeptAndStraysOfOursAreTakenBackAndThemed) {
    const std::string user = userFolder("Mine");
    const std::string userText = readText(kit.directoryFile(user));
    const std::string foreign = kit.folder("Unsure");
    // With EmptyIcon present the inspection refuses to judge the decoration, so the folder counts
    // as kept although it also has an Icon line.
    writeText(kit.directoryFile(foreign), "[Desktop Entry]\nEmptyIcon=/x.png\nIcon=/y.png\n");
    const std::string stray = kit.folder("Stray");
    // Our picture, but with no entry or record, so the job has to recognise it by itself before it
    // may replace it.
    kit.themeByHand(stray, 103);
    const std::string plain = kit.folder("Plain");

    // Plain is themed in the scan (100); the stray is taken back and themed after it (101).
    EXPECT_EQ(decorate(0), report(2, 0, 2, 0));
    EXPECT_EQ(readText(kit.directoryFile(user)), userText);
    EXPECT_EQ(readText(kit.directoryFile(foreign)), "[Desktop Entry]\nEmptyIcon=/x.png\nIcon=/y.png\n");
    EXPECT_EQ(kit.styleOn(plain), 100);
    EXPECT_EQ(kit.styleOn(stray), 101);
    EXPECT_EQ(onDisk().folders.size(), 2u);
}

TEST_F(JobsTest, ACancelDuringTheScanChangesNothingAndOneWhileApplyingReleasesTheRest) {
    for (const char* name : {"a", "b", "c"}) kit.folder(name);
    // Cancelled from the first question on: no total, no file operation and not even a manifest.
    EXPECT_EQ(d().decorate(0, false, [] { return true; }), report(0, 0, 0, 0));
    EXPECT_EQ(kit.mutations.count, 0);
    EXPECT_FALSE(exists(manifestFile()));

    // Cancelled once the first icon is set.
    bool cancel = false;
    // A link named `.directory` is the moment the first folder's icon appears. The entries of b
    // and c are pending by then and have to be released, and a cancelled folder is not counted as
    // failed.
    kit.mutations.after = [&](const Mutation& m) {
        if (m.op == "link" && m.name == ".directory") cancel = true;
    };
    EXPECT_EQ(d().decorate(0, false, [&] { return cancel; }), report(1, 0, 0, 0));
    EXPECT_EQ(kit.styleOn(kit.desktop + "/a"), 100);
    EXPECT_EQ(kit.styleOn(kit.desktop + "/b"), -2);
    EXPECT_EQ(kit.styleOn(kit.desktop + "/c"), -2);
    // The released entries are gone from the cache and from the file alike.
    const Decor::Manifest cached = d().loadManifest();
    ASSERT_EQ(cached.folders.size(), 1u);
    EXPECT_FALSE(cached.folders[0].pending);
    EXPECT_EQ(onDisk(), cached);
}

TEST_F(JobsTest, AFailedPreparedSaveTouchesNoIconAndLeavesNoPendingEntries) {
    for (const char* name : {"a", "b", "c"}) kit.folder(name);
    // Lets the temporary file be written and fails its rename into place, so the new manifest
    // never takes effect.
    kit.mutations.fail = [](const Mutation& m) {
        return m.op == "rename" && m.name.rfind("decor-manifest.json.tmp-", 0) == 0 ? EIO : 0;
    };
    // Without a saved pending entry, an icon set now could not be traced after a crash. The job
    // therefore gives up all three folders before touching one, and forgets their entries.
    EXPECT_EQ(decorate(0), report(0, 0, 0, 3));
    for (const char* name : {"a", "b", "c"})
        EXPECT_FALSE(exists(kit.directoryFile(kit.desktop + "/" + name)));
    EXPECT_TRUE(d().loadManifest().folders.empty());

    kit.mutations.fail = nullptr;
    EXPECT_EQ(decorate(0), report(3, 0, 0, 0));
}

TEST_F(JobsTest, AFailedCommitIsWrittenByTheNextJob) {
    for (const char* name : {"a", "b"}) kit.folder(name);
    int writes = 0;
    kit.mutations.fail = [&](const Mutation& m) {
        if (m.op != "rename" || m.name.rfind("decor-manifest.json.tmp-", 0) != 0) return 0;
        // The first save is the one with pending entries and the second is the commit, so the
        // icons are set by the time this fails. The lost commit adds one failure to the two
        // updated folders.
        return ++writes == 2 ? EIO : 0;
    };
    EXPECT_EQ(decorate(0), report(2, 0, 0, 1));
    EXPECT_TRUE(d().manifestNeedsSave());
    // On disk the entries are still pending, in the cache committed.
    for (const Decor::TrackedFolder& e : d().loadManifest().folders) EXPECT_FALSE(e.pending);

    // Nothing is left to theme, yet the owed save is made, which brings the file level with the
    // cache.
    EXPECT_EQ(decorate(0), report(0, 2, 0, 0));
    EXPECT_FALSE(d().manifestNeedsSave());
    const Decor::Manifest m = onDisk();
    ASSERT_EQ(m.folders.size(), 2u);
    for (const Decor::TrackedFolder& e : m.folders) EXPECT_FALSE(e.pending);
}

TEST_F(JobsTest, WithoutAnIconStoreOrADesktopNothingIsTriedAndTheLogSaysWhyOnce) {
    std::vector<std::string> logged;
    // The sink refers to the local `logged`, so it has to be taken out again before the test ends.
    setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    kit.store = nullptr;
    kit.folder("a");
    Decor& d = kit.fresh();
    Report none = report(0, 0, 0, 0);
    none.noIconStore = true;
    EXPECT_EQ(d.decorate(0, false, [] { return false; }), none);
    EXPECT_EQ(d.decorate(1, false, [] { return false; }), none);
    EXPECT_EQ(d.restoreFolders([] { return false; }), none);
    EXPECT_EQ(kit.mutations.count, 0);
    // Three jobs on the same Decor give one line, so the reason is logged once per Decor and not
    // once per job.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("Folder icons can't be changed on this desktop: ", 0), 0u) << logged[0];

    // No Desktop: the log tells that, not that the file manager keeps no icons.
    logged.clear();
    // There is still no icon store, yet neither the report nor the log mentions it: the missing
    // Desktop is found first and decides the answer.
    kit.hasDesktop = false;
    EXPECT_EQ(kit.fresh().decorate(0, false, [] { return false; }), report(0, 0, 0, 0));
    EXPECT_EQ(kit.decor->decorate(0, false, [] { return false; }), report(0, 0, 0, 0));
    EXPECT_EQ(logged, std::vector<std::string>{"There is no Desktop folder (XDG_DESKTOP_DIR names none, or "
                                               "names the home folder): no folder icons to change."});
    setLogSink(nullptr);
}

// ---- The restore.

TEST_F(JobsTest, TheRestoreSettlesEachEntry) {
    struct Case {
        const char* what;
        // Arranges the folder `f` (on the Desktop) and answers its entry; none for a folder with no entry.
        std::function<std::optional<Decor::TrackedFolder>(Desk&, const std::string& f)> arrange;
        Report expected;
        int styleAfter;    // the folder's icon afterwards (-2: none or not a picture, -1: not ours)
        bool entryStays;   // still recorded afterwards
        bool pendingCache; // the entry is pending in this process's cache (not settled by a load)
    };
    // Loads the manifest first, so that the entry is added to what the Desk already has.
    auto committed = [](Desk& t, const std::string& f, int style) {
        Decor::Manifest m = t.d().loadManifest();
        return t.commitByHand(f, style, m);
    };
    const std::vector<Case> cases{
        {"our icon is removed", [&](Desk& t, const std::string& f) { return committed(t, f, 101); },
         report(1, 0, 0, 0), -2, false, false},
        {"the user's own icon since",
         [&](Desk& t, const std::string& f) {
             auto e = committed(t, f, 101);
             writeText(t.kit.home + "/own.png", testPicture("own"));
             writeText(t.kit.directoryFile(f), "[Desktop Entry]\nIcon=" + t.kit.home + "/own.png\n");
             return e;
         },
         report(0, 0, 1, 0), -1, false, false},
        {"a decoration that cannot be verified",
         [&](Desk& t, const std::string& f) {
             auto e = committed(t, f, 101);
             // With a committed entry, a decoration that can't be verified counts as kept and the
             // entry is given up. Under a pending entry the same file is a failure and the entry
             // stays.
             writeText(t.kit.directoryFile(f), "[Desktop Entry]\nEmptyIcon=/x.png\nIcon=/y.png\n");
             return e;
         },
         report(0, 0, 1, 0), -2, false, false},
        {"the icon is already gone",
         [&](Desk& t, const std::string& f) {
             auto e = committed(t, f, 101);
             fs::remove(t.kit.directoryFile(f));
             return e;
         },
         report(0, 0, 0, 0), -2, false, false},
        {"a pending entry still showing our earlier icon",
         [&](Desk& t, const std::string& f) {
             auto e = committed(t, f, 101);
             // The entry names the new style 106 but still has the digest of icon 101, which is
             // what the folder shows. The digest is what proves this icon ours.
             e.style = 106;
             e.pending = true;
             return e;
         },
         report(1, 0, 0, 0), -2, false, true},
        {"a pending entry showing its new style",
         [&](Desk& t, const std::string& f) {
             t.kit.themeByHand(f, 106);
             // The digest is empty, so it can't vouch for the icon; what is left to recognise it
             // by is the style in the entry.
             Decor::TrackedFolder e{t.kit.keyOf(f), f, "", 106, {}, true, "kde"};
             return e;
         },
         report(1, 0, 0, 0), -2, false, true},
        {"a pending entry with no icon on the folder",
         [&](Desk& t, const std::string& f) {
             Decor::TrackedFolder e{t.kit.keyOf(f), f, "", 106, {}, true, "kde"};
             return e;
         },
         report(0, 0, 0, 1), -2, true, true},
        {"a pending entry under a decoration that cannot be verified",
         [&](Desk& t, const std::string& f) {
             writeText(t.kit.directoryFile(f), "[Desktop Entry]\nEmptyIcon=/x.png\nIcon=/y.png\n");
             Decor::TrackedFolder e{t.kit.keyOf(f), f, "", 106, {}, true, "kde"};
             return e;
         },
         report(0, 0, 0, 1), -2, true, true},
        {"a pending entry under the user's icon",
         [&](Desk& t, const std::string& f) {
             writeText(t.kit.home + "/own.png", testPicture("own"));
             writeText(t.kit.directoryFile(f), "[Desktop Entry]\nIcon=" + t.kit.home + "/own.png\n");
             // The picture is plainly the user's, so even a pending entry can be settled: the
             // folder is kept and the entry dropped.
             Decor::TrackedFolder e{t.kit.keyOf(f), f, "", 106, {}, true, "kde"};
             return e;
         },
         report(0, 0, 1, 0), -1, false, true},
        {"a stray of ours with no record is swept without a count",
         [&](Desk& t, const std::string& f) -> std::optional<Decor::TrackedFolder> {
             // With no entry to settle, the removal is cleaning up and does not appear in the
             // totals.
             t.kit.themeByHand(f, 102);
             return std::nullopt;
         },
         report(0, 0, 0, 0), -2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desk t;
        const std::string f = t.kit.folder("Photos");
        std::optional<Decor::TrackedFolder> entry = c.arrange(t, f);
        // A pending entry has to reach the restore through this process's cache, since a new Decor
        // would settle it on loading. The other cases take a new Decor, so their entries come from
        // the file.
        if (entry && c.pendingCache) {
            Decor::Manifest m = t.d().loadManifest();
            t.d().track(*entry, m);
            t.d().saveManifest(m, true);
        } else {
            t.kit.fresh();
        }
        const std::string before = exists(t.kit.directoryFile(f)) ? readText(t.kit.directoryFile(f)) : "";
        EXPECT_EQ(t.restore(), c.expected);
        EXPECT_EQ(t.kit.styleOn(f), c.styleAfter);
        // What is not ours is never touched.
        if (c.expected.updated == 0 && entry) {
            // For a folder without a `.directory` this compares empty with empty, which relies on
            // readText giving an empty string for a missing file.
            EXPECT_EQ(readText(t.kit.directoryFile(f)), before);
        }
        const Decor::Manifest after = t.d().loadManifest();
        EXPECT_EQ(after.folders.size(), c.entryStays ? 1u : 0u);
        // A pending entry left in this process's list is settled by the next start's load.
        if (!c.pendingCache) {
            EXPECT_EQ(t.onDisk().folders.size(), after.folders.size());
        }
        if (entry && !c.entryStays) {
            // The record must go with the entry; if it stayed, it would go on claiming an icon
            // that is no longer there.
            EXPECT_FALSE(t.kit.records->contains(entry->key));
        }
        EXPECT_FALSE(t.kit.stageLeft(f));
        EXPECT_EQ(t.kit.recoveredCount(), 0u);
    }
}

TEST_F(JobsTest, AnUnmountedVolumesEntryStaysAndNothingIsRewritten) {
    fs::create_directories(kit.data);
    const std::string text = R"({"version":1,"folders":[{"key":"Decor.folder.1234-ABCD.55.66",)"
                             R"("path":"/media/u/Archive/Photos","digest":")" +
                             QByteArray(32, 'a').toBase64().toStdString() +
                             R"(","style":100,"pending":false,"store":"kde"}]})";
    writeText(manifestFile(), text);
    // The mount table lists just root-uuid, while the key names 1234-ABCD. That volume is absent
    // and not lost, so its entry must wait for it and is neither counted nor dropped.
    kit.files->mountTable = std::vector<MountEntry>{{1, "/", 8, 1, "root-uuid"}};
    kit.fresh();
    manifestWrites = 0;
    EXPECT_EQ(restore(), report(0, 0, 0, 0));
    EXPECT_EQ(manifestWrites, 0);
    // Comparing the whole text also shows that the load did not reformat the file.
    EXPECT_EQ(readText(manifestFile()), text);
}

TEST_F(JobsTest, AnEmptyManifestStillSweepsAndWritesNothing) {
    const std::string stray = kit.folder("Stray"), user = userFolder("Mine");
    kit.themeByHand(stray, 2);
    EXPECT_EQ(restore(), report(0, 0, 0, 0));
    // The stray is removed without a manifest to name it, while the user's icon beside it stays.
    // As no entry changed, no manifest is created for it either.
    EXPECT_EQ(kit.styleOn(stray), -2);
    EXPECT_EQ(kit.styleOn(user), -1);
    EXPECT_EQ(manifestWrites, 0);
    EXPECT_FALSE(exists(manifestFile()));
}

TEST_F(JobsTest, WithoutADesktopRecordedFoldersAreRestoredAndNothingIsSwept) {
    const std::string themed = kit.folder("Themed"), stray = kit.folder("Stray");
    ASSERT_EQ(decorate(0), report(2, 0, 0, 0));
    // Stray's entry and record are lost.
    Decor::Manifest m = d().loadManifest();
    // Both the entry and the record have to go; with one of them left, the folder would still be
    // known as ours.
    std::erase_if(m.folders, [&](const Decor::TrackedFolder& e) { return e.path == stray; });
    d().saveManifest(m, false);
    kit.records->remove(kit.keyOf(stray));
    kit.hasDesktop = false;
    EXPECT_EQ(kit.fresh().restoreFolders([] { return false; }), report(1, 0, 0, 0));
    EXPECT_EQ(kit.styleOn(themed), -2);
    // Stray comes before Themed in the order and so got 100. It keeps it, because the search for
    // strays needs a Desktop to look through.
    EXPECT_EQ(kit.styleOn(stray), 100);
    // Theming never starts without a Desktop.
    EXPECT_EQ(decorate(0), report(0, 0, 0, 0));
}

TEST_F(JobsTest, ACancelledRestoreKeepsEveryEntryAndWritesOnlyAnOwedSave) {
    for (const char* name : {"a", "b"}) kit.folder(name);
    ASSERT_EQ(decorate(0), report(2, 0, 0, 0));
    const std::string text = readText(manifestFile());
    manifestWrites = 0;
    kit.mutations.count = 0;
    EXPECT_EQ(d().restoreFolders([] { return true; }), report(0, 0, 0, 0));
    // Cancelling before the first folder leaves the icons and the manifest as they were.
    EXPECT_EQ(kit.mutations.count, 0);
    EXPECT_EQ(readText(manifestFile()), text);

    // A commit that failed earlier is written even so.
    bool failing = true;
    // The flag is read through a reference, so the failure can be ended later without replacing
    // the hook.
    kit.mutations.fail = [&](const Mutation& m) {
        return failing && m.op == "rename" && m.name.rfind("decor-manifest.json.tmp-", 0) == 0 ? EIO : 0;
    };
    kit.folder("c");
    EXPECT_EQ(decorate(0), report(0, 2, 0, 1)); // the prepared save fails: nothing happens
    // The pending entry of c was dropped with the failed save, so the cache matches the file again
    // and no save is owed.
    ASSERT_FALSE(d().manifestNeedsSave());
    // Saving directly is what leaves a debt here: the call throws, and the Decor remembers that
    // its cache is ahead of the file.
    EXPECT_THROW(d().saveManifest(d().loadManifest(), false), Decor::Failure);
    ASSERT_TRUE(d().manifestNeedsSave());
    failing = false;
    // The cancel stops the work on folders but not the owed save.
    EXPECT_EQ(d().restoreFolders([] { return true; }), report(0, 0, 0, 0));
    EXPECT_FALSE(d().manifestNeedsSave());
    EXPECT_EQ(kit.styleOn(kit.desktop + "/a"), 100);
}

TEST_F(JobsTest, ThemeThenRestoreLeavesEveryFolderAsItWas) {
    const std::string plain = kit.folder("Plain"), user = userFolder("Mine");
    const std::string view = kit.folder("View");
    // The group our icon belongs to is already there, with a key of its own and another group
    // after it. The icon has to go in and come out without disturbing either one.
    const std::string viewText = "[Desktop Entry]\nX-Sort=Name\n\n[Settings]\nHiddenFilesShown=true\n";
    writeText(kit.directoryFile(view), viewText);
    const std::string userText = readText(kit.directoryFile(user));
    ASSERT_EQ(decorate(0), report(2, 0, 1, 0));
    ASSERT_EQ(decorate(3), report(2, 0, 1, 0));
    // Two packs were applied, so the restore must reach the text from before the first and not the
    // one before the second. The user's folder has no entry and is not counted as kept.
    EXPECT_EQ(kit.fresh().restoreFolders([] { return false; }), report(2, 0, 0, 0));
    EXPECT_FALSE(exists(kit.directoryFile(plain)));
    EXPECT_EQ(readText(kit.directoryFile(view)), viewText);
    EXPECT_EQ(readText(kit.directoryFile(user)), userText);
    EXPECT_TRUE(onDisk().folders.empty());
    for (const std::string& f : {plain, view}) EXPECT_FALSE(kit.records->contains(kit.keyOf(f)));
    EXPECT_EQ(kit.recoveredCount(), 0u);
}

TEST_F(JobsTest, ALostOrDamagedRestoreListStillPutsEveryFolderBack) {
    struct Case {
        const char* what;
        std::function<void(Desk&)> damage;
    };
    const std::vector<Case> cases{
        {"the list deleted", [](Desk& t) { fs::remove(t.manifestFile()); }},
        {"the list damaged", [](Desk& t) { writeText(t.manifestFile(), "{\"folders\": ["); }},
        {"the pictures deleted", [](Desk& t) { fs::remove_all(t.kit.data + "/folder-icons"); }},
        {"the data folder deleted", [](Desk& t) { fs::remove_all(t.kit.data); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desk t;
        const std::string user = t.userFolder("Mine"), userText = readText(t.kit.directoryFile(user));
        const std::vector<std::string> themed{t.kit.folder("a"), t.kit.folder("b"), t.kit.folder("c")};
        ASSERT_EQ(t.decorate(0), report(3, 0, 1, 0));
        c.damage(t);
        // The old Decor still has the manifest in memory, which would hide the damage.
        t.kit.fresh();
        // The report is not compared, because folders found without an entry are not counted; what
        // matters is the state of the folders.
        t.restore();
        for (const std::string& f : themed) {
            EXPECT_EQ(t.kit.styleOn(f), -2) << f;
            EXPECT_FALSE(exists(t.kit.directoryFile(f))) << f;
            // The records are kept apart from the data folder, so they have to be cleared even
            // when that folder was deleted.
            EXPECT_FALSE(t.kit.records->contains(t.kit.keyOf(f))) << f;
        }
        EXPECT_EQ(readText(t.kit.directoryFile(user)), userText);
    }
}

TEST_F(JobsTest, AnEmptyDotDirectoryComesBackEmpty) {
    const std::string empty = kit.folder("Empty");
    writeText(kit.directoryFile(empty), "");
    ASSERT_EQ(decorate(0), report(1, 0, 0, 0));
    EXPECT_EQ(kit.styleOn(empty), 100);
    // The second pack replaces the first, and a new Decor does the restore, so the knowledge that
    // an empty file was there has to outlive both.
    ASSERT_EQ(decorate(1), report(1, 0, 0, 0));
    EXPECT_EQ(kit.fresh().restoreFolders([] { return false; }), report(1, 0, 0, 0));
    // The counterpart of a folder that had no `.directory`: there the file is removed with the
    // icon, here it must remain with no content.
    ASSERT_TRUE(exists(kit.directoryFile(empty)));
    EXPECT_EQ(readText(kit.directoryFile(empty)), "");
}

TEST_F(JobsTest, AThemedFolderMovedOffTheDesktopIsFoundUnderTheHome) {
    struct Case {
        const char* where; // below the home
        bool found;
    };
    // The search goes four levels below the home and does not enter dot folders. Archive is level
    // 1, and Documents/Old/2024/Photos is level 4.
    const std::vector<Case> cases{
        {"Archive", true},
        {"Documents/Old/2024/Photos", true},       // four levels down
        {"Documents/Old/2024/Deep/Photos", false}, // five
        {".hidden/Photos", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Desk t;
        const std::string photos = t.kit.folder("Photos");
        ASSERT_EQ(t.decorate(0), report(1, 0, 0, 0));
        const std::string moved = t.kit.home + "/" + c.where;
        fs::create_directories(fs::path(moved).parent_path());
        // A rename keeps the folder's identity, so its key still fits the entry whose path is now
        // wrong.
        fs::rename(photos, moved);
        EXPECT_EQ(t.kit.fresh().restoreFolders([] { return false; }), report(c.found ? 1 : 0, 0, 0, 0));
        // A folder that is not found keeps its style 100, and the restore counts no failure for
        // it.
        EXPECT_EQ(t.kit.styleOn(moved), c.found ? -2 : 100);
    }
}

TEST_F(JobsTest, NoPictureOfOursStaysOnceEveryFolderIsRestored) {
    for (const char* name : {"a", "b", "c"}) kit.folder(name);
    ASSERT_EQ(decorate(0), report(3, 0, 0, 0));
    ASSERT_EQ(decorate(1), report(3, 0, 0, 0));
    const std::string pictures = kit.data + "/folder-icons";
    ASSERT_TRUE(exists(pictures));
    EXPECT_EQ(restore(), report(3, 0, 0, 0));
    // Two packs left pictures behind, and both sets must be gone. Whether the empty folder itself
    // stays is left open.
    EXPECT_TRUE(!exists(pictures) || fs::is_empty(pictures));
    // While a folder is still recorded, the pictures stay.
    ASSERT_EQ(decorate(2), report(3, 0, 0, 0));
    // Fails the rename in folder a, so its icon can't be taken off while those of b and c can.
    kit.mutations.fail = [&](const Mutation& m) {
        return m.op == "rename" && m.path == kit.desktop + "/a" ? EIO : 0;
    };
    EXPECT_EQ(restore(), report(2, 0, 0, 1));
    // Folder a still refers to one of these pictures; deleting them now would leave it with a
    // broken icon.
    EXPECT_FALSE(fs::is_empty(pictures));
}

} // namespace
} // namespace kestrove
