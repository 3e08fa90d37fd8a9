import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrove.Vell

// The installed version with a check button, what the last or the running check found, and the automatic
// check. The rules are UpdatesModel's.
ColumnLayout {
    id: root

    required property SettingsBridge model

    spacing: 8

    UpdatesModel {
        id: rules
        bridge: root.model
    }

    VellSectionHeader {
        Layout.fillWidth: true
        title: "Updates"
    }
    VellPanel {
        Layout.fillWidth: true
        radius: 18

        ColumnLayout {
            width: parent.width
            spacing: 0

            VellRow {
                Layout.fillWidth: true
                text: "Installed version"
                symbol: "app.badge.checkmark"
                detail: rules.version

                VellPill {
                    objectName: "checkButton"
                    title: "Check for updates"
                    symbol: "arrow.triangle.2.circlepath"
                    pillHeight: 28
                    enabled: rules.canCheck
                    onClicked: rules.check()
                }
            }
            VellRule {
                Layout.fillWidth: true
                inset: 49
            }

            // the status line
            Item {
                objectName: "updateLine"
                Layout.fillWidth: true
                implicitHeight: Math.max(48, line.implicitHeight + 16)

                RowLayout {
                    id: line
                    anchors.fill: parent
                    anchors.leftMargin: 18
                    anchors.rightMargin: 18
                    anchors.topMargin: 8
                    anchors.bottomMargin: 8
                    spacing: 11

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 11
                        Accessible.role: Accessible.StaticText
                        Accessible.name: rules.notes === "" ? rules.line : rules.line + "\n" + rules.notes

                        Item {
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 20
                            Accessible.ignored: true

                            VellSymbol {
                                objectName: "updateMark"
                                anchors.centerIn: parent
                                width: VellStyle.textSize(15)
                                height: width
                                visible: rules.mark !== ""
                                name: rules.mark
                                color: rules.markColor
                            }
                            BusyIndicator {
                                objectName: "updateSpinner"
                                anchors.centerIn: parent
                                visible: rules.mark === ""
                                running: visible
                                Accessible.ignored: true // the line says it
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3

                            Text {
                                objectName: "updateText"
                                Layout.fillWidth: true
                                text: rules.line
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: rules.lineColor
                                font: VellStyle.font(13, rules.lineStrong ? Font.DemiBold : Font.Medium, false)
                                Accessible.ignored: true
                            }
                            VellHelp {
                                Layout.fillWidth: true
                                visible: rules.notes !== ""
                                implicitHeight: notes.implicitHeight
                                help: rules.notes

                                VellText {
                                    id: notes
                                    objectName: "updateNotes"
                                    width: parent.width
                                    text: rules.notes
                                    size: 12
                                    color: VellStyle.secondary
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }
                    Item {
                        Layout.minimumWidth: 8
                        Layout.preferredWidth: 8
                    }
                    VellPill {
                        objectName: "downloadButton"
                        visible: rules.download
                        title: "Download update"
                        symbol: "arrow.down"
                        primary: true
                        pillHeight: 28
                        onClicked: rules.openDownload()
                    }
                }
            }
            VellRule {
                Layout.fillWidth: true
                inset: 49
            }
            VellToggle {
                Layout.fillWidth: true
                title: "Check for updates automatically"
                symbol: "clock.arrow.circlepath"
                target: root.model
                key: "autoCheckUpdates"
            }
        }
    }
}
