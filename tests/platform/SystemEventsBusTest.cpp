// The system-event readers against mock services on a private session bus (run under dbus-run-session).
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/SpinUntil.h"
#include "app/LinuxDesktop.h"
#include "host/ActivityProbe.h"
#include "host/ActivityRules.h"
#include "platform/QtScheduler.h"
#include "platform/dbus/IdleInhibitors.h"
#include "platform/dbus/LinuxSystemEvents.h"
#include "platform/dbus/SessionIdleDelay.h"

namespace kestrove {
namespace {

// The control interface python-dbusmock adds to its objects. Calls on it shape the mock
// (AddMethod, UpdateProperties, EmitSignal), while calls on the mocked interface act as a
// client's.
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

using kestrove::testing::spinFor;
using kestrove::testing::spinUntil;

// The system interpreter goes first because a python3 found earlier on PATH, such as one from a
// virtual environment, may not see the distribution's dbusmock module.
QString python() {
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// A mock service in a child process of the test, stopped again at the end of its scope.
class Mock {
public:
    // Turns the event loop until the service owns its name or 15 s have passed. A failed start is
    // only recorded, so a test must check ready() before it relies on the mock.
    Mock(const QString& name, QStringList arguments) : name_(name) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(python(), QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                             QStringLiteral("--session")} +
                                     arguments);
        auto* bus = QDBusConnection::sessionBus().interface();
        ready_ = spinUntil([&] { return bus->isServiceRegistered(name_).value(); }, 15000);
    }
    // Asks politely, kills after 5 s, then waits for the bus to drop the name. Several tests mock
    // the same service: with the old name still registered, the next Mock would look ready at once
    // and talk to the process that is going away.
    ~Mock() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
        auto* bus = QDBusConnection::sessionBus().interface();
        spinUntil([&] { return !bus->isServiceRegistered(name_).value(); }, 3000);
    }
    bool ready() const { return ready_; }

    // Blocks without running the event loop, so no callback of the object under test fires in
    // here; signals caused by the call are handled when the test spins afterwards. A failure comes
    // back as an error message, not as an exception.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& args = {}) const {
        QDBusMessage m = QDBusMessage::createMethodCall(name_, path, interface, method);
        m.setArguments(args);
        return QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
    }

private:
    QString name_;
    QProcess process_;
    bool ready_ = false;
};

// The session id must equal sessionId in busOnly(), and the session is added before events()
// builds the reader that asks for it. Returned by pointer because a Mock holds a QProcess, which
// can be neither copied nor moved.
std::unique_ptr<Mock> logind() {
    auto mock = std::make_unique<Mock>(QStringLiteral("org.freedesktop.login1"),
                                       QStringList{QStringLiteral("--template"), QStringLiteral("logind")});
    if (mock->ready())
        mock->call(QStringLiteral("/org/freedesktop/login1"), mockInterface, QStringLiteral("AddSession"),
                   {QStringLiteral("c1"), QStringLiteral("seat0"), 1000u, QStringLiteral("someone"), true});
    return mock;
}

// Settings shared by the tests that use events(). Screens are not watched, so a test feeds the
// display state by hand through reportDisplayPower().
SystemEventsOptions busOnly() {
    SystemEventsOptions o;
    o.sessionId = QStringLiteral("c1");
    o.timeoutMs = 10000; // far from the quick answers a missing service gets
    o.watchClock = true;
    o.watchScreens = false;
    return o;
}

// Builds the reader with the private bus as both system and session bus, and turns each callback
// into a word in calls, so a test can compare order and repeats exactly. The callbacks hold a
// reference: calls must be declared before the reader and so outlive it. They are set before the
// loop next turns, in time for the first answers.
std::unique_ptr<LinuxSystemEvents> events(std::vector<std::string>& calls) {
    auto bus = QDBusConnection::sessionBus();
    auto e = std::make_unique<LinuxSystemEvents>(bus, bus, busOnly());
    e->onSleep = [&] { calls.push_back("sleep"); };
    e->onWake = [&] { calls.push_back("wake"); };
    e->onLock = [&] { calls.push_back("lock"); };
    e->onUnlock = [&] { calls.push_back("unlock"); };
    e->onScreenSleep = [&] { calls.push_back("screen sleep"); };
    e->onScreenWake = [&] { calls.push_back("screen wake"); };
    e->onSessionActive = [&](bool a) { calls.push_back(a ? "active" : "away"); };
    e->onPowerSource = [&](bool b) { calls.push_back(b ? "battery" : "mains"); };
    e->onLowPower = [&](bool l) { calls.push_back(l ? "low" : "normal"); };
    e->onReduceMotion = [&](bool r) { calls.push_back(r ? "reduce" : "motion"); };
    e->onClockChange = [&] { calls.push_back("clock"); };
    return e;
}

