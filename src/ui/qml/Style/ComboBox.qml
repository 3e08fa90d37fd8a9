import QtQuick
import QtQuick.Templates as T
import Kestrove.Vell

// A menu picker in the kit's style: a grey box with the current choice and a chevron; its open list is a
// panel of 26-point rows, the hovered or keyboard row filled with the accent, the current one checked.
// Every colour is the kit's own, so no palette can paint the list.
T.ComboBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 10
    rightPadding: 24
    font: VellStyle.font(12, Font.Medium, false)
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5
    Accessible.ignored: !visible

    background: VellButtonShape {
        implicitWidth: 122
        implicitHeight: 28
        radius: 8
        color: VellStyle.white(control.pressed ? 0.22 : control.hovered ? 0.19 : 0.16)
        strokeColor: VellStyle.edge
        strokeWidth: 1

        VellFocusRing {
            shown: control.visualFocus
            controlRadius: 8
        }
    }
    // also what assistive technologies read as the current choice
    contentItem: VellText {
        text: control.displayText
        baseFont: control.font
        minimumScale: 0.85
    }
    // a small chevron of two strokes
    indicator: Item {
        x: control.width - width - 10
        y: (control.height - height) / 2
        width: 8
        height: 5
        Accessible.ignored: true

        Repeater {
            model: [45, -45]

            Rectangle {
                required property int modelData

                x: modelData > 0 ? -0.5 : 3.5
                y: 1.8
                width: 5
                height: 1.4
                radius: 0.7
                color: VellStyle.secondary
                rotation: modelData
            }
        }
    }

    delegate: T.ItemDelegate {
        id: row

        required property int index
        required property var modelData

        objectName: "comboRow"
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: 26
        leftPadding: 6
        rightPadding: 10
        hoverEnabled: true
        highlighted: control.highlightedIndex === index
        text: control.textRole ? modelData[control.textRole] : modelData
        font: control.font
        Accessible.role: Accessible.ListItem
        Accessible.name: text
        Accessible.selected: control.currentIndex === index

        contentItem: Row {
            spacing: 4

            Item {
                width: 14
                height: 14
                anchors.verticalCenter: parent.verticalCenter

                // the check of the check mark, without its disc
                VellSymbol {
                    objectName: "comboCheck"
                    anchors.fill: parent
                    visible: control.currentIndex === row.index
                    name: "checkmark.circle.fill"
                    mode: VellSymbol.Palette
                    color: "white"
                    secondaryColor: "transparent"
                }
            }
            VellText {
                anchors.verticalCenter: parent.verticalCenter
                text: row.text
                baseFont: row.font
                color: "white"
                Accessible.ignored: true
            }
        }
        background: VellButtonShape {
            objectName: "comboRowFill"
            radius: 6
            color: row.highlighted ? VellStyle.accent : "transparent"
        }
    }

    popup: T.Popup {
        y: control.height + 4
        width: control.width
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 360)
        padding: 5
        font: control.font

        contentItem: ListView {
            implicitHeight: contentHeight
            clip: true
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            highlightMoveDuration: 0
            boundsBehavior: Flickable.StopAtBounds
        }
        background: VellButtonShape {
            objectName: "comboList"
            radius: 10
            color: VellStyle.panel
            strokeColor: VellStyle.white(0.16)
            strokeWidth: 1
        }
    }
}
