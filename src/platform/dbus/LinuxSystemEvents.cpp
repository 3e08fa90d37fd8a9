/*
 * Subscribes to D-Bus signals on both buses, asks for the starting values without blocking, and
 * passes what it learns to the inherited report calls. Each signal is connected before its value
 * is read, so a change in between is not lost. Where two sources describe one state, as with the
 * screen and reduce motion, each has its own member and a merge step combines them. Answers that
 * fail or have the wrong type leave the state as it was. Clock changes come from a kernel timer
 * and `timedate1`, screen changes from Qt.
 */
#include "platform/dbus/LinuxSystemEvents.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>

namespace kestrove {

namespace {

const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString login1Session = QStringLiteral("org.freedesktop.login1.Session");
const QString upower = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString profiles = QStringLiteral("net.hadess.PowerProfiles");
const QString profilesPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString upowerProfiles = QStringLiteral("org.freedesktop.UPower.PowerProfiles");
const QString upowerProfilesPath = QStringLiteral("/org/freedesktop/UPower/PowerProfiles");
const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString reducedMotion = QStringLiteral("reduced-motion");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString enableAnimations = QStringLiteral("enable-animations");

// The screen savers of the desktops, each as service, object path and interface.
struct ScreenSaver {
    // Also used as the interface name, both for the signal and for `GetActive`.
    const char* service;
    const char* path;
};
constexpr ScreenSaver screenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver"},
    {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver"},
    {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver"},
};

// A property arrives wrapped in a variant, and some answers are wrapped twice. At most four layers
// are peeled; anything deeper stays wrapped and then fails the type checks of the callers.
QVariant unwrap(QVariant v) {
    for (int depth = 0; depth < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    return v;
}

// Only a real boolean counts. A string or number gives none instead of being converted, so an odd
// answer cannot pass for false.
std::optional<bool> asBool(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<bool>()) return v.toBool();
    return std::nullopt;
}

// Also takes a signed integer if it is not negative: 1 gives 1, -1 gives none.
std::optional<quint32> asUInt(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<quint32>()) return v.value<quint32>();
    if (v.metaType() == QMetaType::fromType<int>() && v.toInt() >= 0) return static_cast<quint32>(v.toInt());
    return std::nullopt;
}

bool isError(const QDBusMessage& m) {
    return m.type() != QDBusMessage::ReplyMessage;
}

} // namespace

LinuxSystemEvents::LinuxSystemEvents(QDBusConnection system, QDBusConnection session,
                                     SystemEventsOptions options)
    : system_(std::move(system)), session_(std::move(session)), options_(std::move(options)) {
    // An out-of-range timeout is replaced, not clamped: 0 and 60000 both become 2000 ms.
    if (options_.timeoutMs < 1 || options_.timeoutMs > 30000) options_.timeoutMs = 2000;
    if (system_.isConnected()) {
        watchLogind();
        watchPower();
    }
    if (session_.isConnected()) {
        // Service and path are left empty, so the signal is matched by interface and name from
        // whichever sender and object it comes.
        for (const ScreenSaver& s : screenSavers)
            session_.connect(QString(), QString(), QString::fromLatin1(s.service),
                             QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActiveChanged(bool)));
        readScreenSavers();
        watchPortal();
    }
    if (options_.watchClock) watchClock();
    if (options_.watchScreens) watchScreens();
}

LinuxSystemEvents::~LinuxSystemEvents() {
    // The notifier has to go before the descriptor is closed, or it would still be watching a
    // closed number that the system may hand out again.
    clockNotifier_.reset();
    if (clockFd_ >= 0) ::close(clockFd_);
}

// Sends a message and returns at once; `reply` later gets the answer, errors and timeouts
// included, so it must check with `isError`. The watcher is a child of this object, so no reply
// runs after destruction.
void LinuxSystemEvents::call(const QDBusConnection& bus, const QDBusMessage& message, Reply reply) {
    ++pending_;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, options_.timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, reply = std::move(reply)](QDBusPendingCallWatcher* w) {
                // Counted down before the reply runs, so a reply that makes a further call counts
                // that one up again from the right number.
                --pending_;
                QDBusMessage answer = w->reply();
                w->deleteLater();
                if (reply) reply(answer);
            });
}

// Reads one property through the standard `Get` call and hands it over unwrapped. `value` must be
// callable; `failed` may be empty, in which case an error passes silently.
void LinuxSystemEvents::getProperty(const QDBusConnection& bus, const QString& service, const QString& path,
                                    const QString& interface, const QString& name,
                                    std::function<void(const QVariant&)> value,
                                    std::function<void()> failed) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
    m << interface << name;
    call(bus, m, [value = std::move(value), failed = std::move(failed)](const QDBusMessage& r) {
        if (isError(r) || r.arguments().isEmpty()) {
            if (failed) failed();
            return;
        }
        value(unwrap(r.arguments().constFirst()));
    });
}

