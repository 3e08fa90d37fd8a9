import QtQuick
import QtQuick.Layouts
import Kestrove.Vell

// A segmented choice at its ideal size: one segment per label, the current one filled. A click (or Space,
// Return or Enter on a focused segment) sends `activated(index)`; the owner writes the model and sets
// `currentIndex` from it again. Assistive technologies read the segments as radio buttons, the current one
// checked.
Item {
    id: root

    property var labels: []
    property int currentIndex: -1
    property string label
    signal activated(int index)

    implicitWidth: row.implicitWidth + 4
    implicitHeight: 28
    Accessible.role: Accessible.Grouping
    Accessible.name: label
    Accessible.ignored: !visible

    VellButtonShape {
        anchors.fill: parent
        radius: 8
        color: VellStyle.grey(0.16, 1)
        strokeColor: VellStyle.edge
        strokeWidth: 1
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 2
        spacing: 2

        Repeater {
            model: root.labels

            VellButton {
                required property string modelData
                required property int index

                objectName: "segment"
                Layout.fillHeight: true
                implicitWidth: Math.max(52, implicitContentWidth + 24)
                kind: VellButton.Quiet
                selected: root.currentIndex === index
                // the button's own checked state is what it tells assistive technologies
                checked: selected
                radius: 6
                text: modelData
                accessibleRole: Accessible.RadioButton
                onClicked: root.activated(index)

                contentItem: VellText {
                    text: parent.text
                    size: 12
                    weight: parent.selected ? Font.DemiBold : Font.Medium
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.ignored: true
                }
            }
        }
    }
}
