import QtQuick
import Kestrove.Vell
import QtQuick.Templates as T

// The root of the popover and of the settings window: white medium 13-point text, the accent tint and the
// dark colours for every control inside, whatever the desktop's palette.
T.Control {
    id: root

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
    palette.mid: VellStyle.grey(0.2, 1)
    palette.dark: VellStyle.grey(0.08, 1)
    palette.shadow: "black"
    palette.link: VellStyle.highlight

    Item {
        id: holder
        anchors.fill: parent
    }
}
