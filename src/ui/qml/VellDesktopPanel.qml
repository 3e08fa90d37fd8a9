import QtQuick
import QtQuick.Layouts
import Kestrove.Vell

// Placeholder for the section's settings: its heading over an empty panel.
ColumnLayout {
    required property SettingsBridge model

    spacing: 10

    VellSectionHeader {
        Layout.fillWidth: true
        title: "Desktop"
    }
    VellPanel {
        Layout.fillWidth: true
        Layout.preferredHeight: 1400
        radius: 18
    }
}
