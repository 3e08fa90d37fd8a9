import QtQuick
import Kestrove.Vell

// A symbol at 0.8 of the font's size beside a one-line title.
Row {
    id: root

    property string title
    property string symbol
    property font font: VellStyle.font(13, Font.Medium, false)
    property color color: "white"
    readonly property real symbolSize: 0.8 * VellStyle.size(font)

    spacing: 6

    VellSymbol {
        objectName: "labelSymbol"
        anchors.verticalCenter: parent.verticalCenter
        width: root.symbolSize
        height: root.symbolSize
        name: root.symbol
        color: root.color
    }
    VellText {
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        baseFont: root.font
        color: root.color
    }
}
