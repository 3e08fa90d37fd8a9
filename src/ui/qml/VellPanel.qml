import QtQuick
import Kestrove.Vell

// Grouped content on the panel fill, with a 1-point edge stroked inside the border; the stroke takes no
// clicks.
Item {
    id: root

    required property real radius
    default property alias content: body.data

    implicitWidth: body.children.length > 0 ? body.children[0].implicitWidth : 0
    implicitHeight: body.children.length > 0 ? body.children[0].implicitHeight : 0

    VellButtonShape {
        anchors.fill: parent
        radius: root.radius
        color: VellStyle.panel
    }
    Item {
        id: body
        anchors.fill: parent
    }
    VellButtonShape {
        objectName: "panelEdge"
        anchors.fill: parent
        radius: root.radius
        strokeColor: VellStyle.edge
        strokeWidth: 1
    }
}
