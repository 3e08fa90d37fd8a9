// On a private session bus with gvfs: folder icons in GIO's metadata, the notes file monitors see, and the
// KDE change notices on the bus.
#include <gio/gio.h>

#include <algorithm>

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include "../support/SpinUntil.h"
#include "DecorKit.h"
#include "platform/filemanagers/GioMetadataStore.h"
#include "platform/filemanagers/KDirNotify.h"

namespace kestrove {
namespace {

using namespace testing;
using Kind = Decor::InspectError::Kind;

// Writes the attribute on `path` itself, even when that is a link. A failed assertion returns from
// this helper alone: the failure is recorded and the calling test runs on.
void setMetadata(const std::string& path, const char* attribute, const char* value) {
    GFile* f = g_file_new_for_path(path.c_str());
    GError* e = nullptr;
    ASSERT_TRUE(
        g_file_set_attribute_string(f, attribute, value, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &e))
        << (e ? e->message : "");
    g_object_unref(f);
}

std::optional<std::string> metadata(const std::string& path, const char* attribute) {
    GFile* f = g_file_new_for_path(path.c_str());
    GFileInfo* info = g_file_query_info(f, attribute, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    g_object_unref(f);
    if (!info) return std::nullopt;
    std::optional<std::string> out;
    // GIO answers a null pointer for an absent attribute, and a std::string must not be built from
    // null, hence the check. The text belongs to `info`, so it is copied before `info` is
    // released.
    if (g_file_info_has_attribute(info, attribute)) out = g_file_info_get_attribute_string(info, attribute);
    g_object_unref(info);
    return out;
}

std::string uri(const std::string& path) {
    gchar* u = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = u;
    g_free(u);
    return out;
}

// The base constructor has already built a decoration over the KDE store. Swapping `store` alone
// would leave that one in use, so fresh() builds another over GIO, wrapped so that the kit's
// mutation hooks see its set and remove.
struct GioKit : DecorKit {
    GioKit() {
        store = std::make_shared<CountingIconStore>(std::make_shared<GioMetadataStore>(), mutations);
        fresh();
    }
};

TEST(DecorBusTest, GioIsChosenForADesktopItCanKeepMetadataFor) {
    GioKit kit;
    EXPECT_TRUE(GioMetadataStore::available(kit.desktop));
}

// Runs inspect over a table of folders. A case without an error must return a state whose digest
// and picture are present or absent as listed; a case with one must throw an InspectError of that
// kind, and its last two flags go unread.
TEST(DecorBusTest, GioInspectionTellsIconsAndForeignMarks) {
    GioKit kit;
    const std::string pictures = kit.home + "/pictures";
    fs::create_directories(pictures);
    writeText(pictures + "/mine.png", testPicture("mine"));
    ::mkfifo((pictures + "/fifo.png").c_str(), 0600);
    writeText(pictures + "/grows.png", testPicture("grows"));
    // Adds one to the count of every successful read of this picture. Even the read at the end of
    // the file then answers 1 instead of 0, so the file seems to go on growing, and inspect must
    // give up with an io error.
    kit.files->readHook = [](int fd, std::size_t& got) {
        if (pathOfFd(fd).ends_with("/grows.png")) ++got;
    };
    struct Case {
        const char* name;
        std::function<std::string()> make;
        bool desktop;
        std::optional<Kind> error;
        bool digest, art;
    };
    auto with = [&](const std::string& name, const char* attribute, const std::string& value) {
        std::string f = kit.folder(name);
        setMetadata(f, attribute, value.c_str());
        return f;
    };
    const Case cases[] = {
        {"a standard folder", [&] { return kit.folder("Plain"); }, true, {}, false, false},
        {"a .directory means nothing here",
         [&] {
             std::string f = kit.folder("Kde");
             writeText(kit.directoryFile(f), "[Desktop Entry]\nIcon=/x.png\n");
             return f;
         },
         true,
         {},
         false,
         false},
        {"an icon of the user's",
         [&] { return with("Mine", "metadata::custom-icon", uri(pictures + "/mine.png")); },
         true,
         {},
         true,
         true},
        {"a FIFO picture",
         [&] { return with("Fifo", "metadata::custom-icon", uri(pictures + "/fifo.png")); },
         true,
         {},
         true,
         false},
        {"a picture that grows",
         [&] { return with("Grows", "metadata::custom-icon", uri(pictures + "/grows.png")); }, true, Kind::io,
         false, false},
        {"a themed icon name", [&] { return with("Named", "metadata::custom-icon-name", "folder-red"); },
         true, Kind::foreignIcon, false, false},
        {"an empty custom icon", [&] { return with("Empty", "metadata::custom-icon", ""); }, true,
         Kind::foreignIcon, false, false},
        {"a web address", [&] { return with("Web", "metadata::custom-icon", "https://example.org/a.png"); },
         true, Kind::foreignIcon, false, false},
        {"a folder that is a link",
         [&] {
             fs::create_symlink(kit.folder("Target"), kit.desktop + "/Shortcut");
             return kit.desktop + "/Shortcut";
         },
         true, Kind::unsupported, false, false},
        {"X.APP", [&] { return kit.folder("X.APP"); }, true, Kind::unsupported, false, false},
        {"a dot name", [&] { return kit.folder(".dot"); }, true, Kind::unsupported, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        try {
            Decor::FolderState s = kit.fresh().inspect(path, c.desktop, std::nullopt);
            EXPECT_FALSE(c.error);
            EXPECT_EQ(s.digest.has_value(), c.digest);
            EXPECT_EQ(s.art.has_value(), c.art);
        } catch (const Decor::InspectError& e) {
            // An empty optional equals no kind, so a throw in a case that lists no error fails
            // here too.
            EXPECT_EQ(e.kind, c.error) << e.what();
        }
    }
}

TEST(DecorBusTest, GioIconsAreSetReplacedAndRemovedWithChecksAroundEachChange) {
    GioKit kit;
    Decor& d = *kit.decor;
    const std::string a = kit.folder("A");
    auto plan = [&](int style, std::optional<Decor::TrackedFolder> previous) {
        Decor::FolderState st = d.inspect(a, true, std::nullopt);
        Decor::FolderChange c{a, *d.artwork(style), st, previous, {}};
        c.pending = {st.key, a, st.digest.value_or(""), style, {}, true, "gio"};
        return c;
    };
    Decor::Manifest m;
    Decor::FolderChange first = plan(100, std::nullopt);
    d.track(first.pending, m);
    ASSERT_EQ(d.applyIcon(first, m), Decor::IconResult::applied);
    EXPECT_EQ(metadata(a, "metadata::custom-icon"), uri(kit.picturePath(100)));
    EXPECT_EQ(m.folders.at(0).store, "gio");

    Decor::FolderChange second = plan(101, m.folders[0]);
    d.track(second.pending, m);
    ASSERT_EQ(d.applyIcon(second, m), Decor::IconResult::applied);
    EXPECT_EQ(metadata(a, "metadata::custom-icon"), uri(kit.picturePath(101)));

    // Another program's icon just before the store's change: the change is released and the icon stays.
    const std::string theirs = uri(kit.home + "/theirs.png");
    Decor::FolderChange third = plan(102, m.folders[0]);
    d.track(third.pending, m);
    // The hook runs when the store's set is about to be made, after the plan has read the old
    // icon, so the icon changes between the two. setMetadata goes to GIO directly and not through
    // the counting store, so it doesn't set off the hook again.
    kit.mutations.before = [&](const Mutation& mu) {
        if (mu.op == "set") setMetadata(a, "metadata::custom-icon", theirs.c_str());
    };
    EXPECT_EQ(d.applyIcon(third, m), Decor::IconResult::released);
    EXPECT_EQ(metadata(a, "metadata::custom-icon"), theirs);
    kit.mutations.before = nullptr;

    setMetadata(a, "metadata::custom-icon", uri(kit.picturePath(101)).c_str());
    EXPECT_TRUE(d.removeIcon(a, d.inspect(a, false, std::nullopt)));
    EXPECT_FALSE(metadata(a, "metadata::custom-icon"));
}

// What `gio info` shows of a folder's custom icon (empty when it has none).
std::string gioInfoIcon(const std::string& path) {
    QProcess gio;
    gio.start("gio", {"info", "-n", "-a", "metadata::custom-icon", QString::fromStdString(path)});
    // This text is neither a URI nor the empty string, so a timeout fails whichever comparison the
    // caller makes.
    if (!gio.waitForFinished(60000)) return "(gio did not answer)";
    for (const QString& line : QString::fromUtf8(gio.readAllStandardOutput()).split('\n')) {
        const QString t = line.trimmed();
        if (t.startsWith("metadata::custom-icon:")) return t.mid(22).trimmed().toStdString();
    }
    return {};
}

TEST(DecorBusTest, APackThemesTheDesktopAndKeepMinePutsItBack) {
    GioKit kit;
    const std::string a = kit.folder("a"), b = kit.folder("b"), mine = kit.folder("mine");
    const std::string own = uri(kit.home + "/own.png");
    writeText(kit.home + "/own.png", testPicture("own"));
    setMetadata(mine, "metadata::custom-icon", own.c_str());
    const std::string stray = kit.folder("stray");
    fs::create_directories(kit.data + "/folder-icons");
    // `stray` carries a picture of ours, style 103, that no job put there. It must not be taken
    // for the user's own: it is themed with the rest, and the restore leaves it with no icon, not
    // with 103 again.
    writeText(kit.picturePath(103), testPicture(Decor::artworkName(103)));
    setMetadata(stray, "metadata::custom-icon", uri(kit.picturePath(103)).c_str());

    // Updated are a, b and stray; kept is mine. The styles are dealt out from 100 in the order a,
    // b, stray, and a kept folder uses none up: mine sorts before stray, yet stray gets 102 and
    // not 103.
    EXPECT_EQ(kit.decor->decorate(0, false, [] { return false; }), (Decor::Report{3, 0, 1, 0, false}));
    EXPECT_EQ(gioInfoIcon(a), uri(kit.picturePath(100)));
    EXPECT_EQ(gioInfoIcon(b), uri(kit.picturePath(101)));
    EXPECT_EQ(gioInfoIcon(stray), uri(kit.picturePath(102)));
    EXPECT_EQ(gioInfoIcon(mine), own);
    EXPECT_EQ(kit.fresh().loadManifest().folders.size(), 3u);

    // "Keep mine", in a later process.
    EXPECT_EQ(kit.fresh().restoreFolders([] { return false; }), (Decor::Report{3, 0, 0, 0, false}));
    for (const std::string& f : {a, b, stray}) EXPECT_EQ(gioInfoIcon(f), "") << f;
    EXPECT_EQ(gioInfoIcon(mine), own);
    EXPECT_TRUE(kit.fresh().loadManifest().folders.empty());
}

TEST(DecorBusTest, WithTheRestoreListAndPicturesLostOrAFolderMovedThroughGioEveryIconGoes) {
    GioKit kit;
    const std::string mine = kit.folder("mine"), own = uri(kit.home + "/own.png");
    writeText(kit.home + "/own.png", testPicture("own"));
    setMetadata(mine, "metadata::custom-icon", own.c_str());
    const std::vector<std::string> themed{kit.folder("a"), kit.folder("b"), kit.folder("c")};
    ASSERT_EQ(kit.decor->decorate(0, false, [] { return false; }), (Decor::Report{3, 0, 1, 0, false}));
    // A move through GIO carries the icon along, off the Desktop.
    const std::string moved = kit.home + "/Documents/c";
    fs::create_directories(kit.home + "/Documents");
    GFile* from = g_file_new_for_path(themed[2].c_str());
    GFile* to = g_file_new_for_path(moved.c_str());
    ASSERT_TRUE(g_file_move(from, to, G_FILE_COPY_NONE, nullptr, nullptr, nullptr, nullptr));
    g_object_unref(from);
    g_object_unref(to);
    ASSERT_EQ(gioInfoIcon(moved), uri(kit.picturePath(102)));

    // The whole data folder goes: no list, no pictures; the ownership records stay in the settings.
    fs::remove_all(kit.data);
    kit.fresh().restoreFolders([] { return false; });
    EXPECT_EQ(gioInfoIcon(themed[0]), "");
    EXPECT_EQ(gioInfoIcon(themed[1]), "");
    EXPECT_EQ(gioInfoIcon(mine), own);
    // Off the Desktop it is found by the identity its ownership record names.
    EXPECT_EQ(gioInfoIcon(moved), "");
    // The key is built from volume, inode and birth time and not from the path, so the moved
    // folder is looked up under the key it had on the Desktop.
    for (const std::string& f : {themed[0], themed[1], moved})
        EXPECT_FALSE(kit.records->contains(kit.keyOf(f)));

    // With its entry it is found under the home and put back.
    GioKit again;
    const std::string d = again.folder("d");
    ASSERT_EQ(again.decor->decorate(0, false, [] { return false; }), (Decor::Report{1, 0, 0, 0, false}));
    // The entry still names the path on the Desktop, where nothing is left. The folder now lies
    // two levels below the home, so the restore has to look deeper than the home's direct
    // children.
    const std::string away = again.home + "/Archive/2024/d";
    fs::create_directories(again.home + "/Archive/2024");
    GFile* f = g_file_new_for_path(d.c_str());
    GFile* t = g_file_new_for_path(away.c_str());
    ASSERT_TRUE(g_file_move(f, t, G_FILE_COPY_NONE, nullptr, nullptr, nullptr, nullptr));
    g_object_unref(f);
    g_object_unref(t);
    EXPECT_EQ(again.fresh().restoreFolders([] { return false; }), (Decor::Report{1, 0, 0, 0, false}));
    EXPECT_EQ(gioInfoIcon(away), "");
}

TEST(DecorBusTest, AFileMonitorSeesTheNote) {
    GioKit kit;
    const std::string a = kit.folder("A");
    GFile* desktop = g_file_new_for_path(kit.desktop.c_str());
    // Created before the change, or its event would be missed. The monitor watches the Desktop,
    // and an event names the entry inside it that changed.
    GFileMonitor* monitor = g_file_monitor_directory(desktop, G_FILE_MONITOR_NONE, nullptr, nullptr);
    ASSERT_TRUE(monitor);
    struct Seen {
        std::string path;
        bool attributes = false;
    } seen{a};
    // G_CALLBACK casts to a function pointer, which the + turns the lambda into; that takes a
    // lambda without captures, so the state travels through `data`. `seen` is on the stack and has
    // to outlive the monitor, which is released before the test ends.
    g_signal_connect(
        monitor, "changed",
        G_CALLBACK(+[](GFileMonitor*, GFile* file, GFile*, GFileMonitorEvent event, gpointer data) {
            auto* s = static_cast<Seen*>(data);
            gchar* p = g_file_get_path(file);
            if (p && s->path == p && event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED) s->attributes = true;
            g_free(p);
        }),
        &seen);
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    Decor::FolderState st = kit.decor->inspect(a, true, std::nullopt);
    Decor::FolderChange c{
        a, *kit.decor->artwork(100), st, std::nullopt, {st.key, a, "", 100, {}, true, "gio"}};
    Decor::Manifest m;
    ASSERT_EQ(kit.decor->applyIcon(c, m), Decor::IconResult::applied);
    // The monitor's event is the wait; the bound only ends a run where it never comes.
    for (const gint64 end = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
         !seen.attributes && g_get_monotonic_time() < end;) {
        // The signal is delivered from the default main context, so it arrives during this call
        // and not during the sleep. The 10 ms sleep keeps the loop from using a whole processor.
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(10000);
    }
    EXPECT_TRUE(seen.attributes);
    g_object_unref(monitor);
    g_object_unref(desktop);
}

TEST(DecorBusTest, KdeFileManagersHearOfChangedFolders) {
    QProcess monitor;
    monitor.start("dbus-monitor", {"--session", "type='signal',interface='org.kde.KDirNotify'"});
    ASSERT_TRUE(monitor.waitForStarted());
    // A started process may not be on the bus yet, and signals sent before it is would be lost.
    // The bus tells a client its name on connecting, so this text shows that the monitor is there.
    ASSERT_TRUE(spinUntil([&] { return monitor.readAllStandardOutput().contains("NameAcquired"); }, 60000));

    DecorKit kit;
    // Replaces the kit's KDE store, which puts its notices in `notes`, with one that sends them
    // over the bus. fresh() comes after, since a decoration keeps the store it was built with.
    kit.kde = std::make_shared<DirectoryFileStore>(
        *kit.files, *kit.recovered, kit.data + "/folder-icons",
        [](const std::vector<std::string>& paths) { notifyFilesChanged(paths); }, 3);
    kit.store = kit.kde;
    Decor& d = kit.fresh();
    const std::string a = kit.folder("A");
    Decor::FolderState st = d.inspect(a, true, std::nullopt);
    Decor::FolderChange c{a, *d.artwork(100), st, std::nullopt, {st.key, a, "", 100, {}, true, "kde"}};
    Decor::Manifest m;
    ASSERT_EQ(d.applyIcon(c, m), Decor::IconResult::applied);
    d.flushDesktopChange();

    // The monitor prints a signal's header before its arguments: wait for the arguments themselves.
    QByteArray out;
    const QByteArray folderUrl = QByteArray::fromStdString(uri(a)),
                     desktopUrl = QByteArray::fromStdString(uri(kit.desktop));
    // The closing quote matters: the Desktop's address is the beginning of the folder's, and the
    // folder's that of its .directory, so without it one long address would satisfy all three.
    const QByteArray wanted[] = {"string \"" + folderUrl + "\"", "string \"" + folderUrl + "/.directory\"",
                                 "string \"" + desktopUrl + "\""};
    EXPECT_TRUE(spinUntil(
        [&] {
            // Reading empties the process's buffer, so the pieces are gathered in `out`; the
            // signals may come split over several reads.
            out += monitor.readAllStandardOutput();
            return std::ranges::all_of(wanted, [&](const QByteArray& w) { return out.contains(w); });
        },
        60000))
        << out.toStdString();
    EXPECT_EQ(out.count("member=FilesChanged"), 2) << out.toStdString();
    monitor.kill();
    monitor.waitForFinished();
}

} // namespace
} // namespace kestrove

int main(int argc, char** argv) {
    // Qt's processes work with a QCoreApplication, so one is created before the tests run and
    // lives until they have ended.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
