/*
 * Exercises the JSON settings store against real files: values by kind, merging with other
 * writers, damaged or unreadable files, the size limit, links and leftover files. The usual path
 * is to put something at the settings path, construct a JsonStore, which reads it, then set()
 * values in memory and flush() them to disk. The results are checked through a fresh store or by
 * reading the file and listing its folder. The fixture gives each test its own temporary folder
 * and collects log lines, which some tests count.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Log.h"
#include "platform/files/JsonStore.h"

using namespace kestrove;

namespace {
// Gives an empty object when the file is missing, can't be opened or holds no JSON object, so a
// check that a key is absent also passes without a file.
QJsonObject readJson(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}
// Hidden and System are needed to see dot files, FIFOs and links that lead nowhere; without them a
// leftover could go unnoticed. Sorting by name lets the tests compare whole listings.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}
// The folder must exist already. A failed ASSERT returns from this helper only, and the calling
// test goes on.
void writeText(const std::string& path, const QByteArray& bytes) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

struct JsonStoreTest : ::testing::Test {
    QTemporaryDir dir;
    std::string path = (dir.path() + "/conf/kestrove/settings.json").toStdString();
    std::vector<std::string> logged;
    void SetUp() override {
        setLogSink([this](std::string_view line) { logged.emplace_back(line); });
    }
    // The sink holds a pointer to this fixture, so it must be taken out before the fixture is
    // destroyed.
    void TearDown() override { setLogSink(nullptr); }
};
} // namespace

TEST_F(JsonStoreTest, KeepsKindsAcrossAReloadAndDefaultsStayInMemory) {
    // The time carries 123 milliseconds, so the comparison after the reload fails if dates are
    // kept to the second.
    Date when = Date(std::chrono::milliseconds(1766102400123));
    {
        JsonStore store(path);
        store.registerDefaults({{"fps", std::int64_t{30}}, {"sound", true}});
        store.set("flag", false);
        store.set("count", std::int64_t{45});
        store.set("amount", 0.25);
        store.set("mode", std::string("quiet"));
        store.set("list", std::vector<std::string>{"a", "b"});
        store.set("when", when);
        store.set("bad", std::numeric_limits<double>::infinity()); // refused, logged
        ASSERT_TRUE(store.flush());
    }
    EXPECT_FALSE(readJson(path).contains("fps")) << "registered defaults are never written";
    EXPECT_FALSE(readJson(path).contains("bad"));
    EXPECT_FALSE(logged.empty());

    // A new store on the same path after the first is gone: what it returns can only come from the
    // file.
    JsonStore store(path);
    EXPECT_FALSE(store.boolean("flag"));
    EXPECT_EQ(store.integer("count"), 45);
    EXPECT_DOUBLE_EQ(store.number("amount"), 0.25);
    EXPECT_EQ(store.string("mode"), "quiet");
    EXPECT_EQ(store.stringList("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(store.date("when"), when);
    EXPECT_FALSE(store.object("fps")) << "defaults are registered per run";

    // Another kind than asked for reads as the neutral value.
    EXPECT_FALSE(store.boolean("count"));
    EXPECT_EQ(store.integer("mode"), 0);
    EXPECT_EQ(store.string("count"), std::nullopt);
    EXPECT_EQ(store.date("mode"), std::nullopt);
    EXPECT_EQ(store.stringList("mode"), std::nullopt);
    EXPECT_EQ(store.integer("amount"), 0); // 0.25 drops its fraction
}

TEST_F(JsonStoreTest, WritesOnlyWhatChangedAndKeepsOtherWritersKeys) {
    JsonStore store(path);
    EXPECT_TRUE(store.flush());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "nothing to write";

    store.set("amount", 0.5);
    ASSERT_TRUE(store.flush());
    // Another writer adds its own keys behind our back.
    QJsonObject disk = readJson(path);
    disk.insert("filmRemote", true);
    disk.insert("Decor.owner./home/u/Desktop/a", "7");
    writeText(path, QJsonDocument(disk).toJson());

    // The disk now holds amount 0.5 and two keys this store has not seen. The flush must change
    // amount alone, and removing a key that was not there must do no harm.
    store.set("amount", 0.75);
    store.remove("gone");
    ASSERT_TRUE(store.flush());
    QJsonObject after = readJson(path);
    EXPECT_EQ(after.value("amount").toDouble(), 0.75);
    EXPECT_EQ(after.value("filmRemote").toBool(), true);
    EXPECT_EQ(after.value("Decor.owner./home/u/Desktop/a").toString(), "7");
    EXPECT_TRUE(store.boolean("filmRemote")) << "a write also picks up the others' keys";
    EXPECT_EQ(entries(dir.path() + "/conf/kestrove").join(" "), "settings.json")
        << "no temporary file is left behind";
}

TEST_F(JsonStoreTest, DamagedFileIsMovedAsideAndDefaultsApply) {
    // Three kinds of damage: JSON that is cut off, valid JSON with an array instead of an object
    // at the top, and bytes that are no text. The last needs its length given because it begins
    // with a zero byte.
    for (const QByteArray& bad :
         {QByteArray("{\"amount\": 0.5,"), QByteArray("[1, 2]"), QByteArray("\x00\xff", 2)}) {
        QDir().mkpath(dir.path() + "/conf/kestrove");
        writeText(path, bad);
        JsonStore store(path);
        store.registerDefaults({{"amount", 0.48}});
        ASSERT_TRUE(store.damagedCopy());
        EXPECT_DOUBLE_EQ(store.number("amount"), 0.48);
        QFile aside(QString::fromStdString(*store.damagedCopy()));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bad) << "the damaged file is kept as it was";
        // Removed so that the next round starts with an empty folder.
        aside.remove();
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    }
}

TEST_F(JsonStoreTest, FailedWriteKeepsTheChangesForTheNextFlush) {
    std::string blocked = (dir.path() + "/blocker/settings.json").toStdString();
    // With a regular file named blocker, no folder of that name can be made, so the write fails
    // even for root, whom permissions would not stop.
    writeText((dir.path() + "/blocker").toStdString(), "a file where the folder should be");
    JsonStore store(blocked);
    store.set("fps", std::int64_t{60});
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(logged.empty()) << "the failure is logged";

    QFile::remove(dir.path() + "/blocker");
    // Nothing is set again in between: the value must still be pending from the failed flush, and
    // the folder must be made now.
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(readJson(blocked).value("fps").toInt(), 60);
}

TEST(JsonStorePath, FollowsXdgConfigHome) {
    QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(JsonStore::defaultPath(), "/tmp/cfg/kestrove/settings.json");
    qputenv("XDG_CONFIG_HOME", "relative/path"); // ignored, as the base directory rules say
    EXPECT_EQ(JsonStore::defaultPath(), qgetenv("HOME").toStdString() + "/.config/kestrove/settings.json");
    // The variable belongs to the whole process, so it is put back for the tests that run after
    // this one.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(JsonStoreTest, NumbersPastTheRangeOfADoubleReadAsTheirDefault) {
    QDir().mkpath(dir.path() + "/conf/kestrove");
    // A double ends near 1.8e308, so 1e999 does not fit, and NaN and -Infinity are not JSON at
    // all. 1e-999 is merely too small and reads as 0. The last value has the same words inside a
    // string, where they must stay untouched.
    writeText(
        path,
        R"({"amount": 1e999, "volume": -Infinity, "fps": NaN, "tiny": 1e-999, "keep": 5, "text": "1e999 NaN"})");
    JsonStore store(path);
    store.registerDefaults({{"amount", 0.48}, {"volume", 0.24}, {"fps", std::int64_t{30}}});
    EXPECT_FALSE(store.damagedCopy()) << "one bad number does not cost the whole file";
    EXPECT_DOUBLE_EQ(store.number("amount"), 0.48);
    EXPECT_DOUBLE_EQ(store.number("volume"), 0.24);
    EXPECT_EQ(store.integer("fps"), 30);
    EXPECT_EQ(store.number("tiny"), 0);
    EXPECT_EQ(store.integer("keep"), 5);
    EXPECT_EQ(store.string("text"), "1e999 NaN");
}

TEST_F(JsonStoreTest, AFileThatCantBeReadIsNeverReplacedAndTheChangesWaitForIt) {
    // A link to itself: there, but no read can get at it (as a file without read permission would be).
    const QString folder = dir.path() + "/conf/kestrove";
    QDir().mkpath(folder);
    const QString file = QString::fromStdString(path);
    ASSERT_TRUE(QFile::link(file, file));
    JsonStore store(path);
    EXPECT_TRUE(store.unreadable());
    EXPECT_FALSE(store.damagedCopy()) << "unreadable is not damaged: nothing is moved";
    store.set("amount", 0.3);
    // The store could not read what is there, so writing would destroy content it knows nothing
    // about. The flush fails and the change stays pending.
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(store.flush()) << "retried, and refused again";
    EXPECT_EQ(QFileInfo(file).symLinkTarget(), file) << "what is there stays";
    EXPECT_EQ(entries(folder), QStringList{"settings.json"});

    // Readable again, with what another writer put there.
    QFile::remove(file);
    writeText(path, R"({"filmRemote": true, "Kestrove controls": "10 20 900 700", "amount": 0.9})");
    // The flush reads the file first and lays only the pending change over it: amount goes from
    // 0.9 to 0.3, and the other two keys stay.
    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(store.unreadable());
    QJsonObject after = readJson(path);
    EXPECT_EQ(after.value("filmRemote").toBool(), true);
    EXPECT_EQ(after.value("Kestrove controls").toString(), "10 20 900 700");
    EXPECT_EQ(after.value("amount").toDouble(), 0.3) << "the waiting change lands";
}

TEST_F(JsonStoreTest, NeverWritesWhatItWouldNotReadBack) {
    const QString folder = dir.path() + "/conf/kestrove";
    QDir().mkpath(folder);
    // A valid file just under the read limit, written indented: the store's own rewrite must stay readable.
    QJsonObject big;
    // 16 strings of 250 KiB make 4000 KiB, which leaves less than 96 KiB below the limit of 4 MiB
    // (4096 KiB).
    for (int i = 0; i < 16; ++i) big.insert(QString("blob%1").arg(i), QString(250 * 1024, 'x'));
    QByteArray indented = QJsonDocument(big).toJson(QJsonDocument::Indented);
    ASSERT_LT(indented.size(), JsonStore::maxFileSize);
    // Spaces after the closing brace are valid JSON, so this pads the file to exactly the limit
    // without changing its content. The store must accept that size and still find room for one
    // more key.
    indented.append(QByteArray(JsonStore::maxFileSize - indented.size(), ' '));
    writeText(path, indented);
    {
        JsonStore store(path);
        ASSERT_FALSE(store.damagedCopy());
        store.set("amount", 0.5);
        ASSERT_TRUE(store.flush());
        EXPECT_LE(QFileInfo(QString::fromStdString(path)).size(), JsonStore::maxFileSize);
    }
    {
        JsonStore store(path);
        EXPECT_FALSE(store.damagedCopy()) << "its own file reads back";
        EXPECT_DOUBLE_EQ(store.number("amount"), 0.5);

        // Values that would push the file past the limit are refused as they are set; the rest is written.
        logged.clear();
        EXPECT_FALSE(store.set("huge", std::string(JsonStore::maxFileSize, 'y'))); // past the limit alone
        // 512 KiB would fit alone, but with the 4000 KiB already there it comes to 4512 KiB, past
        // 4096.
        EXPECT_FALSE(store.set("large", std::string(512 * 1024, 'z')));            // with what is there
        EXPECT_TRUE(store.set("fps", std::int64_t{60}));
        EXPECT_TRUE(store.flush());
        // One line for each refused set(): the flush that follows must not report them again.
        EXPECT_EQ(
            std::count_if(logged.begin(), logged.end(),
                          [](const std::string& l) { return l.find("past 4 MiB") != std::string::npos; }),
            2);
        EXPECT_FALSE(store.string("large")) << "what was refused is not kept either";
    }
    EXPECT_LE(QFileInfo(QString::fromStdString(path)).size(), JsonStore::maxFileSize);
    JsonStore reread(path);
    EXPECT_FALSE(reread.damagedCopy());
    EXPECT_EQ(reread.integer("fps"), 60);
    EXPECT_FALSE(reread.contains("huge"));
    EXPECT_FALSE(reread.contains("large"));
    // The large values that were there from the start survive both rewrites at full length.
    EXPECT_EQ(reread.string("blob3")->size(), 250u * 1024);
}

TEST_F(JsonStoreTest, DamagedFilesOfTheSameSecondAreAllKept) {
    const QString folder = dir.path() + "/conf/kestrove";
    QDir().mkpath(folder);
    std::set<std::string> asides;
    for (int i = 0; i < 4; ++i) {
        // The rounds follow each other fast enough to fall within one second as a rule, so a name
        // made from the time alone would repeat. The number at the end makes each file's content
        // different.
        writeText(path, QByteArray("{ damaged ") + QByteArray::number(i));
        JsonStore store(path);
        ASSERT_TRUE(store.damagedCopy());
        asides.insert(*store.damagedCopy());
    }
    // The paths are collected in a set, so a name used twice would leave fewer than four.
    ASSERT_EQ(asides.size(), 4u);
    for (const std::string& aside : asides) {
        QFile f(QString::fromStdString(aside));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().startsWith("{ damaged ")) << aside;
    }
    EXPECT_EQ(entries(folder).size(), 4) << "nothing else is left, nothing was replaced";
}

TEST_F(JsonStoreTest, OnlyARegularFileIsReadAndNothingWaitsOnAnotherKind) {
    const QString folder = dir.path() + "/conf/kestrove";
    QDir().mkpath(folder);
    const std::string fifo = (folder + "/pipe").toStdString();
    const std::string regular = (folder + "/elsewhere.json").toStdString();
    writeText(regular, R"({"amount": 0.25})");
    struct Case {
        const char* what;
        std::function<void()> make;
        // True when the store must treat what it finds as damaged and move it aside; false when it
        // must read the value through the link.
        bool damaged;
    };
    // Opening a FIFO to read waits until a writer comes, and /dev/zero can be read without end, so
    // the store has to look at the kind of file, also behind a link, before it reads.
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, true},
        {"a link to a FIFO",
         [&] {
             ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             ASSERT_EQ(::symlink(fifo.c_str(), path.c_str()), 0);
         },
         true},
        {"a link to a device", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }, true},
        {"a link to a regular file", [&] { ASSERT_EQ(::symlink(regular.c_str(), path.c_str()), 0); }, false},
    };
    for (const Case& c : cases) {
        c.make();
        // The store is opened on another thread so that one that waits shows up as a timeout after
        // 5 seconds instead of hanging the whole run.
        auto opened = std::async(std::launch::async, [&] { return std::make_unique<JsonStore>(path); });
        if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Release the reader that waits for a writer, so the test can end.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            // The future waits for its task when it is destroyed, so FAIL() alone would hang on
            // the way out. Opening the FIFO for writing wakes the reader, and closing it gives the
            // reader the end of the file. With O_NONBLOCK the open itself fails instead of waiting
            // if nobody is reading.
            if (fd >= 0) ::close(fd);
            FAIL() << c.what << ": the store waited";
        }
        std::unique_ptr<JsonStore> store = opened.get();
        EXPECT_EQ(store->damagedCopy().has_value(), c.damaged) << c.what;
        if (c.damaged) {
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path))) << c.what << " is moved aside";
            EXPECT_DOUBLE_EQ(store->number("amount"), 0) << c.what;
            QFile::remove(QString::fromStdString(*store->damagedCopy()));
        } else {
            EXPECT_DOUBLE_EQ(store->number("amount"), 0.25) << c.what;
            // This removes the link, not the regular file it points to, and frees the path for the
            // next case.
            QFile::remove(QString::fromStdString(path));
        }
        // Only the second case makes this FIFO; for the others the call finds nothing to remove.
        QFile::remove(QString::fromStdString(fifo));
    }
}

TEST_F(JsonStoreTest, TemporariesOfWritesThatWereKilledAreRemovedAtStart) {
    const QString folder = dir.path() + "/conf/kestrove";
    QDir().mkpath(folder);
    // Just the first two names have the full form of a temporary: a leading dot, the settings
    // file's name, six letters or digits, then .tmp at the very end. Each of the others breaks it
    // in one place or more, for instance with "_" and "-" among the six, or .tmp1 as the ending.
    for (const char* name :
         {".settings.json.kestrove-Ab12Cd.tmp", ".settings.json.kestrove-zzzzzz.tmp",
          ".settings.json.kestrove-a_b-cd.tmp", ".settings.json.kestrove-Ab12Cd.tmp1", "settings.json.Ab12Cd",
          "settings.json.damaged-20261220-101010-Qx1Yz2", ".other.json.kestrove-Ab12Cd.tmp"})
        writeText((folder + "/" + name).toStdString(), "{\"half\": ");
    writeText(path, R"({"amount": 0.25})");
    // Constructing the store is enough to clear the leftovers; no set() or flush() is involved.
    JsonStore store(path);
    EXPECT_DOUBLE_EQ(store.number("amount"), 0.25);
    EXPECT_EQ(entries(folder).join(" "),
              ".other.json.kestrove-Ab12Cd.tmp .settings.json.kestrove-Ab12Cd.tmp1 "
              ".settings.json.kestrove-a_b-cd.tmp settings.json settings.json.Ab12Cd "
              "settings.json.damaged-20261220-101010-Qx1Yz2");
}

TEST_F(JsonStoreTest, TheUsersOwnFilesBesideTheSettingsStay) {
    // Copies a user keeps beside the file look like nothing a write of ours leaves.
    const QString folder = dir.path() + "/conf/kestrove";
    QDir().mkpath(folder);
    // Four of these end in exactly six letters or digits, such as backup or 2024v1, the way a
    // random suffix would look. A cleanup that went by the suffix alone would delete them.
    const QStringList users{"settings.json.2024v1", "settings.json.backup", "settings.json.bak001",
                            "settings.json.before", "settings.json.old"};
    for (const QString& name : users) writeText((folder + "/" + name).toStdString(), "{\"mine\": 1}");
    writeText(path, R"({"amount": 0.25})");
    {
        JsonStore store(path);
        store.set("amount", 0.5);
        ASSERT_TRUE(store.flush());
    }
    // Opened a second time so that a cleanup at the start also runs after a write of our own.
    JsonStore again(path);
    QStringList expected = users;
    expected << "settings.json";
    expected.sort();
    EXPECT_EQ(entries(folder).join(" "), expected.join(" "));
}

TEST_F(JsonStoreTest, ALinkedFileIsWrittenThroughItsLink) {
    // Dotfile managers link the file to their own copy: the link stays, the copy takes the changes.
    const QString folder = dir.path() + "/conf/kestrove", dotfiles = dir.path() + "/dotfiles";
    QDir().mkpath(folder);
    QDir().mkpath(dotfiles);
    const std::string target = (dotfiles + "/kestrove.json").toStdString();
    writeText(target, R"({"amount": 0.25})");
    // The link is relative and counts from its own folder: from conf/kestrove two levels up, then
    // into dotfiles. Resolving it against the working directory would miss the target.
    ASSERT_EQ(::symlink("../../dotfiles/kestrove.json", path.c_str()), 0);
    {
        JsonStore store(path);
        EXPECT_DOUBLE_EQ(store.number("amount"), 0.25);
        store.set("amount", 0.77);
        ASSERT_TRUE(store.flush());
    }
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).symLinkTarget().toStdString(), target);
    EXPECT_EQ(readJson(target).value("amount").toDouble(), 0.77);
    EXPECT_EQ(entries(folder).join(" "), "settings.json");
    // Both folders are listed because a temporary file could be left beside the link or beside its
    // target.
    EXPECT_EQ(entries(dotfiles).join(" "), "kestrove.json");

    // A link whose target is not there yet: the target is made.
    QFile::remove(QString::fromStdString(target));
    // The link now leads nowhere. The store must start empty, and the flush must create the target
    // instead of putting a regular file in place of the link.
    JsonStore store(path);
    store.set("fps", std::int64_t{60});
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path)).isSymLink());
    EXPECT_EQ(readJson(target).value("fps").toInt(), 60);
}

TEST_F(JsonStoreTest, AFolderInPlaceOfTheFileIsMovedAsideAsItIs) {
    const QString folder = dir.path() + "/conf/kestrove";
    // The path includes settings.json, so this makes a folder of that name.
    QDir().mkpath(QString::fromStdString(path));
    writeText(path + "/inside.txt", "the user's");
    JsonStore store(path);
    ASSERT_TRUE(store.damagedCopy());
    EXPECT_NE(*store.damagedCopy(), path);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(*store.damagedCopy())).isDir());
    QFile inside(QString::fromStdString(*store.damagedCopy() + "/inside.txt"));
    ASSERT_TRUE(inside.open(QIODevice::ReadOnly));
    EXPECT_EQ(inside.readAll(), "the user's");
    EXPECT_FALSE(store.unreadable());

    // Moving the folder may be logged, so the list is cleared first. From here on the path is
    // free, and two writes in a row must go through without a word.
    logged.clear();
    store.set("amount", 0.3);
    ASSERT_TRUE(store.flush());
    store.set("amount", 0.4);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(readJson(path).value("amount").toDouble(), 0.4);
    // The streamed part is evaluated only when the check fails, and then the list has a first line
    // to show.
    EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(JsonStoreTest, AFolderThatCantBeMovedAsideKeepsTheChangesWaitingAndSaysSoOnce) {
    const QString folder = dir.path() + "/conf/kestrove";
    QDir().mkpath(QString::fromStdString(path));
    // Nothing in an immutable folder can be renamed, not even by root.
    const std::string lock = "chattr +i '" + folder.toStdString() + "' 2>/dev/null";
    // Setting the immutable flag takes root rights and a file system that supports it; elsewhere
    // the test is skipped.
    if (std::system(lock.c_str()) != 0) GTEST_SKIP() << "chattr is not available here";
    logged.clear();
    {
        JsonStore store(path);
        EXPECT_TRUE(store.unreadable());
        EXPECT_FALSE(store.damagedCopy());
        store.set("amount", 0.3);
        EXPECT_FALSE(store.flush());
        EXPECT_FALSE(store.flush());
    }
    // The flag has to be cleared again or the temporary folder could not be deleted. The block
    // above uses EXPECT throughout, because a failing ASSERT would return before this line.
    EXPECT_EQ(std::system(("chattr -i '" + folder.toStdString() + "'").c_str()), 0);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path)).isDir()) << "what is there stays";
    // Opening the store and two failed flushes all meet the same obstacle, yet the log must
    // mention it exactly once.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& l) {
                                return l.find("could not be moved aside") != std::string::npos;
                            }),
              1);
}
