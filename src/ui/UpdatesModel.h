#pragma once
// The Updates section's rules: the installed version, whether a check can start, and the status line (its
// mark, text, colours, the first line of the release notes and the download button) as a pure function of
// the status, the last check, the automatic setting and the model's clock. Nothing refreshes on a timer.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <string>

#include "settings/UpdateStatus.h"
#include "ui/SettingsBridge.h"

namespace kestrove {

class UpdatesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsBridge* bridge READ bridge WRITE setBridge NOTIFY changed)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY changed)
    Q_PROPERTY(QString mark READ mark NOTIFY changed) // a symbol, or "" for the spinner
    Q_PROPERTY(QColor markColor READ markColor NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(QColor lineColor READ lineColor NOTIFY changed)
    Q_PROPERTY(bool lineStrong READ lineStrong NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed) // "": no notes line
    Q_PROPERTY(bool download READ download NOTIFY changed)

public:
    struct Line {
        QString mark;
        QColor markColor;
        QString text;
        QColor color;
        bool strong = false;
        std::optional<QString> notes;
        bool download = false;
    };
    static Line describe(const UpdateStatus& status, std::optional<Date> lastCheck, bool automatic, Date now,
                         const QTimeZone& zone);
    // The notes' first non-empty line, without its surrounding spaces and tabs; none when that is empty.
    static std::optional<QString> notesLine(const std::optional<std::string>& notes);

    explicit UpdatesModel(QObject* parent = nullptr) : QObject(parent) {}
    SettingsBridge* bridge() const { return bridge_; }
    void setBridge(SettingsBridge* b);

    static QString version();
    bool canCheck() const;
    QString mark() const { return current().mark; }
    QColor markColor() const { return current().markColor; }
    QString line() const { return current().text; }
    QColor lineColor() const { return current().color; }
    bool lineStrong() const { return current().strong; }
    QString notes() const { return current().notes.value_or(QString()); }
    bool download() const { return current().download; }

    Q_INVOKABLE void check();
    Q_INVOKABLE void openDownload();

signals:
    void changed();

private:
    Line current() const;
    QPointer<SettingsBridge> bridge_;
    QMetaObject::Connection watch_;
};

} // namespace kestrove
