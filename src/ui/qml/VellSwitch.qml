import QtQuick
import Kestrove.Vell
import QtQuick.Templates as T

// The kit's switch at the small size, or the mini size; accent when on. Space, Return and Enter flip it
// while it has the keyboard focus, which its ring shows.
T.Switch {
    id: control

    property bool mini: false
    // What assistive technologies read after the name: the row's detail.
    property string detail: ""
    readonly property real trackWidth: mini ? 26 : 32
    readonly property real trackHeight: mini ? 15 : 19

    implicitWidth: trackWidth
    implicitHeight: trackHeight
    padding: 0
    spacing: 0
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.name: text
    Accessible.description: detail
    Accessible.ignored: !visible

    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat) {
            event.accepted = true;
            control.toggle();
            control.toggled();
        }
    }

    indicator: Rectangle {
        objectName: "switchTrack"
        width: control.trackWidth
        height: control.trackHeight
        radius: height / 2
        color: control.checked ? VellStyle.accent : VellStyle.grey(0.3, 1)
        border.width: control.checked ? 0 : 1
        border.color: VellStyle.edge

        Behavior on color {
            enabled: !VellEnv.reduceMotion
            ColorAnimation {
                duration: 120
            }
        }

        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: control.pressed ? VellStyle.grey(0.88, 1) : "white"

            Behavior on x {
                enabled: !VellEnv.reduceMotion && !control.pressed
                NumberAnimation {
                    duration: 120
                    easing.type: Easing.OutQuad
                }
            }
        }
    }
    contentItem: Item {}

    VellFocusRing {
        shown: control.visualFocus
        controlRadius: control.trackHeight / 2
    }
}
