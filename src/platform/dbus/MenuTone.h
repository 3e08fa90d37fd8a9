#pragma once
// Whether the desktop's panels show dark text: read from the desktop portal's colour scheme (a light
// scheme has dark text) and followed as it changes. No portal or no preference: light text.
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <functional>
#include <optional>

namespace kestrove {

class MenuTone : public QObject {
    Q_OBJECT
public:
    // `onTone` is told the first value and then every change, on the main loop.
    explicit MenuTone(std::function<void(bool darkMenuText)> onTone,
                      QDBusConnection session = QDBusConnection::sessionBus());

    // The portal's colour-scheme value (0 none, 1 dark, 2 light) as panel text.
    static bool darkMenuText(std::optional<unsigned> colorScheme) { return colorScheme && *colorScheme == 2; }

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void report(std::optional<unsigned> scheme);
    std::function<void(bool)> onTone_;
    QDBusConnection session_;
    std::optional<bool> last_;
};

} // namespace kestrove
