import QtQuick
import QtQuick.Layouts
import Kestrove.Vell

// How to play with the scene: six hints, then the way to the Desktop section.
ColumnLayout {
    id: root

    required property SettingsBridge model

    spacing: 10

    VellSectionHeader {
        Layout.fillWidth: true
        title: "How to interact"
    }
    VellPanel {
        Layout.fillWidth: true
        radius: 18

        ColumnLayout {
            width: parent.width
            spacing: 0

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                Layout.topMargin: 14
                Layout.bottomMargin: 14
                spacing: 11

                Repeater {
                    model: [
                        ["hand.point.up.left", "Glide your pointer across snowdrifts to brush snow off windows, or wipe frosted glass clear."],
                        ["pawprint", "Click your pet to pet or wake it. Drag to carry it gently, or let go mid-swing to toss it."],
                        ["snowflake", "Drag snowballs together to stack a snowman. Build a second for a friendly snowball fight."],
                        ["hand.draw", "Drag a snowman gently to move it, or fling it to smash it apart."],
                        ["tree", "Drag the Christmas tree to move it, or fling it to smash it apart."],
                        ["hand.tap", "Click gifts to unwrap them. Click the gondola, Christmas tree, or Yeti to say hello."]
                    ]

                    RowLayout {
                        id: hint

                        required property var modelData

                        objectName: "hint"
                        Layout.fillWidth: true
                        spacing: 11
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData[1]

                        Item {
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 18
                            Accessible.ignored: true

                            VellSymbol {
                                anchors.centerIn: parent
                                width: VellStyle.textSize(17)
                                height: VellStyle.textSize(15)
                                name: hint.modelData[0]
                                color: VellStyle.highlight
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: hint.modelData[1]
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: VellStyle.font(12.5, Font.Normal, false)
                            color: VellStyle.grey(0.86, 1)
                            Accessible.ignored: true
                        }
                    }
                }
            }
            VellRule {
                Layout.fillWidth: true
                inset: 49
            }
            VellButton {
                objectName: "customize"
                Layout.fillWidth: true
                implicitHeight: 44
                kind: VellButton.Quiet
                radius: 18
                text: "Customize visitors, outfits & desktop"
                onClicked: root.model.showSettings("Desktop")

                contentItem: RowLayout {
                    spacing: 6

                    VellText {
                        Layout.leftMargin: 49
                        text: "Customize visitors, outfits & desktop"
                        size: 12.5
                        weight: Font.DemiBold
                        color: VellStyle.highlight
                        Accessible.ignored: true
                    }
                    VellSymbol {
                        Layout.preferredWidth: VellStyle.textSize(11)
                        Layout.preferredHeight: VellStyle.textSize(11)
                        name: "arrow.right"
                        color: VellStyle.highlight
                        Accessible.ignored: true
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.rightMargin: 18
                    }
                }
            }
        }
    }
}
