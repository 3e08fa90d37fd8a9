import QtQuick
import Kestrove.Vell

// The selection mark: a white check on an accent disc with a soft shadow; hidden from accessibility.
Item {
    id: root

    property real size: 18

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    VellShadow {
        anchors.fill: mark
        anchors.margins: -reach
        source: mark
        radius: 2
        color: VellStyle.black(0.35)
    }
    VellSymbol {
        id: mark
        anchors.fill: parent
        name: "checkmark.circle.fill"
        mode: VellSymbol.Palette
        color: "white"
        secondaryColor: VellStyle.accent
    }
}
