// Putting back recorded desktop pictures over a fake desktop setting, on real files.
#include <gtest/gtest.h>

#include "DecorKit.h"
#include "core/Log.h"
#include "decor/DesktopPicturePanel.h"
#include "decor/LegacyWallpaper.h"
#include "platform/files/JsonStore.h"
#include "platform/files/MemoryStore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kestrove {
namespace {

using namespace testing;
using Options = LegacyWallpaper::Options;
using Workspace = LegacyWallpaper::Workspace;

// A desktop's picture per display, and per workspace where `spaces` names some (a workspace none is the
// one shown now, `now`).
struct FakeSetting final : LegacyWallpaper::Setting {
    std::map<std::string, std::string> shows; // display (or "display:workspace") → picture
    std::vector<std::string> sets;            // "A /path" or "A:1 /path"
    // Grows in step with `sets`: a change that goes through adds one entry to both, and a refused
    // one adds to neither. So `options[0]` belongs to `sets[0]`.
    std::vector<Options> options;
    // The default single nullopt stands for a desktop without workspaces, and `place` then uses
    // the bare display name as the key.
    std::vector<Workspace> spaces{std::nullopt};
    // Fills in for a missing workspace only when `spaces` names some.
    int now = 0;
    bool refuse = false;
    // Runs before the refusal check and before `shows` changes, so a test can look at the records
    // at the very moment a change is asked for.
    std::function<void()> beforeSet;
    // Turns a display and workspace into a key of `shows`. With the default `spaces`, "A" stays
    // "A" whatever `w` is. With spaces {0, 1, 2} and `now` at 1, a nullopt workspace gives "A:1"
    // and workspace 2 gives "A:2".
    std::string place(const std::string& id, Workspace w) const {
        if (spaces.size() == 1 && !spaces[0]) return id;
        return id + ":" + std::to_string(w.value_or(now));
    }
    std::optional<std::string> current(const std::string& id, Workspace w) override {
        auto it = shows.find(place(id, w));
        return it == shows.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool set(const std::string& id, Workspace w, const std::string& path, const Options& o) override {
        if (beforeSet) beforeSet();
        if (refuse) return false;
        sets.push_back(place(id, w) + " " + path);
        options.push_back(o);
        shows[place(id, w)] = path;
        return true;
    }
    // The same list answers for every display, so a test that sets `spaces` changes the key form
    // for A and B alike.
    std::vector<Workspace> workspaces(const std::string&) override { return spaces; }
};

// A fresh set of folders, records and fake desktop for one test or one table row. Member order
// matters: the paths are built from `temp`, and `legacy` takes `records`, `setting` and `data`, so
// it has to be declared after them.
struct Room {
    TempDir temp;
    std::string data = temp.path + "/data", home = temp.path + "/home";
    std::string folder = data + "/kestrove/Wallpapers", placed = folder + "/winter-3.jpg";
    std::string beach = home + "/beach.jpg";
    std::shared_ptr<MemoryStore> records = std::make_shared<MemoryStore>();
    std::shared_ptr<FakeSetting> setting = std::make_shared<FakeSetting>();
    LegacyWallpaper legacy{{records, [] { return std::vector<std::string>{"A", "B"}; }, setting, data}};

