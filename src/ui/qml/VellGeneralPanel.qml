import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrove.Vell

// How snow meets the windows, login, sizes, music, sound, displays, performance and reset, in six groups.
// The rules are GeneralPanelModel's; every control writes the model.
ColumnLayout {
    id: root

    required property SettingsBridge model

    spacing: 22

    GeneralPanelModel {
        id: rules
        bridge: root.model
    }

    component Group: ColumnLayout {
        property string title
        default property alias rows: body.data

        Layout.fillWidth: true
        spacing: 8

        VellSectionHeader {
            Layout.fillWidth: true
            title: parent.title
        }
        VellPanel {
            Layout.fillWidth: true
            radius: 18

            ColumnLayout {
                id: body
                width: parent.width
                spacing: 0
            }
        }
    }
    component Rule: VellRule {
        Layout.fillWidth: true
        inset: 49
    }

    Group {
        title: "Behavior"

        VellToggle {
            Layout.fillWidth: true
            title: "Snow on windows and Dock"
            symbol: "macwindow"
            target: root.model
            key: "settle"
        }
        Rule {}
        VellToggle {
            Layout.fillWidth: true
            title: "Keep behind windows"
            symbol: "macwindow.on.rectangle"
            detail: "Falling snow and visitors stay behind windows while snow still settles on window tops."
            target: root.model
            key: "behind"
        }
        Rule {}
        VellToggle {
            objectName: "launchAtLogin"
            Layout.fillWidth: true
            title: "Launch at login"
            symbol: "power"
            target: root.model
            key: "launchAtLogin"
        }
    }

    Group {
        title: "Appearance"

        VellSlider {
            Layout.fillWidth: true
            title: "Character size"
            symbol: "arrow.up.left.and.arrow.down.right"
            target: root.model
            key: "toyScale"
            from: 0.7
            to: 1.5
        }
        Rule {}
        VellToggle {
            objectName: "musicRow"
            Layout.fillWidth: true
            enabled: rules.musicEnabled
            opacity: enabled ? 1 : 0.48
            title: "Sync lights to music"
            symbol: "waveform"
            detail: rules.musicDetail
            target: root.model
            key: "musicLights"
        }
    }

    Group {
        title: "Audio"

        VellToggle {
            Layout.fillWidth: true
            title: "Sound"
            symbol: "speaker.wave.2"
            target: root.model
            key: "sound"
        }
        Rule {}
        VellSlider {
            objectName: "volumeRow"
            Layout.fillWidth: true
            enabled: rules.volumeEnabled
            opacity: enabled ? 1 : 0.48
            title: "Volume"
            symbol: "speaker.wave.1"
            target: root.model
            key: "volume"
        }
    }

    Group {
        title: "Displays"

        // Rows by position: a change of the list updates them in place, and only a new count makes rows.
        Repeater {
            model: rules.displays.length

            ColumnLayout {
                id: display

                required property int index
                readonly property var entry: rules.displays[index] || {}

                Layout.fillWidth: true
                spacing: 0

                // a rule between rows
                Rule {
                    visible: display.index > 0
                }
                VellRow {
                    objectName: "displayRow"
                    Layout.fillWidth: true
                    text: display.entry.label || ""
                    symbol: "display"
                    detail: display.entry.detail || ""

                    VellSwitch {
                        objectName: "displaySwitch"
                        text: display.entry.label || ""
                        detail: display.entry.detail || ""
                        checked: display.entry.on === true
                        onToggled: {
                            rules.setDisplay(display.entry.id, checked);
                            checked = Qt.binding(() => display.entry.on === true);
                        }
                    }
                }
            }
        }
    }

    Group {
        title: "Performance"

        VellToggle {
            Layout.fillWidth: true
            title: "Battery saver"
            symbol: "battery.75percent"
            detail: rules.batteryDetail
            target: root.model
            key: "batterySaver"
        }
        Rule {}
        VellRow {
            Layout.fillWidth: true
            text: "Frame rate"
            symbol: "speedometer"

            VellSegmented {
                objectName: "frameRate"
                label: "Frame rate"
                labels: rules.frameRates.map(r => r.label)
                currentIndex: rules.frameRateIndex
                onActivated: index => {
                    rules.chooseFrameRate(index);
                    currentIndex = Qt.binding(() => rules.frameRateIndex);
                }
            }
        }
        Rule {}
        VellToggle {
            Layout.fillWidth: true
            title: "Pause over full-screen apps"
            symbol: "pause.rectangle"
            target: root.model
            key: "pauseFullscreen"
        }
    }

    Group {
        title: "Reset"

        VellRow {
            Layout.fillWidth: true
            text: "Restore defaults"
            symbol: "arrow.counterclockwise"
            detail: "Resets scenes, visitors, outfits, desktop, sound and performance settings."

            VellResetButton {
                model: root.model
                pillHeight: 28
            }
        }
    }
}
