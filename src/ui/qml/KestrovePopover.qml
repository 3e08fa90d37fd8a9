import QtQuick
import Kestrove.Vell

// The tray popover: the quick panel over a dimmed starry night, 296 × 292, on the panel fill with a 1-point
// edge (the window has no frame of its own).
VellAppearance {
    id: root

    required property SettingsBridge model

    implicitWidth: 296
    implicitHeight: 292

    Rectangle {
        anchors.fill: parent
        color: VellStyle.panel
    }
    VellNight {
        anchors.fill: parent
        opacity: 0.74
    }
    VellQuickPanel {
        anchors.fill: parent
        model: root.model
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: VellStyle.edge
    }
}
