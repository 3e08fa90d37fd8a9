/*
 * Gathers inhibitors from three D-Bus services into one list, using blocking calls that share a
 * single deadline. Each reader appends to the same vector and stops at the common cap, so an
 * earlier reader can use up both the time and the room of a later one. A failed call or an
 * unexpected reply adds nothing and does not stop the readers after it.
 */
#include "platform/dbus/IdleInhibitors.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QFile>
#include <algorithm>

namespace kestrove {

namespace {

constexpr int maxInhibitors = 128;

// The kernel ends the name in `comm` with a newline, which the trim removes. A process that has
// already exited gives an empty name.
std::string processName(int pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return comm.read(64).trimmed().toStdString();
}

// Names come from other programs, so each is cut to 256 UTF-16 units before it is stored.
std::string text(const QString& s) {
    return s.left(256).toStdString();
}

QDBusMessage callBlocking(const QDBusConnection& bus, const QString& service, const QString& path,
                          const QString& interface, const QString& method, const QDeadlineTimer& deadline) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setAutoStartService(false); // a missing service has nothing to report
    // Each call may use all the time that is left. Once none is left, the empty message returned
    // is not a reply, so callers handle it as they do a failed call.
    qint64 left = deadline.remainingTime();
    if (left == 0) return QDBusMessage();
    return bus.call(m, QDBus::Block, static_cast<int>(left));
}

void readLogind(const QDBusConnection& bus, const QDeadlineTimer& deadline, std::vector<IdleInhibitor>& out) {
    QDBusMessage r = callBlocking(
        bus, QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"), deadline);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return;
    // The signature is checked before any field is taken out, because the extraction below relies
    // on exactly four strings and two unsigned numbers per entry.
    if (r.signature() != QLatin1String("a(ssssuu)")) return;
    const QDBusArgument list = r.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    // Entries are not filtered by `what`, so locks that hold off only sleep or shutdown are listed
    // as well.
    while (!list.atEnd() && out.size() < maxInhibitors) {
        QString what, who, why, mode;
        quint32 uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        IdleInhibitor i;
        i.what = text(what);
        i.who = text(who);
        i.mode = text(mode);
        // The bound keeps the cast to int in range. With pid 0 or a larger value the entry is
        // still added, without pid and process name.
        if (pid > 0 && pid < (1u << 30)) {
            i.pid = static_cast<int>(pid);
            i.process = processName(*i.pid);
        }
        out.push_back(std::move(i));
    }
    list.endArray();
}

// The GNOME-style session manager: inhibitors are objects with flags (8 = idle) and an application id.
void readSessionManager(const QDBusConnection& bus, const QDeadlineTimer& deadline,
                        std::vector<IdleInhibitor>& out) {
    const QString service = QStringLiteral("org.gnome.SessionManager");
    QDBusMessage r = callBlocking(bus, service, QStringLiteral("/org/gnome/SessionManager"), service,
                                  QStringLiteral("GetInhibitors"), deadline);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return;
    QList<QDBusObjectPath> paths = qdbus_cast<QList<QDBusObjectPath>>(r.arguments().constFirst());
    const QString inhibitor = QStringLiteral("org.gnome.SessionManager.Inhibitor");
    // Each object costs up to two more round trips, which is why the shared deadline matters most
    // here. After it has passed, the remaining flag calls fail at once and their objects are
    // skipped.
    for (const QDBusObjectPath& path : paths) {
        if (out.size() >= maxInhibitors) break;
        QDBusMessage flags =
            callBlocking(bus, service, path.path(), inhibitor, QStringLiteral("GetFlags"), deadline);
        if (flags.type() != QDBusMessage::ReplyMessage || flags.arguments().isEmpty()) continue;
        // The flags are a bit set: 12 (8 + 4) passes, while 4 alone is skipped.
        if (!(flags.arguments().constFirst().toUInt() & 8u)) continue;
        QDBusMessage app =
            callBlocking(bus, service, path.path(), inhibitor, QStringLiteral("GetAppId"), deadline);
        IdleInhibitor i;
        i.what = "idle";
        i.mode = "block";
        // Without an application id the entry is kept with an empty `who`, since the flag already
        // showed that something blocks idling.
        if (app.type() == QDBusMessage::ReplyMessage && !app.arguments().isEmpty()) {
            QString id = app.arguments().constFirst().toString();
            // The suffix must go first; otherwise the last dotted part of
            // "org.example.Player.desktop" would be "desktop".
            if (id.endsWith(QLatin1String(".desktop"))) id.chop(8);
            i.who = text(id.section(QLatin1Char('.'), -1)); // "org.example.Player" → "Player"
        }
        out.push_back(std::move(i));
    }
}

// KDE's power management: a list of (application, reason) pairs that hold the screen awake.
void readPolicyAgent(const QDBusConnection& bus, const QDeadlineTimer& deadline,
                     std::vector<IdleInhibitor>& out) {
    QDBusMessage r = callBlocking(bus, QStringLiteral("org.kde.Solid.PowerManagement"),
                                  QStringLiteral("/org/kde/Solid/PowerManagement/PolicyAgent"),
                                  QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent"),
                                  QStringLiteral("ListInhibitions"), deadline);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return;
    // An answer of another shape is dropped whole rather than read as string pairs.
    if (r.signature() != QLatin1String("a(ss)")) return;
    const QDBusArgument list = r.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd() && out.size() < maxInhibitors) {
        QString app, reason;
        list.beginStructure();
        list >> app >> reason;
        list.endStructure();
        IdleInhibitor i;
        i.what = "idle";
        i.mode = "block";
        i.who = text(app);
        out.push_back(std::move(i));
    }
    list.endArray();
}

} // namespace

std::vector<IdleInhibitor> readIdleInhibitors(const QDBusConnection& system, const QDBusConnection& session,
                                              int timeoutMs) {
    std::vector<IdleInhibitor> out;
    // With the default of 1000 ms all the calls together get 3000 ms, not 1000 ms each. The clamp
    // turns zero or a negative timeout into 1, so the budget is at least 3 ms and at most 30 s.
    QDeadlineTimer deadline(3 * static_cast<qint64>(std::clamp(timeoutMs, 1, 10000)));
    if (system.isConnected()) readLogind(system, deadline, out);
    if (session.isConnected()) {
        readSessionManager(session, deadline, out);
        readPolicyAgent(session, deadline, out);
    }
    return out;
}

} // namespace kestrove
