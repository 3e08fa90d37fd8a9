#pragma once
// The settings window's rules over the settings: the section shown (the model's text when it names one
// exactly, else Scenes), the sections' titles and symbols, the header's controls, the status line and its
// style, the current errors, the header picture and quit. QML lays them out.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/SettingsBridge.h"

namespace kestrove {

class KestroveSettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsBridge* bridge READ bridge WRITE setBridge NOTIFY changed)
    // {title, symbol} in sidebar order.
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QString tab READ tab NOTIFY changed)
    Q_PROPERTY(int tabIndex READ tabIndex NOTIFY changed)
    // "scenes" (Clear snow and run), "desktop" (reset) or "" (none).
    Q_PROPERTY(QString headerControls READ headerControls NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed) // "": no status line
    Q_PROPERTY(bool statusIsNote READ statusIsNote NOTIFY changed)
    Q_PROPERTY(QStringList banners READ banners NOTIFY changed)
    Q_PROPERTY(int heroWallpaper READ heroWallpaper NOTIFY changed)

public:
    static constexpr const char* desktopSubtitle =
        "Everything is on by default and follows the active scene until you customize it.";

    explicit KestroveSettingsViewModel(QObject* parent = nullptr) : QObject(parent) {}

    SettingsBridge* bridge() const { return bridge_; }
    void setBridge(SettingsBridge* b);

    static QVariantList tabs();
    // The section a text names: one of the four titles exactly, else "Scenes".
    static QString tabFor(const QString& section);
    QString tab() const;
    int tabIndex() const;
    QString headerControls() const;
    QString statusText() const;
    bool statusIsNote() const;
    QStringList banners() const;
    int heroWallpaper() const;

    Q_INVOKABLE void select(const QString& tab);
    Q_INVOKABLE void clearSnow();
    Q_INVOKABLE void dismiss(const QString& error);
    // Writes the settings, then asks the program to quit (when it listens).
    Q_INVOKABLE void quit();

signals:
    void changed();

private:
    QPointer<SettingsBridge> bridge_;
    QMetaObject::Connection watch_;
};

} // namespace kestrove
