import QtQuick
import Kestrove.Vell

// One line of plain text at its ideal size that shrinks down to `minimumScale` when its width is short,
// then elides.
Item {
    id: root

    property alias text: label.text
    property alias color: label.color
    property alias horizontalAlignment: label.horizontalAlignment
    property real size: 13
    property int weight: Font.Medium
    property bool italic: false
    property real minimumScale: 1
    property real leftPadding: 0
    property real rightPadding: 0
    property font baseFont: VellStyle.font(size, weight, italic)
    readonly property real naturalWidth: Math.ceil(natural.implicitWidth)
    readonly property real fitScale: {
        const room = width - leftPadding - rightPadding;
        if (width <= 0 || room >= naturalWidth)
            return 1;
        return VellStyle.fitScale(text, baseFont, room - 1, minimumScale);
    }
    readonly property bool truncated: label.truncated
    readonly property int lineCount: label.lineCount
    readonly property font shownFont: label.font

    implicitWidth: naturalWidth + leftPadding + rightPadding
    implicitHeight: Math.ceil(lineMetrics.height)
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: !visible || text === ""

    Text {
        id: natural
        visible: false
        text: root.text
        textFormat: Text.PlainText
        font: root.baseFont
    }
    FontMetrics {
        id: lineMetrics
        font: root.baseFont
    }
    Text {
        id: label
        objectName: "shownText"
        anchors.fill: parent
        leftPadding: root.leftPadding
        rightPadding: root.rightPadding
        textFormat: Text.PlainText
        color: "white"
        elide: Text.ElideRight
        maximumLineCount: 1
        wrapMode: Text.NoWrap
        verticalAlignment: Text.AlignVCenter
        font: VellStyle.scaled(root.baseFont, root.fitScale)
        Accessible.ignored: true
    }
}
