import QtQuick
import Kestrove.Vell
import QtQuick.Layouts

// A section's title (15-point semibold, a heading) with a trailing view; a long title elides while the
// trailing view and the 8-point gap keep their size.
RowLayout {
    id: root

    property string title
    default property alias trailing: tail.data

    spacing: 8

    VellText {
        objectName: "sectionTitle"
        Layout.leftMargin: 2
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        text: root.title
        size: 15
        weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 8
    }
    Item {
        id: tail
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        Layout.preferredWidth: implicitWidth
        Layout.minimumWidth: implicitWidth
    }
}
