#include "platform/pictures/XfconfPictures.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace kestrove {

namespace {

constexpr const char* service = "org.xfce.Xfconf";
constexpr const char* path = "/org/xfce/Xfconf";
constexpr const char* interface = "org.xfce.Xfconf";
constexpr const char* channel = "xfce4-desktop";
constexpr int timeoutMs = 2000;

QDBusMessage call(const char* method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, timeoutMs);
}

bool setProperty(const std::string& property, const QVariant& value) {
    const QDBusMessage reply = call("SetProperty", {QString(channel), QString::fromStdString(property),
                                                    QVariant::fromValue(QDBusVariant(value))});
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

std::optional<std::string> XfconfPictures::base(const std::string& id) const {
    std::optional<std::string> output = services_.output ? services_.output(id) : std::nullopt;
    if (!output || output->empty() || output->find('/') != std::string::npos) return std::nullopt;
    const int workspace = services_.workspace ? services_.workspace() : 0;
    return "/backdrop/screen0/monitor" + *output + "/workspace" + std::to_string(std::max(workspace, 0));
}

std::optional<std::string> XfconfPictures::current(const std::string& id) {
    std::optional<std::string> b = base(id);
    if (!b) return std::nullopt;
    const QDBusMessage reply =
        call("GetProperty", {QString(channel), QString::fromStdString(*b + "/last-image")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    QVariant v = reply.arguments().first();
    if (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    const QString picture = v.toString();
    if (picture.isEmpty()) return std::nullopt;
    return picture.toStdString();
}

std::optional<int> XfconfPictures::style(const Options& o) {
    if (!o.scaling) return std::nullopt;
    switch (*o.scaling) {
    case 3:
        return o.clipping.value_or(false) ? 5 : 4; // zoomed, scaled
    case 1:
        return 3; // stretched
    case 2:
        return 1; // centred
    case 0:
        return 4;
    default:
        return std::nullopt;
    }
}

bool XfconfPictures::set(const std::string& id, const std::string& picture, const Options& options) {
    std::optional<std::string> b = base(id);
    if (!b) return false;
    if (!setProperty(*b + "/last-image", QString::fromStdString(picture))) return false;
    if (std::optional<int> s = style(options)) setProperty(*b + "/image-style", *s);
    if (options.fill) {
        QDBusArgument rgba;
        rgba.beginArray(qMetaTypeId<QDBusVariant>());
        for (double c : *options.fill) rgba << QDBusVariant(c);
        rgba.endArray();
        setProperty(*b + "/rgba1", QVariant::fromValue(rgba));
    }
    return true;
}

} // namespace kestrove
