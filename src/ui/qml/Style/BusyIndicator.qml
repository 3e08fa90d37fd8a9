import QtQuick
import QtQuick.Templates as T
import Kestrove.Vell

// A small spinner: eight fading bars turning, still under reduce motion.
T.BusyIndicator {
    id: control

    implicitWidth: 16
    implicitHeight: 16
    padding: 0

    contentItem: Item {
        id: wheel

        RotationAnimator on rotation {
            running: control.visible && control.running && !VellEnv.reduceMotion
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }

        Repeater {
            model: 8

            Rectangle {
                required property int index

                x: (wheel.width - width) / 2
                y: 0
                width: Math.max(1.5, wheel.width * 0.12)
                height: wheel.height * 0.3
                radius: width / 2
                color: "white"
                opacity: 0.25 + 0.75 * (index / 7)
                transform: Rotation {
                    origin.x: width / 2
                    origin.y: wheel.height / 2
                    angle: index * 45
                }
            }
        }
    }
}