// Sleep, lock and session.

void LinuxSystemEvents::watchLogind() {
    system_.connect(login1, login1Path, login1Manager, QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepareForSleep(bool)));
    takeSleepDelay();
    findSession();
}

void LinuxSystemEvents::takeSleepDelay() {
    // The delay lock is handed over as a file descriptor, so it cannot be received on a connection
    // that does not pass them.
    if (!(system_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) return;
    wantSleepDelay_ = true;
    QDBusMessage m =
        QDBusMessage::createMethodCall(login1, login1Path, login1Manager, QStringLiteral("Inhibit"));
    m << QStringLiteral("sleep") << QStringLiteral("Kestrove") << QStringLiteral("Pausing the winter scene")
      << QStringLiteral("delay");
    call(system_, m, [this](const QDBusMessage& r) {
        // Sleep may begin while the request is still under way. The flag is false by then, and the
        // late descriptor is not kept, so it cannot hold up a sleep already announced.
        if (isError(r) || r.arguments().isEmpty() || !wantSleepDelay_) return;
        auto fd = r.arguments().constFirst().value<QDBusUnixFileDescriptor>();
        if (fd.isValid()) sleepDelay_ = fd;
    });
}

void LinuxSystemEvents::prepareForSleep(bool start) {
    // `onSleep` runs inside this call while the delay lock is still held. Releasing the lock first
    // would let the machine suspend before the host has reacted.
    reportSleep(start);
    if (start) {
        // The host has paused; let the machine go.
        wantSleepDelay_ = false;
        // Dropping the held descriptor closes it, and that is what releases the lock at logind.
        sleepDelay_ = QDBusUnixFileDescriptor();
    } else {
        // The lock was given up for the last sleep, so a new one is needed to delay the next.
        takeSleepDelay();
    }
}

void LinuxSystemEvents::findSession() {
    // The configured id wins, then the environment, then "auto", which lets logind choose the
    // session. An id longer than 64 characters is also replaced by "auto".
    QString id = options_.sessionId;
    if (id.isEmpty()) id = qEnvironmentVariable("XDG_SESSION_ID");
    if (id.isEmpty() || id.size() > 64) id = QStringLiteral("auto");
    QDBusMessage m =
        QDBusMessage::createMethodCall(login1, login1Path, login1Manager, QStringLiteral("GetSession"));
    m << id;
    call(system_, m, [this](const QDBusMessage& r) {
        if (isError(r) || r.arguments().isEmpty()) return;
        QString path = r.arguments().constFirst().value<QDBusObjectPath>().path();
        if (path.isEmpty() || path.size() > 256) return;
        // Set before the state is read, because `readSessionState` and `refreshLock` do nothing
        // while the path is empty.
        sessionPath_ = path;
        system_.connect(login1, path, login1Session, QStringLiteral("Lock"), this, SLOT(sessionLock()));
        system_.connect(login1, path, login1Session, QStringLiteral("Unlock"), this, SLOT(sessionUnlock()));
        system_.connect(login1, path, properties, QStringLiteral("PropertiesChanged"), this,
                        SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
        readSessionState();
    });
}

void LinuxSystemEvents::readSessionState() {
    if (sessionPath_.isEmpty()) return;
    QDBusMessage m =
        QDBusMessage::createMethodCall(login1, sessionPath_, properties, QStringLiteral("GetAll"));
    m << login1Session;
    call(system_, m, [this](const QDBusMessage& r) {
        if (isError(r) || r.arguments().isEmpty()) return;
        QVariantMap values = qdbus_cast<QVariantMap>(r.arguments().constFirst());
        // The full set is passed on as if every property had just changed, so first values and
        // later changes share one set of checks.
        sessionPropertiesChanged(login1Session, values, {});
    });
}

void LinuxSystemEvents::sessionLock() {
    // The signal is taken as the lock state at once, without waiting for `LockedHint`; a later
    // hint overwrites it.
    logindLocked_ = true;
    mergeLock();
}

void LinuxSystemEvents::sessionUnlock() {
    logindLocked_ = false;
    mergeLock();
}

void LinuxSystemEvents::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                 const QStringList&) {
    // The signal covers every interface of the session object, so those of other interfaces are
    // dropped here.
    if (interface != login1Session) return;
    if (auto it = changed.find(QStringLiteral("LockedHint")); it != changed.end()) {
        if (auto locked = asBool(unwrap(*it))) {
            logindLocked_ = *locked;
            mergeLock();
        }
    }
    if (auto it = changed.find(QStringLiteral("Active")); it != changed.end()) {
        if (auto active = asBool(unwrap(*it))) reportSessionActive(*active);
    }
}

void LinuxSystemEvents::readScreenSavers() {
    for (const ScreenSaver& s : screenSavers) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(QString::fromLatin1(s.service), QString::fromLatin1(s.path),
                                           QString::fromLatin1(s.service), QStringLiteral("GetActive"));
        m.setAutoStartService(false); // asking must not start a screen saver
        // A desktop usually has only some of these services. The others answer with an error,
        // which leaves the known state alone.
        call(session_, m, [this](const QDBusMessage& r) {
            if (isError(r) || r.arguments().isEmpty()) return;
            if (auto active = asBool(r.arguments().constFirst())) {
                screenSaverActive_ = *active;
                mergeScreen();
            }
        });
    }
}

