#include "app/AppBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <unistd.h>

#include "app/RemoteCommands.h"
#include "core/Log.h"

namespace kestrove {

class AppBus::Endpoint : public QDBusVirtualObject {
public:
    Endpoint(std::string id, std::function<void()> show, std::function<bool(const std::string&)> film)
        : id_(std::move(id)), show_(std::move(show)), film_(std::move(film)) {}

    QString introspect(const QString&) const override {
        QString xml =
            QStringLiteral("<interface name=\"%1\"><method name=\"show\"/>").arg(QString::fromStdString(id_));
        if (film_)
            xml += QStringLiteral(
                "<method name=\"film\"><arg name=\"command\" type=\"s\" direction=\"in\"/></method>");
        return xml + QStringLiteral("</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        if (!message.interface().isEmpty() && message.interface().toStdString() != id_) return false;
        const QString member = message.member();
        if (member != QLatin1String("show") && !(film_ && member == QLatin1String("film"))) return false;
        if (!fromThisUser(message, connection)) {
            connection.send(
                message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Not allowed.")));
            return true;
        }
        if (member == QLatin1String("show")) {
            connection.send(message.createReply());
            show_();
            return true;
        }
        const QList<QVariant> args = message.arguments();
        if (message.signature() != QLatin1String("s") || args.size() != 1 ||
            args[0].metaType() != QMetaType::fromType<QString>()) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                     QStringLiteral("A command is one string.")));
            return true;
        }
        const std::string text = args[0].toString().toStdString();
        if (!acceptableRemoteText(text)) {
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("A command is UTF-8 text of at most 256 bytes.")));
            return true;
        }
        // Answered once the command's settings are in the file: a caller told "done" may rely on them.
        if (film_(text))
            connection.send(message.createReply());
        else
            connection.send(message.createErrorReply(
                QDBusError::Failed,
                QStringLiteral("The command did not run, or its settings could not be saved.")));
        return true;
    }

private:
    // The bus daemon vouches for the caller's user.
    static bool fromThisUser(const QDBusMessage& message, const QDBusConnection& connection) {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
        ask << message.service();
        QDBusMessage answer = connection.call(ask, QDBus::Block, 2000);
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 1) return false;
        bool ok = false;
        const uint uid = answer.arguments()[0].toUInt(&ok);
        return ok && uid == ::getuid();
    }

    std::string id_;
    std::function<void()> show_;
    std::function<bool(const std::string&)> film_;
};

AppBus::AppBus(std::string bundleID, QDBusConnection bus) : id_(std::move(bundleID)), bus_(std::move(bus)) {}

AppBus::~AppBus() {
    stopServing();
}

void AppBus::stopServing() {
    if (!endpoint_) return;
    bus_.unregisterObject(QString::fromStdString(objectPath(id_)));
    endpoint_.reset();
}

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

AppBus::Claim AppBus::claim() {
    if (!bus_.isConnected() || !bus_.interface()) return Claim::noBus;
    if (!validName(id_)) {
        logLine(formatMessage("The identifier %@ is no bus name; single instance is not checked.", id_));
        return Claim::noBus;
    }
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
        QString::fromStdString(id_), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        logLine(formatMessage("The bus refused the name: %@", reply.error().message().toStdString()));
        return Claim::noBus;
    }
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::claimed : Claim::taken;
}

bool AppBus::askToShow(int timeoutMs) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromStdString(id_), QString::fromStdString(objectPath(id_)),
                                       QString::fromStdString(id_), QStringLiteral("show"));
    QDBusMessage answer = bus_.call(call, QDBus::Block, timeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage;
}

void AppBus::serve(std::function<void()> show, std::function<bool(const std::string&)> film) {
    if (!bus_.isConnected() || endpoint_ || !validName(id_)) return;
    endpoint_ = std::make_unique<Endpoint>(id_, std::move(show), std::move(film));
    if (!bus_.registerVirtualObject(QString::fromStdString(objectPath(id_)), endpoint_.get())) {
        logLine("The program's bus object could not be exported.");
        endpoint_.reset();
    }
}

} // namespace kestrove
