import QtQuick
import QtQuick.Templates as T
import Kestrove.Vell

// Hover help: plain text wrapping at 320 points on a dark rounded card, after 700 ms.
T.ToolTip {
    id: control

    readonly property real widest: 320

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    // Above its control when there is room in the window, else below it: never over it.
    y: {
        if (!parent)
            return 0;
        const above = parent.mapToItem(null, 0, 0).y;
        return above >= implicitHeight + 12 ? -implicitHeight - 6 : parent.height + 6;
    }
    implicitWidth: Math.min(widest, contentItem.implicitWidth) + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    margins: 6
    padding: 7
    leftPadding: 9
    rightPadding: 9
    delay: 700
    font: VellStyle.font(12, Font.Normal, false)
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        width: Math.min(control.widest, implicitWidth)
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        wrapMode: Text.Wrap
        color: "white"
    }
    background: Rectangle {
        color: Qt.rgba(0.16, 0.16, 0.17, 0.98)
        radius: 7
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)
    }
}