void LinuxSystemEvents::screenSaverActiveChanged(bool active) {
    screenSaverActive_ = active;
    mergeScreen();
}

// Display power comes in from outside this class; none withdraws the earlier value, leaving the
// screen saver to decide.
void LinuxSystemEvents::reportDisplayPower(std::optional<bool> asleep) {
    displayPowerAsleep_ = asleep;
    mergeScreen();
}

void LinuxSystemEvents::refreshLock() {
    if (system_.isConnected() && !sessionPath_.isEmpty())
        getProperty(system_, login1, sessionPath_, login1Session, QStringLiteral("LockedHint"),
                    [this](const QVariant& v) {
                        if (auto locked = asBool(v)) {
                            logindLocked_ = *locked;
                            mergeLock();
                        }
                    });
    // These answers feed the screen state only; the lock state comes from logind alone.
    if (session_.isConnected()) readScreenSavers();
}

void LinuxSystemEvents::mergeLock() {
    reportLocked(logindLocked_);
}

void LinuxSystemEvents::mergeScreen() {
    // The result is unknown only while both sources are. Otherwise an unknown source counts as
    // awake: no screen saver answer and displays on gives false, while an active screen saver with
    // displays on gives true.
    if (!screenSaverActive_ && !displayPowerAsleep_) return reportScreenAsleep(std::nullopt);
    reportScreenAsleep(screenSaverActive_.value_or(false) || displayPowerAsleep_.value_or(false));
}

// Power.

void LinuxSystemEvents::watchPower() {
    system_.connect(upower, upowerPath, properties, QStringLiteral("PropertiesChanged"), this,
                    SLOT(upowerPropertiesChanged(QString, QVariantMap, QStringList)));
    getProperty(system_, upower, upowerPath, upower, QStringLiteral("OnBattery"), [this](const QVariant& v) {
        if (auto battery = asBool(v)) reportPowerSource(*battery);
    });
    // The profile service exists under two names. Both are watched from the start, because it is
    // not yet known which one will answer.
    system_.connect(profiles, profilesPath, properties, QStringLiteral("PropertiesChanged"), this,
                    SLOT(profilesPropertiesChanged(QString, QVariantMap, QStringList)));
    system_.connect(upowerProfiles, upowerProfilesPath, properties, QStringLiteral("PropertiesChanged"), this,
                    SLOT(profilesPropertiesChanged(QString, QVariantMap, QStringList)));
    readProfile(false);
}

void LinuxSystemEvents::readProfile(bool fallback) {
    const QString& service = fallback ? upowerProfiles : profiles;
    const QString& path = fallback ? upowerProfilesPath : profilesPath;
    getProperty(
        system_, service, path, service, QStringLiteral("ActiveProfile"),
        [this](const QVariant& v) { setProfile(v); },
        [this, fallback] {
            // Only the first attempt retries, so if both names fail the reading ends there and low
            // power stays unknown.
            if (!fallback) readProfile(true); // the service's newer name
        });
}

void LinuxSystemEvents::setProfile(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<QString>()) return;
    // Any other profile name, such as "balanced" or "performance", reports false.
    reportLowPower(value.toString() == QLatin1String("power-saver"));
}

void LinuxSystemEvents::upowerPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                const QStringList&) {
    if (interface != upower) return;
    if (auto it = changed.find(QStringLiteral("OnBattery")); it != changed.end())
        if (auto battery = asBool(unwrap(*it))) reportPowerSource(*battery);
}

void LinuxSystemEvents::profilesPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                  const QStringList&) {
    if (interface != profiles && interface != upowerProfiles) return;
    if (auto it = changed.find(QStringLiteral("ActiveProfile")); it != changed.end()) setProfile(unwrap(*it));
}

// Reduce motion.

