import QtQuick
import QtQuick.Templates as T

// A thin rounded scroll indicator that widens under the pointer.
T.ScrollBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    padding: 2
    visible: policy !== T.ScrollBar.AlwaysOff
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height
    hoverEnabled: true
    // what assistive technologies read of it: how far it is scrolled, 0 to 1
    readonly property real minimumValue: 0
    readonly property real maximumValue: Math.max(0, 1 - size)
    readonly property real value: position

    contentItem: Rectangle {
        implicitWidth: control.interactive ? (control.hovered || control.pressed ? 8 : 6) : 4
        implicitHeight: control.interactive ? (control.hovered || control.pressed ? 8 : 6) : 4
        radius: width / 2
        color: Qt.rgba(1, 1, 1, control.pressed ? 0.5 : 0.32)
        opacity: control.policy === T.ScrollBar.AlwaysOn || (control.active && control.size < 1.0) ? 1 : 0

        Behavior on opacity {
            NumberAnimation {
                duration: 160
            }
        }
    }
}
