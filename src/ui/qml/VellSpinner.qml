import QtQuick
import Kestrove.Vell

// Eight fading bars turning while `running`, still under reduce motion.
Item {
    id: wheel

    property bool running: true

    implicitWidth: 16
    implicitHeight: 16

    RotationAnimator on rotation {
        running: wheel.visible && wheel.running && !VellEnv.reduceMotion
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
    }

    Repeater {
        model: 8

        Rectangle {
            id: bar

            required property int index

            x: (wheel.width - width) / 2
            y: 0
            width: Math.max(1.5, wheel.width * 0.12)
            height: wheel.height * 0.3
            radius: width / 2
            color: "white"
            opacity: 0.25 + 0.75 * (index / 7)
            transform: Rotation {
                origin.x: bar.width / 2
                origin.y: wheel.height / 2
                angle: bar.index * 45
            }
        }
    }
}