void LinuxSystemEvents::watchPortal() {
    session_.connect(portal, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                     SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    auto read = [this](const QString& group, const QString& key) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(portal, portalPath, portalSettings, QStringLiteral("Read"));
        m << group << key;
        call(session_, m, [this, group, key](const QDBusMessage& r) {
            if (isError(r) || r.arguments().isEmpty()) return;
            // The value is wrapped again to fit the slot's parameter, so the first reading takes
            // the same path as a change signal.
            portalSettingChanged(group, key, QDBusVariant(unwrap(r.arguments().constFirst())));
        });
    };
    read(appearance, reducedMotion);
    read(gnomeInterface, enableAnimations);
}

void LinuxSystemEvents::portalSettingChanged(const QString& group, const QString& key,
                                             const QDBusVariant& value) {
    QVariant v = unwrap(value.variant());
    if (group == appearance && key == reducedMotion) {
        // Level 0 or 2 stores false, which is a known answer and differs from never having heard.
        // A value of the wrong type keeps the earlier one.
        if (auto level = asUInt(v)) portalReduced_ = *level == 1; // other values mean no preference
    } else if (group == gnomeInterface && key == enableAnimations) {
        if (auto enabled = asBool(v)) gnomeAnimations_ = *enabled;
    } else {
        return;
    }
    mergeReduceMotion();
}

void LinuxSystemEvents::mergeReduceMotion() {
    // Either source can ask for less motion: a portal value of false with GNOME animations off
    // still reports true. While neither is known nothing is reported, so the state stays unknown.
    if (portalReduced_)
        reportReduceMotion(*portalReduced_ || (gnomeAnimations_ && !*gnomeAnimations_));
    else if (gnomeAnimations_)
        reportReduceMotion(!*gnomeAnimations_);
}

// Clock and time zone.

void LinuxSystemEvents::watchClock() {
    // Changing the time zone does not set the realtime clock, so the timer below cannot notice it;
    // this signal covers that case.
    if (system_.isConnected())
        system_.connect(QStringLiteral("org.freedesktop.timedate1"),
                        QStringLiteral("/org/freedesktop/timedate1"), properties,
                        QStringLiteral("PropertiesChanged"), this,
                        SLOT(timedatePropertiesChanged(QString, QVariantMap, QStringList)));
    // A realtime timer far ahead that the kernel cancels whenever the clock is set.
    clockFd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (clockFd_ < 0) return;
    auto arm = [fd = clockFd_] {
        itimerspec spec{};
        spec.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
        return timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
    };
    if (!arm()) {
        ::close(clockFd_);
        // Marks the descriptor as gone, so the destructor does not close the same number twice.
        clockFd_ = -1;
        return;
    }
    clockNotifier_ = std::make_unique<QSocketNotifier>(clockFd_, QSocketNotifier::Read);
    connect(clockNotifier_.get(), &QSocketNotifier::activated, this, [this, arm] {
        std::uint64_t expirations = 0;
        ssize_t n = ::read(clockFd_, &expirations, sizeof expirations);
        // The read fails with ECANCELED when the clock was set. A successful read is a plain
        // expiry, which arms the timer again without a report; other errors, such as nothing to
        // read yet, are ignored.
        if (n < 0 && errno == ECANCELED) {
            // Armed before the report, so the watch is in place while the host reacts.
            arm();
            reportClockChange();
        } else if (n >= 0) {
            arm();
        }
    });
}

void LinuxSystemEvents::timedatePropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                  const QStringList& invalidated) {
    if (interface != QLatin1String("org.freedesktop.timedate1")) return;
    // The service may send the new zone or merely list the property as invalidated. Either is
    // enough, since the value itself is not used.
    if (!changed.contains(QStringLiteral("Timezone")) && !invalidated.contains(QStringLiteral("Timezone")))
        return;
    // Makes the C library load the zone again before the callback runs, so local times computed
    // there use the new one.
    tzset();
    reportClockChange();
}

// Screens.

void LinuxSystemEvents::watchScreens() {
    // Without a GUI application object there are no screens to follow, and no screen changes are
    // reported from here.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
        // A new screen is hooked up before the report, so its own later changes are seen too.
        // Removed screens need no counterpart, because Qt drops the connections of a destroyed
        // object.
        watchScreen(s);
        reportScreensChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this] { reportScreensChanged(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { reportScreensChanged(); });
    // `screenAdded` tells only of later arrivals, so the screens already present are hooked up
    // here.
    for (QScreen* s : QGuiApplication::screens()) watchScreen(s);
}

void LinuxSystemEvents::watchScreen(QScreen* screen) {
    // One change of display mode can raise several of these signals, and each gives its own
    // report; nothing merges them here.
    connect(screen, &QScreen::geometryChanged, this, [this] { reportScreensChanged(); });
    connect(screen, &QScreen::refreshRateChanged, this, [this] { reportScreensChanged(); });
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { reportScreensChanged(); });
}

} // namespace kestrove