    // Starts with A showing the placed picture and B showing something else, so a record for A can
    // be acted on while one for B finds another picture on its display. No record exists yet; each
    // test adds its own.
    Room() {
        fs::create_directories(folder);
        fs::create_directories(home);
        writeText(placed, "scene picture");
        writeText(beach, "the user's picture");
        setting->shows["A"] = placed;
        setting->shows["B"] = home + "/other.jpg";
    }
    static std::string url(const std::string& path) { return "file://" + path; }
    // Joins the JSON by hand without escaping, so `previous` must hold no quotes, backslashes or
    // control characters. `extra` lands just before the closing brace and therefore has to begin
    // with a comma, as in `,"workspace":1`.
    std::string record(const std::string& previous, const std::string& extra = "") const {
        return R"({"applied":")" + url(placed) + R"(","previous":")" + url(previous) + "\"" + extra + "}";
    }
};

// Each row arranges a new Room, runs `restore` once and checks what was set, whether A's key
// remains and whether the placed file remains. The rows show that these go separately: a picture
// can go back and its key vanish while the placed file stays.
TEST(LegacyWallpaperTest, PutsBackOnlyWhatIsSafeToPutBack) {
    struct Case {
        const char* what;
        std::function<void(Room&)> arrange;
        bool restored;   // A's earlier picture was put back
        bool keyLeft;    // A's key is still there
        bool placedLeft; // winter-3.jpg is still there
    };
    const std::vector<Case> cases{
        {"the earlier picture goes back and the placed one goes",
         [](Room& r) { r.records->set("Decor.wallpaper.A", "[" + r.record(r.beach) + "]"); }, true, false,
         false},
        {"another display's record still names the placed picture",
         [](Room& r) {
             r.records->set("Decor.wallpaper.A", "[" + r.record(r.beach) + "]");
             // B shows other.jpg, so its record is not acted on and stays. Because that record
             // still names winter-3.jpg, the file has to outlive A's restore.
             r.records->set("Decor.wallpaper.B", "[" + r.record(r.beach) + "]");
         },
         true, false, true},
        {"an earlier picture inside the Wallpapers folder",
         [](Room& r) {
             // The file exists and has an image name, so its place inside the Wallpapers folder is
             // the one thing that rules it out.
             writeText(r.folder + "/mine.jpg", "x");
             r.records->set("Decor.wallpaper.A", "[" + r.record(r.folder + "/mine.jpg") + "]");
         },
         false, true, true},
        {"an earlier picture that is no image",
         [](Room& r) {
             // beach.jpg holds plain text too and is accepted in other rows, so here the file name
             // makes the difference, not the content.
             writeText(r.home + "/notes.txt", "x");
             r.records->set("Decor.wallpaper.A", "[" + r.record(r.home + "/notes.txt") + "]");
         },
         false, true, true},
        {"an earlier picture that is missing",
         [](Room& r) { r.records->set("Decor.wallpaper.A", "[" + r.record(r.home + "/gone.jpg") + "]"); },
         false, true, true},
        {"an earlier picture that is a folder",
         [](Room& r) {
             // The name ends in .jpg, so a check of the name alone would let this folder through.
             fs::create_directories(r.home + "/folder.jpg");
             r.records->set("Decor.wallpaper.A", "[" + r.record(r.home + "/folder.jpg") + "]");
         },
         false, true, true},
        {"one record rather than a list",
         [](Room& r) { r.records->set("Decor.wallpaper.A", r.record(r.beach)); }, true, false, false},
        {"the display shows another picture",
         [](Room& r) {
             r.records->set("Decor.wallpaper.A", "[" + r.record(r.beach) + "]");
             // The record is sound, but the placed picture is no longer on display. Putting
             // beach.jpg back would overwrite a later choice, so nothing is set and the record
             // stays.
             r.setting->shows["A"] = r.home + "/other.jpg";
         },
         false, true, true},
        {"the desktop refuses the change",
         [](Room& r) {
             r.records->set("Decor.wallpaper.A", "[" + r.record(r.beach) + "]");
             // The refused call leaves `sets` empty. The record and placed file stay, so a later
             // restore still has what it needs.
             r.setting->refuse = true;
         },
         false, true, true},
        {"a record that is not JSON", [](Room& r) { r.records->set("Decor.wallpaper.A", "[{"); }, false, true,
         true},
        {"a record over 1 MiB",
         [](Room& r) {
             // The padding alone is 1,048,576 characters, so the text passes 1 MiB with the rest
             // added. Apart from its size it is a valid record that would have been put back.
             r.records->set("Decor.wallpaper.A",
                            "[" + r.record(r.beach, ",\"pad\":\"" + std::string(1u << 20, 'x') + "\"") + "]");
         },
         false, true, true},
        {"a Wallpapers folder reached through a link",
         [](Room& r) {
             fs::create_directories(r.temp.path + "/elsewhere");
             fs::rename(r.folder, r.temp.path + "/elsewhere/Wallpapers");
             // The old path still leads to the picture, so the display matches its record and the
             // restore goes ahead. The file behind the link must not be deleted, though, which the
             // check on elsewhere/Wallpapers confirms below.
             fs::create_directory_symlink(r.temp.path + "/elsewhere/Wallpapers", r.folder);
             r.records->set("Decor.wallpaper.A", "[" + r.record(r.beach) + "]");
         },
         true, false, true},
        {"a placed picture that is a link to the user's file",
         [](Room& r) {
             fs::remove(r.placed);
             writeText(r.home + "/keep.jpg", "keep");
             // The placed name now leads to a file of the user's. The desktop gets beach.jpg back,
             // but both the link and keep.jpg have to remain.
             fs::create_symlink(r.home + "/keep.jpg", r.placed);
             r.records->set("Decor.wallpaper.A", "[" + r.record(r.beach) + "]");
         },
         true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Room r;
        c.arrange(r);
        // Holds for every row, even for text that is not JSON or is too long: a key that is
        // present counts as pending before anything is parsed successfully.
        EXPECT_TRUE(r.legacy.pending());
        r.legacy.restore();
        // Comparing the whole list also proves that B was not touched and that A was set no more
        // than once.
        EXPECT_EQ(r.setting->sets,
                  c.restored ? std::vector<std::string>{"A " + r.beach} : std::vector<std::string>{});
        EXPECT_EQ(r.records->contains("Decor.wallpaper.A"), c.keyLeft);
        EXPECT_EQ(exists(r.placed), c.placedLeft);
        EXPECT_EQ(readText(r.beach), "the user's picture");
        if (exists(r.home + "/keep.jpg")) {
            EXPECT_EQ(readText(r.home + "/keep.jpg"), "keep");
        }
        if (exists(r.temp.path + "/elsewhere/Wallpapers/winter-3.jpg")) {
            EXPECT_EQ(readText(r.temp.path + "/elsewhere/Wallpapers/winter-3.jpg"), "scene picture");
        }
        // Reads as "if this is the row with two records, B's key must still be there"; for the
        // other rows the second half is true and the check passes.
        EXPECT_TRUE(r.records->contains("Decor.wallpaper.B") ||
                    std::string(c.what) != "another display's record still names the placed picture");
    }
}

TEST(LegacyWallpaperTest, ARecordWhosePathsAreNotPlainAbsolutePathsIsDropped) {
    // A record read from the settings file is outside input: NUL characters (Qt's file-type lookup crashes
    // on some), relative or unnormalised paths and bad UTF-8 never reach a file call.
    using namespace std::string_literals;
    // The `s` suffix keeps the NULs inside the string. Built from a plain literal, the first path
    // would end at "/a".
    const std::vector<std::pair<const char*, std::string>> previous{
        {"two NUL characters", "/a\0\0.jpg"s},
        {"a control character and NULs", "/\x05\0\0.jpg"s},
        {"NULs in a file URL", "file:///a%00%00.jpg"},
        {"a relative path", "beach.jpg"},
        {"a dot-dot component", "/home/../etc/beach.jpg"},
        {"an empty component", "/home//beach.jpg"},
        {"bad UTF-8 in a file URL", "file:///a%FF.jpg"},
    };
    for (const auto& [what, path] : previous) {
        SCOPED_TRACE(what);
        Room r;
        // Built through Qt because `Room::record` does not escape, and control characters must be
        // escaped in JSON. Passing the size to `fromUtf8` carries the NULs along.
        QJsonObject bad{{"applied", QString::fromStdString(Room::url(r.placed))},
                        {"previous", QString::fromUtf8(path.data(), qsizetype(path.size()))}};
        const std::string text = QJsonDocument(bad).toJson(QJsonDocument::Compact).toStdString();
        // The bad record comes first, so `restore` has to drop it and go on to the good one within
        // the same call. Stopping at the bad one would leave the key in place and `sets` empty.
        r.records->set("Decor.wallpaper.A", "[" + text + "," + r.record(r.beach) + "]");
        r.legacy.restore();
        // The bad record is gone, the good one did its work, and nothing else changed.
        EXPECT_EQ(r.setting->sets, std::vector<std::string>{"A " + r.beach});
        EXPECT_FALSE(r.records->contains("Decor.wallpaper.A"));
        EXPECT_FALSE(LegacyWallpaper::recordedPath(path));
    }
    EXPECT_EQ(LegacyWallpaper::recordedPath("file:///home/u/Beach%20Day.jpg"), "/home/u/Beach Day.jpg");
    EXPECT_EQ(LegacyWallpaper::recordedPath("/home/u/beach.jpg"), "/home/u/beach.jpg");
    // What the desktop names now is standardised, not refused.
    EXPECT_EQ(LegacyWallpaper::filePath("/home//u/./beach.jpg"), "/home/u/beach.jpg");
    // The explicit length 7 counts the NUL; without it the string would be just "/a", a valid
    // path. Standardising does not extend to accepting a NUL.
    EXPECT_FALSE(LegacyWallpaper::filePath(std::string("/a\0.jpg", 7)));
}

TEST(LegacyWallpaperTest, APictureShownNowIsNoLeftoverAndEveryWorkspaceShowsTheScene) {
    Room r;
    r.setting->spaces = {0, 1, 2};
    const std::string other = r.home + "/other.jpg";
    writeText(other, "the user's second picture");
    // Replaces the whole map, since keys now carry a workspace. Nothing creates gone.jpg, so
    // workspace 2 shows a picture that could not be put back later.
    r.setting->shows = {{"A:0", r.beach}, {"A:1", other}, {"A:2", r.home + "/gone.jpg"}};
    QImage scene(8, 8, QImage::Format_RGB32);
    scene.fill(Qt::darkCyan);
    DesktopPicturePanel panel("A", r.legacy);
    panel.setPicture(std::make_shared<const QImage>(scene), 0);
    ASSERT_TRUE(panel.visible());
    const std::string placed = r.setting->shows["A:0"];
    // `rfind` with position 0 can match only at the start, so this tests for a prefix.
    ASSERT_EQ(placed.rfind(r.folder + "/winter-", 0), 0u);
    // Each workspace whose picture can be put back shows the scene, with a record of its own.
    EXPECT_EQ(r.setting->shows["A:1"], placed);
    EXPECT_EQ(r.setting->shows["A:2"], r.home + "/gone.jpg");
    EXPECT_EQ(r.legacy.loadWallpapers("Decor.wallpaper.A").size(), 2u);

    // Workspace and display changes run the restore: what is shown now is no leftover.
    for (int i = 0; i < 3; ++i) {
        r.setting->now = i;
        // Goes through the same `legacy` object the panel uses. The records look just like
        // leftovers, and this object is what tells them from a picture still being shown.
        r.legacy.restore();
    }
    EXPECT_EQ(r.setting->shows["A:0"], placed);
    EXPECT_EQ(r.setting->shows["A:1"], placed);
    EXPECT_TRUE(exists(placed));
    EXPECT_EQ(r.legacy.loadWallpapers("Decor.wallpaper.A").size(), 2u);

    // After a crash the next start puts back every workspace; so does the panel going.
    LegacyWallpaper next{{r.records, [] { return std::vector<std::string>{"A"}; }, r.setting, r.data}};
    // `next` shares the records and the fake desktop but has no panel of its own, as after a
    // restart. One call handles both workspaces, and with the last record gone the placed file
    // goes too.
    next.restore();
    EXPECT_EQ(r.setting->shows["A:0"], r.beach);
    EXPECT_EQ(r.setting->shows["A:1"], other);
    EXPECT_FALSE(r.records->contains("Decor.wallpaper.A"));
    EXPECT_FALSE(exists(placed));
    panel.setPicture(std::make_shared<const QImage>(scene), 0); // the same picture: nothing to do
    DesktopPicturePanel again("A", r.legacy);
    again.setPicture(std::make_shared<const QImage>(scene), 0);
    // Compares with the path from the first panel: the same image is placed under the same name
    // again.
    ASSERT_EQ(r.setting->shows["A:1"], placed);
    again.fadeAway(0.24, nullptr);
    EXPECT_EQ(r.setting->shows["A:0"], r.beach);
    EXPECT_EQ(r.setting->shows["A:1"], other);
    EXPECT_FALSE(r.legacy.pending());

    // With the X server gone every record goes back, shown or not, listed display or not.
    r.records->set("Decor.wallpaper.Gone", "[" + r.record(r.beach, R"(,"workspace":1)") + "]");
    // Matches the record's `"workspace":1` on a display that the list of A and B does not contain.
    r.setting->shows["Gone:1"] = r.placed;
    again.setPicture(std::make_shared<const QImage>(scene), 0);
    // `again` is still showing its picture, a case in which `restore` leaves the desktop alone.
    // `restoreAll` passes over that and the display list as well.
    r.legacy.restoreAll();
    EXPECT_EQ(r.setting->shows["A:0"], r.beach);
    EXPECT_EQ(r.setting->shows["Gone:1"], r.beach);
    EXPECT_FALSE(r.legacy.pending());
}

TEST(LegacyWallpaperTest, OptionsAreCheckedAndTheRestOfTheListStays) {
    Room r;
    // Names only the placed picture, with no `previous`, so there is nothing to put back from it.
    const std::string second = R"({"applied":")" + Room::url(r.folder + "/winter-5.jpg") + R"("})";
    r.records->set("Decor.wallpaper.A",
                   "[" + r.record(r.beach, R"(,"scaling":3,"clipping":true,"fill":[0.5,2,-1])") + "," +
                       second + "]");
    r.legacy.restore();
    ASSERT_EQ(r.setting->options.size(), 1u);
    // A fill of three values is left out; the other options apply.
    EXPECT_EQ(r.setting->options[0], (Options{3, true, std::nullopt}));
    // One record per call: the second stays, as it was.
    EXPECT_EQ(
        r.legacy.loadWallpapers("Decor.wallpaper.A"),
        (std::vector<LegacyWallpaper::Wallpaper>{{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                  Room::url(r.folder + "/winter-5.jpg"), std::nullopt}}));
    EXPECT_TRUE(r.legacy.pending());

    struct Mapping {
        LegacyWallpaper::Wallpaper record;
        Options options;
    };
    // Fill values are clamped to 0..1 and NaN becomes 0: {0.2, 1.5, -0.5, NaN} gives {0.2, 1, 0,
    // 0}. A fill without exactly four values is left out whole, as with the five here. Scaling 1
    // and 3 are kept while 7 and -1 are left out, without costing the record its other options.
    const std::vector<Mapping> table{
        {{{}, 3, false, std::vector<double>{0.2, 1.5, -0.5, NAN}, "x"},
         {3, false, std::array<double, 4>{0.2, 1, 0, 0}}},
        {{{}, 7, {}, {}, "x"}, {std::nullopt, std::nullopt, std::nullopt}},
        {{{}, -1, true, {}, "x"}, {std::nullopt, true, std::nullopt}},
        {{{}, 1, {}, std::vector<double>{1, 1, 1, 1, 1}, "x"}, {1, std::nullopt, std::nullopt}},
    };
    for (const Mapping& m : table) EXPECT_EQ(LegacyWallpaper::optionsOf(m.record), m.options);

    // Storing an empty list removes the key.
    EXPECT_TRUE(r.legacy.storeWallpapers({}, "Decor.wallpaper.A"));
    EXPECT_FALSE(r.legacy.pending());
}

TEST(LegacyWallpaperTest, ADesktopThatDrawsItsOwnPictureShowsTheSceneAndGetsItsPictureBack) {
    Room r;
    // Replaces the placed picture from Room, so this test begins with the user's own picture on
    // display and no record.
    r.setting->shows["A"] = r.beach;
    QImage scene(8, 8, QImage::Format_RGB32);
    scene.fill(Qt::darkCyan);
    auto image = std::make_shared<const QImage>(scene);
    const std::string key = "Decor.wallpaper.A";
    // The record is on file before the desktop's picture changes.
    bool recordedFirst = false;
    // Looks at the records from inside the change. If the picture changed first, a crash in
    // between would leave the scene on the desktop with nothing to say what was there before.
    r.setting->beforeSet = [&] { recordedFirst = r.records->contains(key); };

    // Held by pointer so the test can destroy the panel at a chosen moment, after another object
    // has already done the restore.
    auto panel = std::make_unique<DesktopPicturePanel>("A", r.legacy);
    panel->setPicture(image, 0);
    ASSERT_TRUE(panel->visible());
    EXPECT_TRUE(recordedFirst);
    const std::string placed = r.setting->shows["A"];
    EXPECT_EQ(placed.rfind(r.folder + "/winter-", 0), 0u);
    EXPECT_TRUE(exists(placed));
    ASSERT_EQ(r.legacy.loadWallpapers(key).size(), 1u);
    EXPECT_EQ(r.legacy.loadWallpapers(key)[0].previous, Room::url(r.beach));

    // Gone: the earlier picture is back, the record and the placed picture with it.
    r.setting->beforeSet = nullptr;
    // The results are checked straight after the call, so the picture has to be back by the time
    // `fadeAway` returns.
    panel->fadeAway(0.24, nullptr);
    EXPECT_EQ(r.setting->shows["A"], r.beach);
    EXPECT_FALSE(r.records->contains(key));
    EXPECT_FALSE(exists(placed));

    // A crash while it shows: the next start's restore puts the picture back.
    panel->setPicture(image, 0);
    ASSERT_NE(r.setting->shows["A"], r.beach);
    // Created while the panel still exists and shows its picture. It knows nothing of that panel,
    // so it treats the record as left over.
    LegacyWallpaper next{{r.records, [] { return std::vector<std::string>{"A", "B"}; }, r.setting, r.data}};
    ASSERT_TRUE(next.pending());
    next.restore();
    EXPECT_EQ(r.setting->shows["A"], r.beach);
    EXPECT_FALSE(next.pending());
    panel.reset(); // finds nothing left to put back
    EXPECT_EQ(r.setting->shows["A"], r.beach);

    // A picture that could not be put back is never replaced; a refused change leaves no record.
    r.setting->shows["A"] = r.home + "/missing.jpg";
    DesktopPicturePanel missing("A", r.legacy);
    missing.setPicture(image, 0);
    EXPECT_FALSE(missing.visible());
    EXPECT_FALSE(r.records->contains(key));
    r.setting->shows["A"] = r.beach;
    // The record is written before the change is tried, so a refusal means taking it out again;
    // otherwise a later start would find a record for a picture that never appeared.
    r.setting->refuse = true;
    DesktopPicturePanel refused("A", r.legacy);
    refused.setPicture(image, 0);
    EXPECT_FALSE(refused.visible());
    EXPECT_FALSE(r.records->contains(key));
    // Counts the entries in the folder. One entry means that the pictures placed for the earlier,
    // missing and refused attempts are all gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(r.folder), {}), 1); // only the test's own winter-3.jpg
}

} // namespace
} // namespace kestrove

