/*
 * Turns a display id and a workspace into an xfconf property path, then reads or writes the
 * desktop picture there with blocking D-Bus calls. Reading and writing both go through base(),
 * which gets the monitor's name from output() and fills in a missing workspace. While the display
 * lives, the services' answers are remembered under mutex_. After displayGone() only those answers
 * are used, so a display has to have been looked up before then to be found.
 */
#include "platform/pictures/XfconfPictures.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <algorithm>

namespace kestrove {

namespace {

constexpr const char* service = "org.xfce.Xfconf";
constexpr const char* path = "/org/xfce/Xfconf";
constexpr const char* interface = "org.xfce.Xfconf";
constexpr const char* channel = "xfce4-desktop";
// The calling thread waits up to this long for each call, and set() can make three in a row.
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

// A property's value; none when it is not set.
std::optional<QVariant> property(const std::string& name) {
    const QDBusMessage reply = call("GetProperty", {QString(channel), QString::fromStdString(name)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    QVariant v = reply.arguments().first();
    // The value can arrive wrapped in a D-Bus variant; the callers' toInt(), toBool() and
    // toString() need the inner value.
    if (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    return v;
}

} // namespace

std::optional<std::string> XfconfPictures::output(const std::string& id) {
    std::lock_guard hold(mutex_);
    if (!gone_ && services_.output) {
        std::optional<std::string> name = services_.output(id);
        // The name becomes part of one segment of the property path, so an empty one or one with a
        // slash is refused. A failed live lookup gives none, even when an older name is
        // remembered.
        if (!name || name->empty() || name->find('/') != std::string::npos) return std::nullopt;
        outputs_[id] = *name;
        return name;
    }
    auto it = outputs_.find(id);
    return it == outputs_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::optional<std::string> XfconfPictures::base(const std::string& id, Workspace workspace) {
    std::optional<std::string> name = output(id);
    if (!name) return std::nullopt;
    if (!workspace) {
        // output() has released the mutex by now; it is not recursive, so the two locks must not
        // nest.
        std::lock_guard hold(mutex_);
        if (!gone_ && services_.workspace) workspace_ = services_.workspace();
        workspace = workspace_.value_or(0);
    }
    if (*workspace < 0 || *workspace >= maxWorkspaces) return std::nullopt;
    // Output HDMI-1 and workspace 2 give /backdrop/screen0/monitorHDMI-1/workspace2, to which the
    // callers add the property's name.
    return "/backdrop/screen0/monitor" + *name + "/workspace" + std::to_string(*workspace);
}

std::vector<DesktopPictures::Workspace> XfconfPictures::workspaces(const std::string& id) {
    (void)id;
    // xfdesktop shows one workspace's picture on all of them unless told otherwise.
    const std::optional<QVariant> single = property("/backdrop/single-workspace-mode");
    if (!single || single->toBool()) {
        const std::optional<QVariant> number = property("/backdrop/single-workspace-number");
        // A number outside the range is pulled in, 70 to 63 and -2 to 0, so base() accepts it.
        return {std::clamp(number ? number->toInt() : 0, 0, maxWorkspaces - 1)};
    }
    std::optional<int> count;
    {
        std::lock_guard hold(mutex_);
        if (!gone_ && services_.workspaceCount)
            if (std::optional<int> now = services_.workspaceCount()) count_ = now;
        count = count_;
    }
    // With no count ever seen, the one entry is an empty workspace, which base() resolves to the
    // current one.
    if (!count || *count < 1) return {std::nullopt};
    std::vector<Workspace> all;
    for (int w = 0; w < std::min(*count, maxWorkspaces); ++w) all.push_back(w);
    return all;
}

void XfconfPictures::displayGone() {
    // The services are called with this mutex held, so once this returns no call to them is under
    // way and none follows.
    std::lock_guard hold(mutex_);
    gone_ = true;
}

std::optional<std::string> XfconfPictures::current(const std::string& id, Workspace workspace) {
    std::optional<std::string> b = base(id, workspace);
    if (!b) return std::nullopt;
    const std::optional<QVariant> v = property(*b + "/last-image");
    if (!v || v->toString().isEmpty()) return std::nullopt;
    return v->toString().toStdString();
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

bool XfconfPictures::set(const std::string& id, Workspace workspace, const std::string& picture,
                         const Options& options) {
    std::optional<std::string> b = base(id, workspace);
    if (!b) return false;
    // Only the picture decides the result: if it can't be written, style and colour stay
    // untouched, and their own failures are ignored.
    if (!setProperty(*b + "/last-image", QString::fromStdString(picture))) return false;
    if (std::optional<int> s = style(options)) setProperty(*b + "/image-style", *s);
    if (options.fill) {
        // The colour goes out as an array of variants, each holding a double, not as a plain array
        // of doubles.
        QDBusArgument rgba;
        rgba.beginArray(qMetaTypeId<QDBusVariant>());
        for (double c : *options.fill) rgba << QDBusVariant(c);
        rgba.endArray();
        setProperty(*b + "/rgba1", QVariant::fromValue(rgba));
    }
    return true;
}

} // namespace kestrove
