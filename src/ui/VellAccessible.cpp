#include "ui/VellAccessible.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace kestrove {
namespace {

class VellAccessibleItem : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleQuickItem::state();
        // Only what can be operated reads as disabled; a text (the popover's status line) is never dimmed.
        const QAccessible::Role r = role();
        if (!item()->isEnabled() && r != QAccessible::StaticText && r != QAccessible::Heading)
            s.disabled = true;
        return s;
    }
    QAccessible::Role role() const override {
        bool ok = false;
        const int own = item()->property("accessibleRole").toInt(&ok);
        if (ok && own > 0 && own < int(QAccessible::UserRole)) return QAccessible::Role(own);
        return QAccessibleQuickItem::role();
    }
};

} // namespace

QAccessibleInterface* vellAccessibleFactory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    // The same items as Qt Quick's reading: those marked accessible.
    if (!item || !QQuickItemPrivate::get(item)->isAccessible) return nullptr;
    return new VellAccessibleItem(item);
}

void installVellAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&vellAccessibleFactory); // asked before the factories installed earlier
        return true;
    }();
    (void)installed;
}

} // namespace kestrove
