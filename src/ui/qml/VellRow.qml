import QtQuick
import Kestrove.Vell
import QtQuick.Controls
import QtQuick.Layouts

// A settings row: symbol, text with an optional detail of up to three lines, and trailing views.
Item {
    id: root

    property string text
    property string symbol
    property string detail: ""
    default property alias trailing: tail.data

    implicitWidth: row.implicitWidth + 36
    implicitHeight: Math.max(detail === "" ? 48 : 62, row.implicitHeight + 16)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 11

        Item {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 15
            Accessible.ignored: true

            VellSymbol {
                objectName: "rowSymbol"
                anchors.centerIn: parent
                width: VellStyle.textSize(15)
                height: width
                name: root.symbol
                color: VellStyle.secondary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            VellText {
                objectName: "rowText"
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                text: root.text
                minimumScale: 0.85
            }
            Text {
                id: detailText
                objectName: "rowDetail"
                Layout.fillWidth: true
                visible: root.detail !== ""
                text: root.detail
                textFormat: Text.PlainText
                font: VellStyle.font(12, Font.Normal, false)
                color: VellStyle.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible

                HoverHandler {
                    id: detailHover
                }
                ToolTip.visible: detailHover.hovered && root.detail !== ""
                ToolTip.text: VellStyle.tip(root.detail)
                ToolTip.delay: 700
            }
        }
        Item {
            Layout.minimumWidth: 8
            Layout.fillWidth: true
            Layout.preferredWidth: 8
        }
        RowLayout {
            id: tail
            spacing: 11
        }
    }
}