bool contains(const std::vector<std::string>& calls, const std::string& what) {
    return std::find(calls.begin(), calls.end(), what) != calls.end();
}

// The fields of a ListInhibitors entry the tests compare; the reason, uid and pid are read but
// dropped.
struct LogindInhibitor {
    QString what, who, mode;
};

// Asks the mock itself which locks are held, as a check on what holdsSleepDelay() says from inside
// the reader. An error reply gives an empty list too.
std::vector<LogindInhibitor> listInhibitors(const Mock& mock) {
    QDBusMessage r =
        mock.call(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                  QStringLiteral("ListInhibitors"));
    std::vector<LogindInhibitor> out;
    if (r.type() != QDBusMessage::ReplyMessage) return out;
    // Const matters: QDBusArgument has writing and reading overloads of these begin and end calls,
    // and a const object selects the reading ones.
    const QDBusArgument list = r.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        quint32 uid = 0, pid = 0;
        list.beginStructure();
        // The six fields must be read in the order and with the types of the reply, even those not
        // kept, or the values after them would not line up.
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        out.push_back({what, who, mode});
    }
    list.endArray();
    return out;
}

TEST(SystemEventsBusTest, MissingServicesAreUnknownQuickly) {
    std::vector<std::string> calls;
    QElapsedTimer timer;
    timer.start();
    auto e = events(calls);
    EXPECT_LT(timer.elapsed(), 500); // nothing waits in the constructor
    // The wait of 9 s is shorter than the 10 s call timeout in busOnly(), so a query that ends
    // only by its timeout fails here.
    ASSERT_TRUE(spinUntil([&] { return e->pendingCalls() == 0; }, 9000));
    EXPECT_LT(timer.elapsed(), 3000); // errors, not timeouts
    // locked() returns an optional, so this asks for no value at all, unlike the EXPECT_EQ with
    // false in the session test, which asks for a known false.
    EXPECT_FALSE(e->locked());
    EXPECT_FALSE(e->sessionActive());
    EXPECT_FALSE(e->onBattery());
    EXPECT_FALSE(e->lowPower());
    EXPECT_FALSE(e->reduceMotion());
    EXPECT_FALSE(e->holdsSleepDelay());
    // A later query of a missing service must end as quietly as the first ones: the count returns
    // to zero and no callback is made.
    e->refreshLock();
    EXPECT_TRUE(spinUntil([&] { return e->pendingCalls() == 0; }, 3000));
    EXPECT_TRUE(calls.empty());
}

// A logind delay lock holds sleep back while its descriptor is open. The reader must therefore
// close it once told of the coming sleep, or the machine would wait for logind's limit, and take a
// new one after waking to be warned the next time.
TEST(SystemEventsBusTest, SleepReleasesTheDelayLockAndWakeTakesItAgain) {
    auto mock = logind();
    ASSERT_TRUE(mock->ready());
    std::vector<std::string> calls;
    auto e = events(calls);
    // The constructor returns with its queries still under way. Until the count is zero, the lock
    // may not be held yet and the states may still be unknown.
    ASSERT_TRUE(spinUntil([&] { return e->pendingCalls() == 0; }));
    ASSERT_TRUE(e->holdsSleepDelay());
    auto held = listInhibitors(*mock);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].what, QStringLiteral("sleep"));
    EXPECT_EQ(held[0].mode, QStringLiteral("delay"));
    EXPECT_EQ(held[0].who, QStringLiteral("Kestrove"));
    EXPECT_EQ(e->sessionActive(), true);
    EXPECT_EQ(e->locked(), false);

    const QString manager = QStringLiteral("/org/freedesktop/login1");
    // Sends the signal logind emits around a sleep: true before it, false after it. EmitSignal
    // takes the interface, the signal name, the D-Bus signature and the list of arguments.
    auto prepare = [&](bool start) {
        mock->call(manager, mockInterface, QStringLiteral("EmitSignal"),
                   {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                    QStringLiteral("b"), QVariantList{start}});
    };
    prepare(true);
    ASSERT_TRUE(spinUntil([&] { return contains(calls, "sleep"); }));
    EXPECT_FALSE(e->holdsSleepDelay());
    // The reader's own flag is already down, but the mock is another process and notices the
    // closed descriptor a little later, so its list is awaited.
    EXPECT_TRUE(spinUntil([&] { return listInhibitors(*mock).empty(); }));
    EXPECT_EQ(e->asleep(), true);

    prepare(false);
    ASSERT_TRUE(spinUntil([&] { return contains(calls, "wake"); }));
    // Taking the lock again needs a new call to logind, whose answer can arrive after the wake
    // callback.
    EXPECT_TRUE(spinUntil([&] { return e->holdsSleepDelay(); }));
    EXPECT_EQ(listInhibitors(*mock).size(), 1u);
    EXPECT_EQ(calls, (std::vector<std::string>{"sleep", "wake"}));
}

