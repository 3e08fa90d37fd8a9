/*
 * Reads and sets one display's picture by having the Plasma shell run a small script over the
 * session bus. `current` and `set` first turn the display id into a rectangle, and the script
 * finds the desktop whose screen has exactly that geometry. What the script prints is the only
 * answer, so a display that matches no desktop shows up as empty output. Both calls block until
 * the shell replies, for at most five seconds.
 */
#include "platform/pictures/PlasmaPictures.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include "platform/pictures/GSettingsPictures.h"

namespace kestrove {

namespace {

// None means the call failed or timed out; an empty string means the script ran but printed
// nothing.
std::optional<std::string> evaluate(const std::string& script) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.kde.plasmashell", "/PlasmaShell",
                                                    "org.kde.PlasmaShell", "evaluateScript");
    m.setArguments({QString::fromStdString(script)});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    return reply.arguments().isEmpty() ? std::string() : reply.arguments().first().toString().toStdString();
}

// The loop over the current activity's desktops on one screen; `body` runs for the match, with `d` set.
std::string onScreen(const QRect& s, const std::string& body) {
    // All four numbers must match, so the rectangle has to be in the shell's own coordinates. The
    // break ends the loop at the first match.
    return "var ds = desktops();\n"
           "for (var i = 0; i < ds.length; ++i) {\n"
           "  var d = ds[i];\n"
           "  if (d.activity != currentActivity()) continue;\n"
           "  var g = screenGeometry(d.screen);\n"
           "  if (g.x != " +
           std::to_string(s.x()) + " || g.y != " + std::to_string(s.y()) +
           " || g.width != " + std::to_string(s.width()) + " || g.height != " + std::to_string(s.height()) +
           ") continue;\n"
           "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n" +
           body + "  break;\n}\n";
}

} // namespace

// Quotes text for use inside a script, so quotes and backslashes in a path cannot end the string
// early. The result includes its own quotation marks.
std::string PlasmaPictures::literal(const std::string& text) {
    // A JSON document holds an array or object at the top, so the text goes in as a one-element
    // array and the brackets are cut off: ["a.png"] becomes "a.png" with its quotes.
    const QByteArray json =
        QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
    QString s = QString::fromUtf8(json.mid(1, json.size() - 2));
    // JSON allows the two line separators in strings; older script engines do not.
    s.replace(QChar(0x2028), "\\u2028").replace(QChar(0x2029), "\\u2029");
    return s.toStdString();
}

// Parallels GSettingsPictures::style, with the same cases; none leaves the desktop's fill mode as
// it is.
std::optional<int> PlasmaPictures::fillMode(const Options& o) {
    if (!o.scaling) return std::nullopt;
    switch (*o.scaling) {
    case 3:
        return o.clipping.value_or(false) ? 2 : 1; // PreserveAspectCrop, PreserveAspectFit
    case 1:
        return 0; // Stretch
    case 2:
        return 6; // Pad
    case 0:
        return 1;
    default:
        return std::nullopt;
    }
}

std::string PlasmaPictures::readScript(const QRect& screen) {
    return onScreen(screen, "  print(d.readConfig(\"Image\"));\n");
}

std::string PlasmaPictures::writeScript(const QRect& screen, const std::string& path,
                                        const Options& options) {
    std::string body = "  d.wallpaperPlugin = \"org.kde.image\";\n"
                       "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
                       "  d.writeConfig(\"Image\", " +
                       literal(QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString()) +
                       ");\n";
    // The number is passed as a string: scaling 3 with clipping writes FillMode "2".
    if (std::optional<int> mode = fillMode(options))
        body += "  d.writeConfig(\"FillMode\", " + literal(std::to_string(*mode)) + ");\n";
    if (options.fill)
        body += "  d.writeConfig(\"Color\", " + literal(GSettingsPictures::colour(*options.fill)) + ");\n";
    // Printed after the last write, as the sign `set` looks for.
    body += "  print(\"set\");\n";
    return onScreen(screen, body);
}

std::optional<std::string> PlasmaPictures::current(const std::string& id, Workspace) {
    std::optional<QRect> screen = services_.geometry ? services_.geometry(id) : std::nullopt;
    if (!screen) return std::nullopt;
    std::optional<std::string> out = evaluate(readScript(*screen));
    if (!out) return std::nullopt;
    while (!out->empty() && (out->back() == '\n' || out->back() == ' ')) out->pop_back();
    if (out->empty()) return std::nullopt;
    const QUrl url(QString::fromStdString(*out));
    if (url.isLocalFile()) return url.toLocalFile().toStdString();
    return out->front() == '/' ? out : std::nullopt;
}

bool PlasmaPictures::set(const std::string& id, Workspace, const std::string& path, const Options& options) {
    std::optional<QRect> screen = services_.geometry ? services_.geometry(id) : std::nullopt;
    if (!screen) return false;
    std::optional<std::string> out = evaluate(writeScript(*screen, path, options));
    // Without the word, no desktop matched or the script stopped before its end.
    return out && out->find("set") != std::string::npos;
}

} // namespace kestrove
