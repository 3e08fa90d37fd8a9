/*
 * Gives the program a single-instance name on the session's message bus and an object through
 * which other processes can reach it. claim takes the name, serve exports an Endpoint under a path
 * derived from it, and askToShow is the calling side. The Endpoint looks up the user behind each
 * calling connection before it acts, and runs calls from this process's own user only. A show
 * request is answered before it runs, while a film command runs first and is answered after a save
 * that it may share with others.
 */
#include "app/AppBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QTimer>
#include <unistd.h>
#include <vector>

#include "app/RemoteCommands.h"
#include "core/Log.h"

namespace kestrove {

// Lookup watchers are children of this object and the zero timers use it as their context, so
// destroying it drops pending lookups and queued saves without a callback into a dead object.
class AppBus::Endpoint : public QDBusVirtualObject {
public:
    // show must be callable, as it is invoked unchecked. Without film that method is neither
    // listed nor accepted; without save every batch counts as saved.
    Endpoint(std::string id, std::function<void()> show, std::function<bool(const std::string&)> film,
             std::function<bool()> save)
        : id_(std::move(id)), show_(std::move(show)), film_(std::move(film)), save_(std::move(save)) {}

    // Callers still waiting hear that their commands may not have been written.
    ~Endpoint() override {
        for (Answer& a : waiting_) a.connection.send(unsaved(a.message));
    }

    QString introspect(const QString&) const override {
        QString xml =
            QStringLiteral("<interface name=\"%1\"><method name=\"show\"/>").arg(QString::fromStdString(id_));
        if (film_)
            xml += QStringLiteral(
                "<method name=\"film\"><arg name=\"command\" type=\"s\" direction=\"in\"/></method>");
        return xml + QStringLiteral("</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false tells Qt that the message was not handled here.
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        // D-Bus lets a method call leave its interface out, so an empty one is accepted.
        if (!message.interface().isEmpty() && message.interface().toStdString() != id_) return false;
        const QString member = message.member();
        if (member != QLatin1String("show") && !(film_ && member == QLatin1String("film"))) return false;
        // Answered later, once the bus daemon has said whose call it is. A caller's connection keeps its
        // user, and its name is never given to another: it is asked once, however many calls it makes.
        message.setDelayedReply(true);
        const QString sender = message.service();
        if (auto known = users_.find(sender); known != users_.end()) {
            answerFor(message, connection, known->second);
            return true;
        }
        // Calls queue per sender while its user is being looked up, and only the first one sends
        // the question: three quick calls cause one lookup and are then answered in order of
        // arrival.
        std::vector<QDBusMessage>& waiting = asking_[sender];
        waiting.push_back(message);
        if (waiting.size() > 1) return true;
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
        ask << sender;
        auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(ask, uidTimeoutMs), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                         [this, sender, connection](QDBusPendingCallWatcher* w) {
                             w->deleteLater();
                             const QDBusMessage who = w->reply();
                             bool ok = false;
                             // The 0 used for a failed lookup is also root's number, so ok decides
                             // whether uid means anything; otherwise user stays empty and the
                             // calls are refused.
                             const uint uid =
                                 who.type() == QDBusMessage::ReplyMessage && who.arguments().size() == 1
                                     ? who.arguments()[0].toUInt(&ok)
                                     : 0;
                             std::optional<uint> user;
                             // Only successful lookups are remembered; after a failure the
                             // sender's next call asks again.
                             if (ok) {
                                 // Emptying the whole map keeps it at 256 entries or fewer. It
                                 // costs forgotten callers just one more lookup.
                                 if (users_.size() >= maxUsers) users_.clear();
                                 users_[sender] = uid;
                                 user = uid;
                             }
                             // The queue is taken out and its entry erased before any call is
                             // answered, because film_ is outside code and must not run while this
                             // map entry is in use.
                             std::vector<QDBusMessage> calls = std::move(asking_[sender]);
                             asking_.erase(sender);
                             for (const QDBusMessage& m : calls) answerFor(m, connection, user);
                         });
        return true;
    }

private:
    struct Answer {
        QDBusMessage message;
        QDBusConnection connection;
        // What film_ returned; false turns the reply into an error even if the save succeeds.
        bool ran = false;
    };

    static QDBusMessage unsaved(const QDBusMessage& m) {
        return m.createErrorReply(
            QDBusError::Failed,
            QStringLiteral("The command did not run, or its settings could not be saved."));
    }

