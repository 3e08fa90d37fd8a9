#pragma once
// What the interface reads of the session: whether reduce motion is on (the system events' setting).
#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace kestrove {

class VellEnv : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    explicit VellEnv(QObject* parent = nullptr);
    ~VellEnv() override;
    static VellEnv* create(QQmlEngine*, QJSEngine*);

    bool reduceMotion() const;
    // Set by the program from the session's setting (and by tests).
    static void setReduceMotion(bool on);

signals:
    void reduceMotionChanged();
};

} // namespace kestrove
