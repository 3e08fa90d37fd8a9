import QtQuick
import QtQuick.Templates as T
import Kestrove.Vell

// A continuous slider: an accent fill up to a white knob, ringed while focused from the keyboard (the
// arrow keys move it). Its range is told to assistive technologies, which read minimumValue and
// maximumValue.
T.Slider {
    id: control

    readonly property real minimumValue: from
    readonly property real maximumValue: to

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitHandleWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitHandleHeight + topPadding + bottomPadding)
    padding: 2
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5
    Accessible.ignored: !visible

    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 16
        implicitHeight: 16
        radius: 8
        color: control.pressed ? Qt.rgba(0.9, 0.9, 0.9, 1) : "white"
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.25)

        VellFocusRing {
            shown: control.visualFocus
            controlRadius: 8
        }
    }
    background: Item {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 200
        implicitHeight: 4
        width: control.availableWidth
        height: 4

        Rectangle {
            anchors.fill: parent
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.16)
        }
        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: control.palette.highlight
        }
    }
}
