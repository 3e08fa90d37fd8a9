import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrove.Vell

// The quick controls: header with the status line, snowfall, the visitor buttons, the behind-windows switch
// and the footer. The rules are VellQuickPanelModel's.
Item {
    id: panel

    required property SettingsBridge model

    VellQuickPanelModel {
        id: rules
        bridge: panel.model
    }

    // A footer button: a symbol and a title that shrink together when the row is short.
    component FooterButton: VellButton {
        id: footerButton

        property string title
        property string symbol

        Layout.fillWidth: true
        Layout.preferredWidth: implicitWidth
        Layout.maximumWidth: implicitWidth
        Layout.minimumWidth: implicitWidth * 0.7
        kind: VellButton.Secondary
        radius: 64
        implicitHeight: 30
        leftPadding: 8
        rightPadding: 8
        text: title
        contentItem: VellLabel {
            title: footerButton.title
            symbol: footerButton.symbol
            font: VellStyle.font(12.5, Font.DemiBold, false)
            symbolSize: VellStyle.textSize(13)
            minimumScale: 0.7
        }
    }

    // A visitor's verb over its title, at their ideal size while both fit, else shrunk together: one size
    // for the pair, the scale that fits the longer word.
    component VisitorWords: Column {
        id: words

        property string verb
        property string title
        readonly property font wordFont: VellStyle.font(10.5, Font.DemiBold, false)
        readonly property real pairScale: Math.min(VellStyle.fitScale(verb, wordFont, width - 1, 0.7),
                                                   VellStyle.fitScale(title, wordFont, width - 1, 0.7))

        Repeater {
            model: [words.verb, words.title]

            VellText {
                required property string modelData

                objectName: "visitorWord"
                width: words.width
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                baseFont: VellStyle.scaled(words.wordFont, words.pairScale)
                minimumScale: 0.7
                Accessible.ignored: true
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 0

        // header
        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            VellBrandMark {
                size: 34
                Accessible.ignored: true
            }
            ColumnLayout {
                Layout.leftMargin: 3
                Layout.fillWidth: true
                spacing: 1

                VellText {
                    text: "Kestrove"
                    size: 14.5
                    weight: Font.Bold
                    Accessible.role: Accessible.Heading
                }
                // status
                T.AbstractButton {
                    id: status
                    objectName: "status"
                    Layout.fillWidth: true
                    implicitHeight: implicitContentHeight
                    implicitWidth: implicitContentWidth
                    enabled: rules.statusKind === "cover"
                    hoverEnabled: false
                    padding: 0
                    text: rules.statusText
                    readonly property int accessibleRole: rules.statusKind === "cover" ? Accessible.Button
                                                                                           : Accessible.StaticText
                    Accessible.role: accessibleRole
                    Accessible.name: rules.statusText
                    contentItem: VellText {
                        text: rules.statusText
                        size: 11.5
                        minimumScale: 0.8
                        color: rules.statusKind === "cover" ? VellStyle.highlight : VellStyle.secondary
                        Accessible.ignored: true
                    }
                    Keys.onPressed: event => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat) {
                            event.accepted = true;
                            status.clicked();
                        }
                    }
                    onClicked: panel.model.dismissCover()

                    VellFocusRing {
                        anchors.fill: undefined
                        anchors.margins: 0
                        x: -4
                        y: -3
                        width: Math.min(status.implicitContentWidth, status.width) + 8
                        height: status.height + 6
                        shown: status.visualFocus
                        controlRadius: 3
                    }
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 2
            }
            VellCircleButton {
                objectName: "soundButton"
                symbol: rules.soundSymbol
                label: rules.soundLabel
                fill: VellStyle.white(0.1)
                onClicked: {
                    panel.model.sound = !panel.model.sound;
                    panel.model.requestRefresh();
                }
            }
            VellCircleButton {
                objectName: "runButton"
                symbol: rules.runSymbol
                label: rules.runLabel
                fill: VellStyle.white(0.1)
                onClicked: {
                    panel.model.running = !panel.model.running;
                    panel.model.requestRefresh();
                }
            }
        }
        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 8
        }

        // snowfall
        Item {
            objectName: "snowfallCard"
            Layout.fillWidth: true
            implicitHeight: card.implicitHeight + 18

            VellButtonShape {
                anchors.fill: parent
                radius: 16
                color: VellStyle.white(0.07)
            }
            ColumnLayout {
                id: card
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                anchors.topMargin: 9
                anchors.bottomMargin: 9
                spacing: 5

                RowLayout {
                    Layout.fillWidth: true
                    Accessible.ignored: true

                    VellText {
                        text: "Snowfall"
                        weight: Font.DemiBold
                        Accessible.ignored: true
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    VellText {
                        objectName: "percent"
                        text: rules.percent
                        size: 12
                        color: VellStyle.secondary
                        Accessible.ignored: true
                    }
                }
                Slider {
                    id: amount
                    objectName: "snowfallSlider"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: panel.model.amount
                    Accessible.name: "Snowfall"
                    Accessible.description: rules.percent
                    onMoved: {
                        panel.model.amount = value;
                        value = Qt.binding(() => panel.model.amount);
                    }
                }
            }
            VellButtonShape {
                anchors.fill: parent
                radius: 16
                strokeColor: VellStyle.edge
                strokeWidth: 1
            }
        }
        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 8
        }

        // visitors: four fixed cells; each button's help hovers on its cell, so it shows while disabled
        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            Repeater {
                model: 4

                VellHelp {
                    id: cell

                    required property int index
                    readonly property var visitor: rules.visitors[index]

                    objectName: "visitorCell"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 62
                    help: visitor.help

                    VellButton {
                        objectName: "visitorButton"
                        anchors.fill: parent
                        kind: VellButton.Quiet
                        radius: 13
                        enabled: cell.visitor.enabled
                        text: cell.visitor.label
                        Accessible.name: cell.visitor.label
                        onClicked: rules.perform(cell.visitor.action)

                        contentItem: Item {
                            VellButtonShape {
                                anchors.fill: parent
                                radius: 13
                                color: VellStyle.white(0.07)
                                strokeColor: VellStyle.edge
                                strokeWidth: 1
                            }
                            // the art over the verb and the title, at their ideal size while both fit
                            // with 6 points to spare on either side, else shrunk together to fit
                            Column {
                                anchors.centerIn: parent
                                width: parent.width - 12
                                spacing: 3

                                VellIcon {
                                    objectName: "visitorArt"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 43
                                    height: 23
                                    resource: cell.visitor.art
                                    fallback: cell.visitor.fallback
                                }
                                VisitorWords {
                                    width: parent.width
                                    verb: cell.visitor.verb || ""
                                    title: cell.visitor.title || ""
                                }
                            }
                        }
                    }
                }
            }
        }
        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 8
        }

        // behind windows
        VellHelp {
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            help: "Falling snow and visitors stay behind your windows"

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                spacing: 8

                Item {
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 13
                    Accessible.ignored: true

                    VellSymbol {
                        anchors.centerIn: parent
                        width: VellStyle.textSize(13)
                        height: width
                        name: "macwindow.on.rectangle"
                        color: VellStyle.secondary
                    }
                }
                VellText {
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    text: "Keep behind windows"
                    size: 12.5
                    weight: Font.DemiBold
                    minimumScale: 0.8
                    Accessible.ignored: true
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 6
                }
                VellSwitch {
                    objectName: "behindSwitch"
                    mini: true
                    text: "Keep behind windows"
                    checked: panel.model.behind
                    onToggled: {
                        panel.model.behind = checked;
                        checked = Qt.binding(() => panel.model.behind);
                    }
                }
            }
        }
        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 8
        }

        // footer: the buttons keep their natural widths while they fit, then share what there is, their
        // titles shrinking
        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            FooterButton {
                objectName: "settingsButton"
                title: "Settings"
                symbol: "gearshape"
                onClicked: panel.model.showSettings("Scenes")
            }
            FooterButton {
                objectName: "clearButton"
                title: "Clear snow"
                symbol: "eraser"
                help: "Sweep away the snow and any visitors"
                onClicked: rules.clear()
            }
            Item {
                Layout.fillWidth: true
            }
            VellButton {
                objectName: "quitButton"
                Layout.fillWidth: true
                Layout.preferredWidth: implicitWidth
                Layout.maximumWidth: implicitWidth
                Layout.minimumWidth: implicitWidth * 0.7
                kind: VellButton.Quiet
                radius: 64
                implicitHeight: 30
                leftPadding: 10
                rightPadding: 10
                text: "Quit Kestrove"
                help: "Quit and restore your own wallpaper and folder icons"
                Accessible.name: "Quit Kestrove"
                contentItem: VellText {
                    text: "Quit"
                    size: 12.5
                    color: VellStyle.secondary
                    horizontalAlignment: Text.AlignHCenter
                    minimumScale: 0.7
                    Accessible.ignored: true
                }
                onClicked: panel.model.quit()
            }
        }
    }
}
