#pragma once
// System events on a Linux desktop: logind (sleep with a delay inhibitor, session lock and activity),
// the session's screen saver (its blanking is a display sleep, not a lock), UPower (battery), the
// power-profiles service (power saver), the desktop portal (reduce motion), clock and time-zone changes and
// Qt's screens (the workspace is reported by whoever watches it).
//
// Every D-Bus call is asynchronous with a short timeout; a service that is missing leaves its value
// unknown. Lives on the main thread, which must run a Qt event loop.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/SystemEvents.h"

class QDBusMessage;
class QDBusVariant;
class QScreen;
class QSocketNotifier;

namespace kestrove {

struct SystemEventsOptions {
    QString sessionId;        // logind session; empty: $XDG_SESSION_ID, else logind's "auto"
    int timeoutMs = 2000;     // each call gives up after this
    bool watchClock = true;   // clock set (timerfd) and time zone (timedated)
    bool watchScreens = true; // needs a QGuiApplication
};

class LinuxSystemEvents : public QObject, public SystemEvents {
    Q_OBJECT
public:
    LinuxSystemEvents(QDBusConnection system, QDBusConnection session,
                      SystemEventsOptions options = SystemEventsOptions());
    ~LinuxSystemEvents() override;

    void refreshLock() override;
    // The X server's own word on the displays (its screen saver, DPMS); merged with the session's screen
    // saver.
    void reportDisplayPower(std::optional<bool> asleep);

    // Calls still waiting for an answer (the first readings included); 0 once every service answered,
    // failed or timed out.
    int pendingCalls() const { return pending_; }
    // The sleep delay lock is held (released while the machine sleeps).
    bool holdsSleepDelay() const { return sleepDelay_.isValid(); }

private slots:
    void prepareForSleep(bool start);
    void sessionLock();
    void sessionUnlock();
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&);
    void upowerPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&);
    void profilesPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&);
    void timedatePropertiesChanged(const QString& interface, const QVariantMap& changed,
                                   const QStringList& invalidated);
    void screenSaverActiveChanged(bool active);
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    using Reply = std::function<void(const QDBusMessage&)>;
    void call(const QDBusConnection& bus, const QDBusMessage& message, Reply reply);
    void getProperty(const QDBusConnection& bus, const QString& service, const QString& path,
                     const QString& interface, const QString& name,
                     std::function<void(const QVariant&)> value, std::function<void()> failed = {});

    void watchLogind();
    void takeSleepDelay();
    void findSession();
    void readSessionState();
    void readScreenSavers();
    void watchPower();
    void readProfile(bool fallback);
    void watchPortal();
    void watchClock();
    void watchScreens();
    void watchScreen(QScreen* screen);

    void mergeLock();
    void mergeScreen();
    void setProfile(const QVariant& value);
    void mergeReduceMotion();

    QDBusConnection system_;
    QDBusConnection session_;
    SystemEventsOptions options_;
    int pending_ = 0;

    QDBusUnixFileDescriptor sleepDelay_;
    bool wantSleepDelay_ = false;
    QString sessionPath_;
    std::optional<bool> logindLocked_;
    std::optional<bool> screenSaverActive_;
    std::optional<bool> displayPowerAsleep_;
    std::optional<bool> portalReduced_;   // org.freedesktop.appearance reduced-motion
    std::optional<bool> gnomeAnimations_; // org.gnome.desktop.interface enable-animations

    int clockFd_ = -1;
    std::unique_ptr<QSocketNotifier> clockNotifier_;
};

} // namespace kestrove
