// The Desktop watch through inotify, on a real folder: entries made, renamed or removed are seen; the
// notes of our own folder jobs (times set again, a subfolder's .directory written) are not.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "../support/SpinUntil.h"
#include "DecorKit.h"
#include "platform/files/InotifyFolderWatch.h"

namespace kestrove {
namespace {

using namespace testing;

TEST(FolderWatchTest, SeesEntriesChangeButNotOurNotes) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TempDir dir;
    const std::string sub = dir.path + "/Photos";
    fs::create_directories(sub);

    int writes = 0;
    // Tasks are queued for the thread of the application object, which is this one, and run when
    // its events are processed, not inside the call.
    auto post = [](std::function<void()> task) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
    };
    std::unique_ptr<InotifyFolderWatch> watch = InotifyFolderWatch::open(
        dir.path, [&] { ++writes; }, post);
    ASSERT_TRUE(watch);
    spinFor(50);

    struct Step {
        const char* what;
        std::function<void()> act;
        bool seen;
    };
    // Sets the times to the values they already have. That changes nothing a user sees, but
    // inotify still reports it as a change of attributes.
    auto touch = [](const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    // The steps build on each other: notes.txt is made, written again, renamed to plans.txt and
    // then removed, so their order matters. Writing a file again leaves the folder's list of
    // entries as it was, and inotify does not look into subfolders by itself.
    const std::vector<Step> steps{
        {"a file made", [&] { writeText(dir.path + "/notes.txt", "x"); }, true},
        {"a file written again", [&] { writeText(dir.path + "/notes.txt", "xy"); }, false},
        {"a file renamed", [&] { fs::rename(dir.path + "/notes.txt", dir.path + "/plans.txt"); }, true},
        {"a file removed", [&] { fs::remove(dir.path + "/plans.txt"); }, true},
        {"a folder made", [&] { fs::create_directories(dir.path + "/New"); }, true},
        {"a subfolder's times set again", [&] { touch(sub); }, false},
        {"a subfolder's icon record written", [&] { writeText(sub + "/.directory", "[Desktop Entry]\n"); },
         false},
        {"the folder's own times set again", [&] { touch(dir.path); }, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        writes = 0;
        s.act();
        // An expected change ends the wait as soon as it arrives; for an unwanted one the full 150
        // ms must pass before its absence means anything.
        if (s.seen)
            EXPECT_TRUE(spinUntil([&] { return writes > 0; }, 2000));
        else
            spinFor(150);
        // A rename inside the folder reaches inotify as two events, moved from and moved to, yet
        // one call is expected.
        EXPECT_EQ(writes, s.seen ? 1 : 0);
    }

    // The folder going ends the watch.
    EXPECT_TRUE(watch->active());
    fs::remove_all(dir.path);
    // The watch learns of the removal through an event, so active() turns false only after some
    // events have been processed.
    EXPECT_TRUE(spinUntil([&] { return !watch->active(); }, 2000));
    watch.reset();
    // Gives tasks that are still queued a chance to run after the watch is destroyed; they must
    // not reach into it.
    spinFor(20);
}

TEST(FolderWatchTest, AFolderThatCannotBeWatchedGivesNoWatch) {
    TempDir dir;
    writeText(dir.path + "/file", "x");
    // There is no application object in this test, so tasks would run on the spot.
    auto post = [](std::function<void()> task) { task(); };
    EXPECT_FALSE(InotifyFolderWatch::open(
        dir.path + "/file", [] {}, post));
    EXPECT_FALSE(InotifyFolderWatch::open(
        dir.path + "/missing", [] {}, post));
    fs::create_directories(dir.path + "/real");
    fs::create_directory_symlink(dir.path + "/real", dir.path + "/link");
    // The link leads to a real folder and is refused all the same: the path itself has to be a
    // folder.
    EXPECT_FALSE(InotifyFolderWatch::open(
        dir.path + "/link", [] {}, post));
}

} // namespace
} // namespace kestrove