// Lock state reaches the reader through the session's Lock and Unlock and through its LockedHint
// property. Each state is awaited before the next change, so that every transition is seen on its
// own.
TEST(SystemEventsBusTest, SessionLockUnlockAndUserSwitch) {
    auto mock = logind();
    ASSERT_TRUE(mock->ready());
    std::vector<std::string> calls;
    auto e = events(calls);
    ASSERT_TRUE(spinUntil([&] { return e->pendingCalls() == 0; }));
    const QString session = QStringLiteral("/org/freedesktop/login1/session/c1");
    const QString iface = QStringLiteral("org.freedesktop.login1.Session");

    mock->call(session, iface, QStringLiteral("Lock"));
    ASSERT_TRUE(spinUntil([&] { return e->locked() == true; }));
    mock->call(session, iface, QStringLiteral("Unlock"));
    ASSERT_TRUE(spinUntil([&] { return e->locked() == false; }));
    mock->call(session, iface, QStringLiteral("SetLockedHint"), {true});
    ASSERT_TRUE(spinUntil([&] { return e->locked() == true; }));

    // The hint cleared by the session manager.
    mock->call(session, mockInterface, QStringLiteral("UpdateProperties"),
               {iface, QVariantMap{{QStringLiteral("LockedHint"), false}}});
    ASSERT_TRUE(spinUntil([&] { return e->locked() == false; }));
    // Four changes give four entries, so neither route reports a state twice. The session was
    // active from the start and that is not reported either, which means the "active" awaited
    // below can only come from the switch back.
    EXPECT_EQ(calls, (std::vector<std::string>{"lock", "unlock", "lock", "unlock"}));

    mock->call(session, mockInterface, QStringLiteral("UpdateProperties"),
               {iface, QVariantMap{{QStringLiteral("Active"), false}}});
    ASSERT_TRUE(spinUntil([&] { return contains(calls, "away"); }));
    mock->call(session, mockInterface, QStringLiteral("UpdateProperties"),
               {iface, QVariantMap{{QStringLiteral("Active"), true}}});
    ASSERT_TRUE(spinUntil([&] { return contains(calls, "active"); }));
}

TEST(SystemEventsBusTest, ScreenSaverIsADisplaySleepNotALock) {
    Mock saver(QStringLiteral("org.gnome.ScreenSaver"),
               {QStringLiteral("--template"), QStringLiteral("gnome_screensaver")});
    ASSERT_TRUE(saver.ready());
    std::vector<std::string> calls;
    auto e = events(calls);
    ASSERT_TRUE(spinUntil([&] { return e->pendingCalls() == 0; }));
    EXPECT_EQ(e->screenAsleep(), false); // GetActive answered
    const QString path = QStringLiteral("/org/gnome/ScreenSaver");
    const QString iface = QStringLiteral("org.gnome.ScreenSaver");
    saver.call(path, iface, QStringLiteral("SetActive"), {true});
    // From here two sources are combined: saver on and display off is asleep, saver off with
    // display still off stays asleep, and only both clear is awake.
    ASSERT_TRUE(spinUntil([&] { return e->screenAsleep() == true; }));
    // The X server's word joins in: the displays wake only when both say so.
    e->reportDisplayPower(true);
    saver.call(path, iface, QStringLiteral("SetActive"), {false});
    // Nothing should change here, so there is no condition to wait for; the fixed time lets the
    // saver's signal arrive before the state is checked.
    spinFor(300);
    EXPECT_EQ(e->screenAsleep(), true);
    e->reportDisplayPower(false);
    EXPECT_EQ(e->screenAsleep(), false);
    // No logind is mocked in this test, so the lock state may be unknown, which counts as not
    // locked here.
    EXPECT_FALSE(e->locked().value_or(false));
    EXPECT_EQ(calls, (std::vector<std::string>{"screen sleep", "screen wake"}));
}

