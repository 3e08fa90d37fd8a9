import QtQuick
import Kestrove.Vell
import QtQuick.Layouts

// Puts every setting back at once, without asking.
VellPill {
    required property SettingsBridge model

    title: "Reset all settings"
    symbol: "arrow.counterclockwise"
    help: "Reset scenes, visitors, desktop, audio and performance settings"
    Layout.fillWidth: false
    Layout.preferredWidth: implicitWidth
    onClicked: model.resetToDefaults()
}
