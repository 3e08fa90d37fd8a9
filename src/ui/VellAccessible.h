#pragma once
// What assistive technologies read of the interface's Qt Quick items: Qt's own reading, with two things
// Qt 6.4 leaves out. A control that is disabled, or inside a disabled item, reads as disabled (a text never
// does). And an item with an `accessibleRole` property reads as that role: Qt's controls report their own
// (a button is always a push button), whatever QML's Accessible.role says.
class QAccessibleInterface;
class QObject;
class QString;

namespace kestrove {

// Puts our reading ahead of Qt Quick's for every accessible item; once per process.
void installVellAccessibility();

// The reading of one accessible item (the factory that installVellAccessibility puts first).
QAccessibleInterface* vellAccessibleFactory(const QString& className, QObject* object);

} // namespace kestrove