namespace kestrove {
namespace {

// Uses a real settings file that is almost full. The record cannot be stored, and without a record
// the desktop must not be changed.
TEST(LegacyWallpaperTest, ARecordTheSettingsFileHasNoRoomForLeavesTheDesktopsPictureAlone) {
    Room r;
    const std::string path = r.temp.path + "/settings.json";
    {
        const std::string head = R"({"pad":")", tail = "\"}";
        // The pad is sized so that the file comes out at exactly `maxFileSize` less 64 bytes and
        // is still valid JSON. The key and the fixed parts of a record fill those 64 bytes before
        // either path is added.
        writeText(path,
                  head + std::string(JsonStore::maxFileSize - head.size() - tail.size() - 64, 'x') + tail);
    }
    setLogSink([](std::string_view) {});
    auto records = std::make_shared<JsonStore>(path);
    // Room's own `legacy` writes to memory, which has no such limit, so the test builds another
    // over the file store with the same desktop and data folder.
    LegacyWallpaper legacy{{records, [] { return std::vector<std::string>{"A"}; }, r.setting, r.data}};
    r.setting->shows["A"] = r.beach;
    QImage scene(8, 8, QImage::Format_RGB32);
    scene.fill(Qt::darkCyan);
    DesktopPicturePanel panel("A", legacy);
    panel.setPicture(std::make_shared<const QImage>(scene), 0);
    EXPECT_FALSE(panel.visible());
    EXPECT_EQ(r.setting->shows["A"], r.beach);
    // An empty list shows that the picture was never changed, rather than changed and then put
    // back.
    EXPECT_TRUE(r.setting->sets.empty());
    // Opens the file anew, so the answer comes from what is on disk and not from the state of
    // `records`.
    EXPECT_FALSE(JsonStore(path).contains("Decor.wallpaper.A"));
    // Undoes the silent sink. The test uses EXPECT checks throughout, so a failed one does not
    // return early and skip this line.
    setLogSink(nullptr);
}

} // namespace
} // namespace kestrove
