import QtQuick
import Kestrove.Vell
import QtQuick.Templates as T

// The root of the popover and of the settings window: white medium 13-point text, the accent tint and the
// dark colours for every control inside, whatever the desktop's palette. Popups (an open list, the tooltips)
// live in the window's overlay, outside this item, so the window gets the same colours.
T.Control {
    id: root

    readonly property var hostWindow: Window.window

    default property alias content: holder.data

    padding: 0
    font: VellStyle.font(13, Font.Medium, false)
    palette.window: "black"
    palette.windowText: "white"
    palette.base: VellStyle.panel
    palette.alternateBase: VellStyle.grey(0.16, 1)
    palette.text: "white"
    palette.button: VellStyle.grey(0.16, 1)
    palette.buttonText: "white"
    palette.brightText: "white"
    palette.highlight: VellStyle.accent
    palette.highlightedText: "white"
    palette.toolTipBase: VellStyle.grey(0.2, 1)
    palette.toolTipText: "white"
    palette.placeholderText: VellStyle.secondary
    palette.light: VellStyle.grey(0.3, 1)
    palette.midlight: VellStyle.grey(0.24, 1)
    palette.mid: VellStyle.grey(0.2, 1)
    palette.dark: VellStyle.grey(0.08, 1)
    palette.shadow: "black"
    palette.link: VellStyle.highlight
    palette.linkVisited: VellStyle.highlight
    onHostWindowChanged: if (hostWindow) hostWindow.palette = palette

    Item {
        id: holder
        anchors.fill: parent
    }
}
