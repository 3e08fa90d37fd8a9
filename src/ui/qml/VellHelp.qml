import QtQuick
import Kestrove.Vell
import QtQuick.Controls

// Hover help around a control that may be disabled: the wrapper stays enabled, so the help shows either way.
Item {
    id: root

    property string help
    readonly property bool hovered: hover.hovered

    implicitWidth: children.length > 1 ? children[1].implicitWidth : 0
    implicitHeight: children.length > 1 ? children[1].implicitHeight : 0

    HoverHandler {
        id: hover
    }

    ToolTip.visible: help !== "" && hover.hovered
    ToolTip.text: VellStyle.tip(help)
    ToolTip.delay: 700
    // The shared tooltip keeps the text it was opened with: a new help opens it again.
    onHelpChanged: if (help !== "" && hover.hovered) ToolTip.show(VellStyle.tip(help))
}
