// A kill at any moment of a folder job loses nothing of the user's, and the next start puts every folder
// back. A child process themes a Desktop with pack 0, then pack 1, then restores it, and kills itself just
// before (or just after) its Nth change to the files, the icon store or the settings file; a fresh
// decoration then loads, themes again and restores, and every folder must be as the user had it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>

#include "DecorKit.h"
#include "core/Seeded.h"
#include "platform/files/JsonStore.h"

namespace kestrove {
namespace {

using namespace testing;

// A home whose Desktop holds standard folders, the user's own icons and view settings, and two folders an
// earlier run themed with pack 0.
struct Home {
    explicit Home(int plainFolders = 3) {
        settings = kit.home + "/.config/kestrove/settings.json";
        fs::create_directories(kit.home + "/.config/kestrove");
        reopenRecords(true);
        kit.store = std::make_shared<CountingIconStore>(kit.kde, kit.mutations);
        kit.fresh();
        themed = {kit.folder("Committed 1"), kit.folder("Committed 2")};
        kit.decor->decorate(0, false, [] { return false; });

        for (int i = 0; i < plainFolders; ++i) plain.push_back(kit.folder("Plain " + std::to_string(i)));
        const std::string mine = kit.folder("Mine"), music = kit.folder("Music"), view = kit.folder("View");
        const std::string empty = kit.folder("Empty");
        writeText(kit.home + "/mine.png", testPicture("the user's own"));
        writeText(kit.directoryFile(mine),
                  "[Desktop Entry]\nIcon=" + kit.home + "/mine.png\n\n[Settings]\nHiddenFilesShown=true\n");
        writeText(kit.directoryFile(music), "[Desktop Entry]\nIcon=folder-music\n");
        writeText(kit.directoryFile(view), "[Dolphin]\nViewMode=1\nVersion=4\n");
        writeText(kit.directoryFile(empty), "");
        for (const std::string& f : {mine, music, view, empty}) users[f] = readText(kit.directoryFile(f));
        // Every folder's times as the user had them, a while ago.
        std::int64_t when = 1700000000;
        for (const auto& e : fs::directory_iterator(kit.desktop)) {
            const timespec t[2] = {{when, 0}, {when + 1, 500}};
            ::utimensat(AT_FDCWD, e.path().c_str(), t, AT_SYMLINK_NOFOLLOW);
            times[e.path().string()] = when + 1;
            when += 10;
        }
        userPicture = readText(kit.home + "/mine.png");
    }

    // The settings file as a process finds it at start; counted while `counted`.
    void reopenRecords(bool counted) {
        auto json = std::make_shared<JsonStore>(settings);
        kit.records =
            counted ? std::shared_ptr<KeyValueStore>(std::make_shared<CountingRecords>(json, kit.mutations))
                    : std::shared_ptr<KeyValueStore>(json);
    }

    // What a user runs: pack 0, then pack 1, then their own icons back.
    void runJobs() {
        Decor& d = kit.fresh();
        d.decorate(0, false, [] { return false; });
        d.decorate(1, false, [] { return false; });
        d.restoreFolders([] { return false; });
    }

    // The next start: loads the list, themes again, restores.
    void recover() {
        kit.mutations.before = kit.mutations.after = nullptr;
        reopenRecords(false);
        runJobs();
    }

