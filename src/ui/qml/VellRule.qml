import QtQuick
import Kestrove.Vell

// A 1-point separator line after `inset` points of space.
Item {
    property real inset: 0

    implicitHeight: 1
    Accessible.ignored: true

    Rectangle {
        x: parent.inset
        width: Math.max(0, parent.width - parent.inset)
        height: 1
        color: VellStyle.edge
    }
}
