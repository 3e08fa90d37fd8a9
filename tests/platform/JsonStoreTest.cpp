#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "core/Log.h"
#include "platform/files/JsonStore.h"

using namespace kestrove;

namespace {
QJsonObject readJson(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}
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
    void TearDown() override { setLogSink(nullptr); }
};
} // namespace

TEST_F(JsonStoreTest, KeepsKindsAcrossAReloadAndDefaultsStayInMemory) {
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

    store.set("amount", 0.75);
    store.remove("gone");
    ASSERT_TRUE(store.flush());
    QJsonObject after = readJson(path);
    EXPECT_EQ(after.value("amount").toDouble(), 0.75);
    EXPECT_EQ(after.value("filmRemote").toBool(), true);
    EXPECT_EQ(after.value("Decor.owner./home/u/Desktop/a").toString(), "7");
    EXPECT_TRUE(store.boolean("filmRemote")) << "a write also picks up the others' keys";
    EXPECT_TRUE(QDir(dir.path() + "/conf/kestrove").entryList({"settings.json.*"}, QDir::Files).isEmpty())
        << "no temporary file is left behind";
}

TEST_F(JsonStoreTest, DamagedFileIsMovedAsideAndDefaultsApply) {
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
        aside.remove();
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    }
}

TEST_F(JsonStoreTest, FailedWriteKeepsTheChangesForTheNextFlush) {
    std::string blocked = (dir.path() + "/blocker/settings.json").toStdString();
    writeText((dir.path() + "/blocker").toStdString(), "a file where the folder should be");
    JsonStore store(blocked);
    store.set("fps", std::int64_t{60});
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(logged.empty()) << "the failure is logged";

    QFile::remove(dir.path() + "/blocker");
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(readJson(blocked).value("fps").toInt(), 60);
}

TEST(JsonStorePath, FollowsXdgConfigHome) {
    QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(JsonStore::defaultPath(), "/tmp/cfg/kestrove/settings.json");
    qputenv("XDG_CONFIG_HOME", "relative/path"); // ignored, as the base directory rules say
    EXPECT_EQ(JsonStore::defaultPath(), qgetenv("HOME").toStdString() + "/.config/kestrove/settings.json");
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(JsonStoreTest, NumbersPastTheRangeOfADoubleReadAsTheirDefault) {
    QDir().mkpath(dir.path() + "/conf/kestrove");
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
