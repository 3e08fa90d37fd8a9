import QtQuick
import Kestrove.Vell
import QtQuick.Layouts

// A text button with a symbol: a capsule from 32 points up, with 8-point corners below (compact).
VellButton {
    id: control

    property string title
    property string symbol
    property bool primary: false
    property bool expand: false
    property real pillHeight: 32
    readonly property bool compact: pillHeight < 32
    readonly property real titleSize: pillHeight >= 40 ? 15 : compact ? 12 : 13
    readonly property real symbolSize: VellStyle.textSize(compact ? 11 : 13)

    implicitHeight: pillHeight
    Layout.preferredHeight: pillHeight
    Layout.minimumHeight: pillHeight
    Layout.maximumHeight: pillHeight
    kind: primary ? VellButton.Primary : VellButton.Secondary
    radius: compact ? 8 : 64
    leftPadding: compact ? 12 : 15
    rightPadding: compact ? 12 : 15
    text: title
    Layout.fillWidth: expand

    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight

        RowLayout {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: control.compact ? 6 : 7

            VellSymbol {
                objectName: "pillSymbol"
                Layout.preferredWidth: control.symbolSize
                Layout.preferredHeight: control.symbolSize
                name: control.symbol
                color: "white"
                visible: control.symbol !== ""
            }
            VellText {
                objectName: "pillTitle"
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                text: control.title
                size: control.titleSize
                weight: Font.DemiBold
                minimumScale: 0.85
                Accessible.ignored: true
            }
        }
    }
}
