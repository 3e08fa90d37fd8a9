/*
 * Builds the model under test from fakes that the test can both steer and read back. Most tests
 * call make(), change a fake or call the model, then turn the scheduler and look at what the fakes
 * recorded. The model works on the fixture's own store, clock, scheduler, displays and login item,
 * so changes to these after make() still reach it, while site and preview are fixed at that call.
 */
#pragma once
// A settings model over a store in memory, a hand-driven clock and main loop, and fake displays.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <memory>

#include "platform/files/LoginItem.h"
#include "platform/files/MemoryStore.h"
#include "platform/null/ManualScheduler.h"
#include "platform/screens/ScreenSource.h"
#include "settings/SettingsModel.h"

namespace kestrove::testing {

// Records every write the model makes.
class RecordingStore : public MemoryStore {
public:
    std::vector<std::string> writes; // keys set or removed, in order
    int flushes = 0;
    bool set(const std::string& key, StoreValue value) override {
        writes.push_back(key);
        return MemoryStore::set(key, std::move(value));
    }
    void remove(const std::string& key) override {
        // The minus sign tells a removal from a write to the same key in the one list.
        writes.push_back("-" + key);
        MemoryStore::remove(key);
    }
    bool flush() override {
        ++flushes;
        return true;
    }
};

class FakeScreens : public ScreenSource {
public:
    std::vector<ScreenInfo> list;
    std::vector<ScreenInfo> screens() const override { return list; }
    // Replaces the whole list. The fractional size lets tests see how the model rounds. A model
    // already built needs refreshScreens() to take up the change.
    void show(std::initializer_list<const char*> outputs) {
        list.clear();
        for (const char* name : outputs) list.push_back({name, "", "", "", CGRect(0, 0, 1512.6, 982.2)});
    }
};

class FakeLogin : public LoginItem {
public:
    bool on = false;
    bool fail = false;
    int calls = 0;
    std::optional<std::string> reason; // why none can be registered
    bool enabled() const override { return on; }
    std::optional<std::string> unavailable() const override { return reason; }
    // Counts the call before it can fail, so refused attempts show up in calls as well. A failure
    // returns a text and leaves the state as it was.
    std::string setEnabled(bool v) override {
        ++calls;
        if (fail) return "cannot write";
        on = v;
        return {};
    }
};

// A local date and time in a zone one hour east of UTC.
inline QTimeZone testZone() {
    // A fixed offset has no summer time and does not depend on the zone of the machine running the
    // tests.
    return QTimeZone(3600);
}
inline Date localDate(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    QDateTime t(QDate(y, mo, d), QTime(h, mi, s), testZone());
    return Date(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

// Members are destroyed in reverse order, so model stays last: it goes while the store, clock and
// scheduler it uses still exist. The clock likewise comes before the scheduler that takes its
// address.
struct ModelFixture : ::testing::Test {
    RecordingStore store;
    ManualClock clock{localDate(2026, 3, 10, 10)};
    ManualScheduler scheduler{&clock};
    FakeScreens displays;
    FakeLogin login;
    std::vector<QUrl> opened;
    std::vector<std::function<void(UpdateStatus)>> checks; // update requests in flight
    std::optional<std::string> site = std::string("https://updates.example/");
    bool preview = false;
    std::unique_ptr<SettingsModel> model;

    // Drops the old model before building the next, so two never share the scheduler, and earlier
    // references become invalid. The store is kept, so a second model starts from what the first
    // one saved.
    SettingsModel& make() {
        model.reset();
        SettingsModel::Services s;
        s.scheduler = &scheduler;
        s.clock = [this] { return clock.now(); };
        s.calendar = [] { return Calendar(testZone()); };
        s.screens = &displays;
        s.login = &login;
        s.openURL = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        // Keeps the callback without calling it, which leaves the request in flight until the test
        // answers it.
        s.checkUpdate = [this](const QUrl&, std::function<void(UpdateStatus)> done) {
            checks.push_back(done);
        };
        s.site = site;
        s.desktopFolder = "/home/user/Desktop";
        model = std::make_unique<SettingsModel>(store, preview, std::move(s));
        return *model;
    }
    // Writes made from now on.
    void forgetWrites() { store.writes.clear(); }
};

} // namespace kestrove::testing
