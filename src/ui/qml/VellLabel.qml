import QtQuick
import QtQuick.Layouts
import Kestrove.Vell

// A symbol at 0.8 of the font's size (unless given) beside a one-line title, which shrinks down to
// `minimumScale` when the label gets less than its natural width, then elides. The control around it
// carries the words for assistive technologies.
Item {
    id: root

    property string title
    property string symbol
    property font font: VellStyle.font(13, Font.Medium, false)
    property color color: "white"
    property real symbolSize: 0.8 * VellStyle.size(font)
    property real minimumScale: 1

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.ignored: true

    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, root.width)
        spacing: 6

        VellSymbol {
            objectName: "labelSymbol"
            Layout.preferredWidth: root.symbolSize
            Layout.preferredHeight: root.symbolSize
            name: root.symbol
            color: root.color
        }
        VellText {
            objectName: "labelTitle"
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            text: root.title
            baseFont: root.font
            color: root.color
            minimumScale: root.minimumScale
            Accessible.ignored: true
        }
    }
}
