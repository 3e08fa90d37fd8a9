import QtQuick
import Kestrove.Vell

// The keyboard focus ring: a 2-point highlight ring a point outside its control's corner shape, shown
// while `shown` (a control's visualFocus: focus from the keyboard, never from a click). It lies over the
// control's surroundings and takes no input.
VellButtonShape {
    id: ring

    property bool shown: false
    // The control's corner radius; the ring keeps the same centre of curvature.
    property real controlRadius: 8

    objectName: "focusRing"
    z: 10
    anchors.fill: parent
    anchors.margins: -3
    visible: shown
    radius: controlRadius + 3
    strokeColor: VellStyle.highlight
    strokeWidth: 2
    Accessible.ignored: true
}
