import QtQuick
import Kestrove.Vell

// A round 29-point symbol button on a filled disc; its label is both its help and its accessibility name.
VellButton {
    id: control

    property string symbol
    property string label
    property color fill: VellStyle.white(0.1)

    kind: VellButton.Quiet
    radius: 64
    implicitWidth: 29
    implicitHeight: 29
    help: label
    text: label
    Accessible.name: label

    contentItem: Item {
        VellButtonShape {
            anchors.fill: parent
            radius: 64
            color: control.fill
        }
        VellSymbol {
            objectName: "circleSymbol"
            width: VellStyle.textSize(12)
            height: width
            x: (parent.width - width) / 2 + (control.symbol === "play.fill" ? 1 : 0)
            y: (parent.height - height) / 2
            name: control.symbol
            color: "white"
        }
    }
}