TEST(SystemEventsBusTest, BatteryAndPowerSaver) {
    // The JSON after -p sets the template's starting properties. Both services start in the state
    // worth reporting, so the first read must already produce "battery" and "low".
    Mock upower(QStringLiteral("org.freedesktop.UPower"),
                {QStringLiteral("--template"), QStringLiteral("upower"), QStringLiteral("-p"),
                 QStringLiteral("{\"OnBattery\": true}")});
    Mock profiles(QStringLiteral("net.hadess.PowerProfiles"),
                  {QStringLiteral("--template"), QStringLiteral("power_profiles_daemon"),
                   QStringLiteral("-p"), QStringLiteral("{\"ActiveProfile\": \"power-saver\"}")});
    ASSERT_TRUE(upower.ready() && profiles.ready());
    std::vector<std::string> calls;
    auto e = events(calls);
    ASSERT_TRUE(spinUntil([&] { return e->pendingCalls() == 0; }));
    EXPECT_EQ(e->onBattery(), true);
    EXPECT_EQ(e->lowPower(), true);

    upower.call(
        QStringLiteral("/org/freedesktop/UPower"), mockInterface, QStringLiteral("UpdateProperties"),
        {QStringLiteral("org.freedesktop.UPower"), QVariantMap{{QStringLiteral("OnBattery"), false}}});
    profiles.call(QStringLiteral("/net/hadess/PowerProfiles"), mockInterface,
                  QStringLiteral("UpdateProperties"),
                  {QStringLiteral("net.hadess.PowerProfiles"),
                   QVariantMap{{QStringLiteral("ActiveProfile"), QStringLiteral("balanced")}}});
    ASSERT_TRUE(spinUntil([&] { return e->onBattery() == false && e->lowPower() == false; }));
    // The two services answer independently, so the order between their entries is not fixed;
    // sorting leaves only the set to compare.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"battery", "low", "mains", "normal"}));
}

TEST(SystemEventsBusTest, ReduceMotionFromThePortal) {
    const QString settings = QStringLiteral("org.freedesktop.portal.Settings");
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    // Without a template the mock takes a bus name, an object path and an interface, and offers an
    // empty object to which the test adds methods.
    Mock portal(QStringLiteral("org.freedesktop.portal.Desktop"),
                {QStringLiteral("org.freedesktop.portal.Desktop"), path, settings});
    ASSERT_TRUE(portal.ready());
    // AddMethod takes the interface, name, input and output signatures and a Python body that sets
    // ret. The portal's Read wraps its value in a second variant, hence variant_level=2; the
    // reader must unwrap both to find the 1. Any other key raises an error, which must not disturb
    // the answer for this one.
    portal.call(path, mockInterface, QStringLiteral("AddMethod"),
                {settings, QStringLiteral("Read"), QStringLiteral("ss"), QStringLiteral("v"),
                 QStringLiteral("if args[1] != 'reduced-motion':\n"
                                "    raise dbus.exceptions.DBusException('no such key', "
                                "name='org.freedesktop.portal.Error.NotFound')\n"
                                "ret = dbus.UInt32(1, variant_level=2)")});
    std::vector<std::string> calls;
    auto e = events(calls);
    ASSERT_TRUE(spinUntil([&] { return e->pendingCalls() == 0; }));
    EXPECT_EQ(e->reduceMotion(), true);

    // The signal names the namespace and key before the value, so the reader can pick out its own
    // setting. A 0 here turns the earlier 1 back to false.
    portal.call(path, mockInterface, QStringLiteral("EmitSignal"),
                {settings, QStringLiteral("SettingChanged"), QStringLiteral("ssv"),
                 QVariantList{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion"),
                              QVariant::fromValue(QDBusVariant(QVariant::fromValue(quint32(0))))}});
    ASSERT_TRUE(spinUntil([&] { return e->reduceMotion() == false; }));
    // A value of the wrong type changes nothing.
    portal.call(path, mockInterface, QStringLiteral("EmitSignal"),
                {settings, QStringLiteral("SettingChanged"), QStringLiteral("ssv"),
                 QVariantList{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion"),
                              QVariant::fromValue(QDBusVariant(QStringLiteral("1")))}});
    // The condition is never true, so this turns the loop for the full 200 ms and its result is
    // ignored. The text "1" must neither count as the number 1 nor clear the known state, which
    // would add a third entry.
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(calls, (std::vector<std::string>{"reduce", "motion"}));
}

