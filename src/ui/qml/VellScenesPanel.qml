import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrove.Vell

// The scene cards, the match-scene row, snowfall, happenings, calm and the idle takeover, then the hints.
// The rules are ScenesPanelModel's; every control writes the model.
ColumnLayout {
    id: root

    required property SettingsBridge model

    spacing: 22

    ScenesPanelModel {
        id: rules
        bridge: root.model
    }

    // six fixed cards: a change of the model updates them in place
    GridLayout {
        Layout.fillWidth: true
        columns: 3
        columnSpacing: 12
        rowSpacing: 12

        Repeater {
            model: 6

            VellButton {
                id: card

                required property int index
                readonly property var entry: rules.cards[index]
                readonly property bool current: rules.selectedCard === index

                objectName: "sceneCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 10
                Layout.minimumWidth: 10
                implicitHeight: width / 1.7 + 34
                kind: VellButton.Tile
                selected: current
                radius: 16
                text: entry.title
                Accessible.description: index === 0 ? rules.nowValue : ""
                Accessible.selected: current
                onClicked: rules.choose(index)

                contentItem: Item {
                    VellSceneStage {
                        width: parent.width
                        height: parent.width / 1.7
                        picture: card.entry.picture
                        cast: card.entry.cast
                        clipRect: Qt.rect(0, 0, card.width, card.height)
                        clipRadius: 16
                    }
                    VellText {
                        objectName: "cardTitle"
                        y: parent.width / 1.7
                        width: parent.width
                        height: 34
                        leftPadding: 8
                        rightPadding: 8
                        text: card.entry.title
                        size: 13.5
                        weight: Font.DemiBold
                        minimumScale: 0.84
                        color: card.current ? VellStyle.highlight : "white"
                        Accessible.ignored: true
                    }
                    VellCheck {
                        visible: card.current
                        size: 18
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 8
                    }
                }
            }
        }
    }

    VellPanel {
        objectName: "matchRow"
        Layout.fillWidth: true
        visible: rules.matchText !== ""
        radius: 18

        VellRow {
            width: parent.width
            text: rules.matchText
            symbol: "pin.fill"

            VellPill {
                objectName: "matchButton"
                title: "Match scene"
                symbol: "wand.and.stars"
                pillHeight: 28
                help: "Let the wallpaper and folder icons follow the scene"
                onClicked: root.model.matchDesktopToScene()
            }
        }
    }

    VellPanel {
        Layout.fillWidth: true
        radius: 18

        ColumnLayout {
            width: parent.width
            spacing: 0

            VellSlider {
                objectName: "snowfallRow"
                Layout.fillWidth: true
                title: "Snowfall"
                symbol: "cloud.snow"
                target: root.model
                key: "amount"
            }
            VellRule {
                Layout.fillWidth: true
                inset: 49
            }
            VellToggle {
                Layout.fillWidth: true
                title: "Let things happen"
                symbol: "sparkles"
                detail: "Your pet, snowballs, snowmen, the snowplow, Santa, the cable car, and the Yeti appear naturally on their own."
                target: root.model
                key: "surprises"
            }
            VellRule {
                Layout.fillWidth: true
                inset: 49
            }
            VellToggle {
                objectName: "calmRow"
                Layout.fillWidth: true
                enabled: rules.calmEnabled
                opacity: enabled ? 1 : 0.48
                title: "Calm down while I’m working"
                symbol: "keyboard"
                detail: "Hushes snowball fights and rowdy visitors while you type or move windows, then resumes when you pause."
                target: root.model
                key: "calmWhileWorking"
            }
            VellRule {
                Layout.fillWidth: true
                inset: 49
            }
            VellRow {
                objectName: "idleRow"
                Layout.fillWidth: true
                text: "Snow takes over when you’re away"
                symbol: "moon.zzz"
                detail: rules.idleDetail

                RowLayout {
                    spacing: 8

                    VellPill {
                        objectName: "previewButton"
                        title: "Preview"
                        symbol: "play.fill"
                        pillHeight: 28
                        enabled: rules.previewEnabled
                        Accessible.name: "Preview the snow cover"
                        onClicked: root.model.previewIdleTakeover()
                    }
                    ComboBox {
                        id: idle
                        objectName: "idlePicker"
                        Layout.preferredWidth: 122
                        implicitHeight: 28
                        model: rules.idleChoices.map(c => c.label)
                        currentIndex: rules.idleIndex
                        Accessible.name: "Snow takes over when you’re away"
                        onActivated: index => {
                            rules.chooseIdle(index);
                            currentIndex = Qt.binding(() => rules.idleIndex);
                        }
                    }
                }
            }
        }
    }

    VellGestures {
        Layout.fillWidth: true
        model: root.model
    }
}