    // Answers a call whose caller is `user` (none: the bus could not say, so nothing runs).
    void answerFor(const QDBusMessage& message, const QDBusConnection& connection, std::optional<uint> user) {
        if (!user) {
            connection.send(
                message.createErrorReply(QDBusError::Failed, QStringLiteral("Couldn’t tell who called.")));
            return;
        }
        if (*user != ::getuid()) {
            connection.send(
                message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Not allowed.")));
            return;
        }
        if (message.member() == QLatin1String("show")) {
            // Opening the window takes a while: the calls answered with it are written and told first.
            connection.send(message.createReply());
            QTimer::singleShot(0, this, [this] { show_(); });
            return;
        }
        const QList<QVariant> args = message.arguments();
        // Checked before toString, which would also turn a number into text and let it pass as a
        // command.
        if (message.signature() != QLatin1String("s") || args.size() != 1 ||
            args[0].metaType() != QMetaType::fromType<QString>()) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                     QStringLiteral("A command is one string.")));
            return;
        }
        const std::string text = args[0].toString().toStdString();
        if (!acceptableRemoteText(text)) {
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("A command is UTF-8 text of at most 256 bytes.")));
            return;
        }
        // Answered once the command's settings are in the file: a caller told "done" may rely on them.
        waiting_.push_back({message, connection, film_(text)});
        // Commands handled before the timer fires share one save: three of them lead to a single
        // save_ call and three replies.
        if (!saveQueued_) {
            saveQueued_ = true;
            QTimer::singleShot(0, this, [this] { saveAndAnswer(); });
        }
    }

    void saveAndAnswer() {
        saveQueued_ = false;
        // One failed save fails the whole batch, since no caller can then be told that its
        // settings are in the file.
        const bool saved = !save_ || save_();
        std::vector<Answer> answers = std::move(waiting_);
        waiting_.clear();
        for (const Answer& a : answers)
            a.connection.send(a.ran && saved ? a.message.createReply() : unsaved(a.message));
    }

    static constexpr int uidTimeoutMs = 25000; // the bus's own default for a call
    std::string id_;
    std::function<void()> show_;
    std::function<bool(const std::string&)> film_;
    std::function<bool()> save_;
    std::vector<Answer> waiting_;
    bool saveQueued_ = false;
    static constexpr std::size_t maxUsers = 256;
    // Keyed by the sender's unique connection name, not by a name that can change owner.
    std::map<QString, uint> users_;                       // a caller's connection → its user
    std::map<QString, std::vector<QDBusMessage>> asking_; // calls waiting for their caller's user
};

AppBus::AppBus(std::string bundleID, QDBusConnection bus) : id_(std::move(bundleID)), bus_(std::move(bus)) {}

AppBus::~AppBus() {
    stopServing();
}

// The object is unregistered before it is destroyed because the bus connection holds a plain
// pointer to it. A second call does nothing, so the destructor may follow an explicit stop. The
// claimed name is not released here.
void AppBus::stopServing() {
    if (!endpoint_) return;
    bus_.unregisterObject(QString::fromStdString(objectPath(id_)));
    endpoint_.reset();
}

// Checks the form of a well-known bus name: at most 255 characters, two or more elements separated
// by dots, none empty or starting with a digit. "org.my-app" passes; "app", "org..app" and
// "org.2app" fail.
bool AppBus::validName(const std::string& id) {
    if (id.empty() || id.size() > 255 || id.front() == '.' || id.back() == '.') return false;
    int elements = 1;
    bool start = true;
    for (char c : id) {
        if (c == '.') {
            if (start) return false;
            ++elements;
            start = true;
            continue;
        }
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) return false;
        if (start && digit) return false;
        start = false;
    }
    return elements >= 2;
}

// Object paths allow no dots or hyphens inside an element, so "org.my-app" becomes "/org/my_app".
// serve and askToShow both use this mapping and must agree on it.
std::string AppBus::objectPath(const std::string& id) {
    std::string path = "/" + id;
    for (char& c : path) {
        if (c == '.')
            c = '/';
        else if (c == '-')
            c = '_';
    }
    return path;
}

// noBus covers every case in which ownership could not be checked, including a malformed name, and
// differs from taken, where another owner was found.
AppBus::Claim AppBus::claim() {
    if (!bus_.isConnected() || !bus_.interface()) return Claim::noBus;
    if (!validName(id_)) {
        logLine(formatMessage("The identifier %@ is no bus name; single instance is not checked.", id_));
        return Claim::noBus;
    }
    // Without queueing the bus answers at once instead of handing over the name later, and
    // refusing replacement keeps a later copy from taking it.
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
        QString::fromStdString(id_), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        logLine(formatMessage("The bus refused the name: %@", reply.error().message().toStdString()));
        return Claim::noBus;
    }
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::claimed : Claim::taken;
}

// Blocks for up to timeoutMs. True means the request was accepted, not that the window is already
// visible, since the reply is sent before show runs. An error or a timeout gives false.
bool AppBus::askToShow(int timeoutMs) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromStdString(id_), QString::fromStdString(objectPath(id_)),
                                       QString::fromStdString(id_), QStringLiteral("show"));
    QDBusMessage answer = bus_.call(call, QDBus::Block, timeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage;
}

void AppBus::serve(std::function<void()> show, std::function<bool(const std::string&)> film,
                   std::function<bool()> save) {
    // Calling this again while serving changes nothing: the first callbacks stay in place until
    // stopServing.
    if (!bus_.isConnected() || endpoint_ || !validName(id_)) return;
    endpoint_ = std::make_unique<Endpoint>(id_, std::move(show), std::move(film), std::move(save));
    if (!bus_.registerVirtualObject(QString::fromStdString(objectPath(id_)), endpoint_.get())) {
        logLine("The program's bus object could not be exported.");
        // Dropping the endpoint lets a later serve call try again.
        endpoint_.reset();
    }
}

} // namespace kestrove