TEST(SystemEventsBusTest, TimeZoneChangeIsAClockChange) {
    const QString path = QStringLiteral("/org/freedesktop/timedate1");
    const QString iface = QStringLiteral("org.freedesktop.timedate1");
    // This service uses one name for both bus name and interface, so iface is passed twice.
    Mock timedate(iface, {iface, path, iface});
    ASSERT_TRUE(timedate.ready());
    timedate.call(
        path, mockInterface, QStringLiteral("AddProperty"),
        {iface, QStringLiteral("Timezone"), QVariant::fromValue(QDBusVariant(QStringLiteral("UTC")))});
    std::vector<std::string> calls;
    auto e = events(calls);
    ASSERT_TRUE(spinUntil([&] { return e->pendingCalls() == 0; }));
    timedate.call(path, mockInterface, QStringLiteral("UpdateProperties"),
                  {iface, QVariantMap{{QStringLiteral("Timezone"), QStringLiteral("Europe/Oslo")}}});
    // Only the presence of the entry is checked, so how often one change is reported stays open.
    ASSERT_TRUE(spinUntil([&] { return contains(calls, "clock"); }));
}

TEST(SystemEventsBusTest, IdleInhibitorsMinusTheIgnoredNames) {
    auto mock = logind();
    ASSERT_TRUE(mock->ready());
    auto bus = QDBusConnection::sessionBus();
    auto pid = static_cast<int>(getpid());
    std::vector<QDBusUnixFileDescriptor> held; // an inhibitor lasts while its descriptor is open
    // ASSERT_EQ leaves only the lambda, not the test, and needs it to return void. An inhibitor
    // that failed to register shows up later in the count of found entries.
    auto inhibit = [&](const char* what, const char* who, const char* mode) {
        QDBusMessage r =
            mock->call(QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"),
                       {QString::fromLatin1(what), QString::fromLatin1(who), QStringLiteral("test"),
                        QString::fromLatin1(mode)});
        ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage);
        // The copy shares ownership of the descriptor; without it the descriptor would close with
        // the reply, and the inhibitor would end at once.
        held.push_back(r.arguments().constFirst().value<QDBusUnixFileDescriptor>());
    };
    inhibit("sleep", "Kestrove", "delay");
    inhibit("idle", "Caffeine", "block");
    inhibit("idle", "teamviewer", "block");
    auto found = readIdleInhibitors(bus, bus);
    // Reading does not filter these: the sleep lock is listed as well, in order of creation, and
    // the decision is left to ActivityRules.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1].who, "Caffeine");
    EXPECT_EQ(found[1].what, "idle");
    ASSERT_TRUE(found[1].pid);
    // Three locks are held and none counts: the first covers sleep and not idle, the other two
    // belong to ignored names.
    EXPECT_FALSE(ActivityRules::displaySleepPrevented(found, pid));

    // The kinds are joined by colons, so "idle:sleep" has to be split or searched; comparing the
    // whole text with "idle" would miss it.
    inhibit("idle:sleep", "Videos", "block");
    EXPECT_TRUE(ActivityRules::displaySleepPrevented(readIdleInhibitors(bus, bus), pid));
}

TEST(SystemEventsBusTest, SessionManagerInhibitorsOfIdle) {
    // The second value of each pair is a set of flags, with 8 for idle: 4 lacks that bit and is
    // dropped, 8 has it and stays. The template is loaded from the source tree, so
    // KESTROVE_TEST_DIR must be a string literal that can join the file name.
    Mock manager(
        QStringLiteral("org.gnome.SessionManager"),
        {QStringLiteral("--template"), QStringLiteral(KESTROVE_TEST_DIR "/gnome_session_mock.py"),
         QStringLiteral("-p"),
         QStringLiteral(R"({"inhibitors": [["org.example.Suspender", 4], ["caffeine.desktop", 8]]})")});
    ASSERT_TRUE(manager.ready());
    auto bus = QDBusConnection::sessionBus();
    auto found = readIdleInhibitors(bus, bus);
    ASSERT_EQ(found.size(), 1u); // only the idle flag counts
    // The ".desktop" ending is removed, so the id becomes a plain name that the ignored names can
    // match, here in lower case and in the logind test with a capital.
    EXPECT_EQ(found[0].who, "caffeine");
    EXPECT_FALSE(ActivityRules::displaySleepPrevented(found, static_cast<int>(getpid())));
}