    // Every folder is as the user had it, nothing is left over, and nothing is recorded.
    void expectAsTheUserHadIt() {
        for (const auto& [folder, text] : users)
            EXPECT_EQ(readText(kit.directoryFile(folder)), text) << folder;
        EXPECT_EQ(readText(kit.home + "/mine.png"), userPicture);
        std::vector<std::string> all = plain;
        all.insert(all.end(), themed.begin(), themed.end());
        for (const std::string& f : all) EXPECT_FALSE(exists(kit.directoryFile(f))) << f;
        for (const auto& e : fs::directory_iterator(kit.desktop))
            EXPECT_FALSE(kit.stageLeft(e.path().string())) << e.path();
        for (const auto& [folder, modified] : times) {
            struct stat st {};
            ::lstat(folder.c_str(), &st);
            EXPECT_EQ(st.st_mtim.tv_sec, modified) << folder << " keeps its modification time";
        }
        EXPECT_EQ(kit.recoveredCount(), 0u);
        const std::string pictures = kit.data + "/folder-icons";
        EXPECT_TRUE(!exists(pictures) || fs::is_empty(pictures)) << "no picture of ours is left";
        reopenRecords(false);
        EXPECT_TRUE(kit.fresh().loadManifest().folders.empty());
        for (const auto& e : fs::directory_iterator(kit.desktop))
            EXPECT_FALSE(kit.records->contains(kit.keyOf(e.path().string()))) << e.path();
    }

    DecorKit kit;
    std::string settings;
    std::vector<std::string> plain, themed;
    std::map<std::string, std::string> users;  // folder → its .directory
    std::map<std::string, std::int64_t> times; // folder → its modification time (seconds)
    std::string userPicture;
};

enum class Outcome { killed, completed, broken };

// Runs `work` in a child process; answers how it ended.
Outcome inChild(const std::function<void()>& work, pid_t* child = nullptr,
                const std::function<void(pid_t)>& meanwhile = nullptr) {
    pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    if (pid < 0) return Outcome::broken;
    if (child) *child = pid;
    if (meanwhile) meanwhile(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return Outcome::killed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Outcome::completed;
    return Outcome::broken;
}

TEST(CrashTest, AKillBeforeOrAfterAnyChangeLosesNothing) {
    for (const bool afterTheChange : {false, true}) {
        int kills = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE((afterTheChange ? "killed just after change " : "killed just before change ") +
                         std::to_string(n));
            ASSERT_LT(n, 20000) << "the jobs never complete";
            Home home;
            const Outcome outcome = inChild([&] {
                home.kit.mutations.count = 0;
                auto die = [n](const Mutation& m) {
                    if (m.n == n) ::kill(::getpid(), SIGKILL);
                };
                (afterTheChange ? home.kit.mutations.after : home.kit.mutations.before) = die;
                home.runJobs();
            });
            ASSERT_NE(outcome, Outcome::broken);
            if (outcome == Outcome::completed) {
                home.expectAsTheUserHadIt();
                break;
            }
            ++kills;
            home.recover();
            home.expectAsTheUserHadIt();
            if (::testing::Test::HasFailure()) return;
        }
        std::printf("%s: %d kills, then a whole run\n", afterTheChange ? "after" : "before", kills);
        EXPECT_GT(kills, 50);
    }
}

TEST(CrashTest, KillsAtRandomMomentsOfALargeJobLoseNothing) {
    // How long the uninterrupted jobs take here: the shortest of three runs.
    double took = 1e9;
    for (int i = 0; i < 3; ++i) {
        Home home(50);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(inChild([&] { home.runJobs(); }), Outcome::completed);
        took =
            std::min(took, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        home.expectAsTheUserHadIt();
    }
    Seeded random{20261219};
    int killed = 0;
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        Home home(50);
        const double delay = random.range(0, 0.8 * took);
        const Outcome outcome = inChild([&] { home.runJobs(); }, nullptr,
                                        [&](pid_t pid) {
                                            std::this_thread::sleep_for(std::chrono::duration<double>(delay));
                                            ::kill(pid, SIGKILL);
                                        });
        ASSERT_NE(outcome, Outcome::broken);
        if (outcome == Outcome::killed) ++killed;
        home.recover();
        home.expectAsTheUserHadIt();
        if (::testing::Test::HasFailure()) return;
    }
    std::printf("%d of 200 runs killed; the whole jobs take %.3f s\n", killed, took);
    // Most kills land inside the jobs, however loaded the machine is.
    EXPECT_GT(killed, 50);
}

} // namespace
} // namespace kestrove