TEST(SystemEventsBusTest, SessionManagerVideoPlayerKeepsTheDisplayAwake) {
    // The flags are combined: 12 is 8 + 4, so the idle bit is set next to another one and the
    // entry must still be found. An equality test with 8 would lose it.
    Mock manager(QStringLiteral("org.gnome.SessionManager"),
                 {QStringLiteral("--template"), QStringLiteral(KESTROVE_TEST_DIR "/gnome_session_mock.py"),
                  QStringLiteral("-p"), QStringLiteral(R"({"inhibitors": [["org.gnome.Totem", 12]]})")});
    ASSERT_TRUE(manager.ready());
    auto bus = QDBusConnection::sessionBus();
    auto found = readIdleInhibitors(bus, bus);
    ASSERT_EQ(found.size(), 1u);
    // Only the last part of the dotted id is kept, "org.gnome.Totem" giving "Totem", and that name
    // is not an ignored one.
    EXPECT_EQ(found[0].who, "Totem");
    EXPECT_TRUE(ActivityRules::displaySleepPrevented(found, static_cast<int>(getpid())));
}

TEST(SystemEventsBusTest, SessionBlankingDelayFromThePortal) {
    const QString settings = QStringLiteral("org.freedesktop.portal.Settings");
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    auto bus = QDBusConnection::sessionBus();
    EXPECT_FALSE(readSessionIdleDelay(bus)); // no portal
    Mock portal(QStringLiteral("org.freedesktop.portal.Desktop"),
                {QStringLiteral("org.freedesktop.portal.Desktop"), path, settings});
    ASSERT_TRUE(portal.ready());
    // Only the exact namespace and key get the number. Any other request gets a text, so a reader
    // asking for the wrong setting cannot return 300 by chance.
    portal.call(
        path, mockInterface, QStringLiteral("AddMethod"),
        {settings, QStringLiteral("Read"), QStringLiteral("ss"), QStringLiteral("v"),
         QStringLiteral("ret = dbus.UInt32(300, variant_level=2) if args == ['org.gnome.desktop.session', "
                        "'idle-delay'] else dbus.String('x', variant_level=2)")});
    EXPECT_EQ(readSessionIdleDelay(bus), 300);
}

TEST(SystemEventsBusTest, ActivityPollOffTheMainThread) {
    auto mock = logind();
    ASSERT_TRUE(mock->ready());
    QDBusMessage r = mock->call(QStringLiteral("/org/freedesktop/login1"),
                                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"),
                                {QStringLiteral("idle"), QStringLiteral("Videos"), QStringLiteral("playing"),
                                 QStringLiteral("block")});
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage);
    // Has to live until the poll has answered: closing the last copy of the descriptor ends the
    // inhibitor.
    auto held = r.arguments().constFirst().value<QDBusUnixFileDescriptor>();

    // The scheduler and the answer are declared outside the block so that both outlive the probe,
    // which uses the first and whose callback writes to the second.
    QtScheduler main;
    std::optional<ActivityProbe::Answer> answer;
    {
        // activitySources() is given no bus, so it finds the mock only because main() points the
        // system bus address at the private session bus.
        ActivityProbe probe(LinuxDesktop::activitySources(), main);
        probe.poll([&](ActivityProbe::Answer a) { answer = a; });
        // The loop has to turn here for an answer handed back through the scheduler to be
        // delivered.
        EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }, 8000));
    }
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->sleepPrevented);
    EXPECT_FALSE(answer->microphoneBusy); // no sound server here
}

// Relies on each earlier Mock having waited for its name to disappear; a service left over could
// still answer.
TEST(SystemEventsBusTest, IdleInhibitorsWithoutServicesAreNone) {
    auto bus = QDBusConnection::sessionBus();
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(readIdleInhibitors(bus, bus).empty());
    EXPECT_LT(timer.elapsed(), 1000);
}

} // namespace
} // namespace kestrove

int main(int argc, char** argv) {
    // The system bus of these tests is the private session bus, and no sound server answers.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    // The socket path does not exist, so a connection fails at once and a sound server on the
    // developer's machine cannot change the microphone result.
    qputenv("PULSE_SERVER", "unix:/nonexistent/kestrove-test");
    // Both variables are set before this and before the first use of a bus, because an address is
    // read when the connection is opened.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Stops before any test runs: Mock calls through the connection's interface() pointer, which
    // is null when the session bus is not connected. The result 1 makes the run count as failed,
    // not as skipped.
    if (!QDBusConnection::sessionBus().isConnected()) {
        fprintf(stderr, "No session bus: run these tests under dbus-run-session.\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
