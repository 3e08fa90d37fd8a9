import QtQuick
import Kestrove.Vell
import QtQuick.Controls
import QtQuick.Layouts

// A settings row with a slider bound to `target[key]` that writes values rounded to hundredths, and the
// value as a percentage.
VellRow {
    id: root

    property string title
    required property QtObject target
    required property string key
    property real from: 0
    property real to: 1

    text: title

    Slider {
        id: slider
        objectName: "rowSlider"
        Layout.preferredWidth: 226
        Layout.maximumWidth: 226
        Layout.fillWidth: true
        from: root.from
        to: root.to
        value: root.target ? root.target[root.key] : 0
        enabled: root.enabled // in its own right, as assistive technologies read it
        Accessible.name: root.title
        Accessible.description: VellStyle.percent(root.target ? root.target[root.key] : NaN)
        onMoved: {
            root.target[root.key] = VellStyle.rounded(value);
            value = Qt.binding(() => root.target ? root.target[root.key] : 0);
        }
    }
    Text {
        objectName: "rowValue"
        Layout.preferredWidth: 46
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
        text: VellStyle.percent(root.target ? root.target[root.key] : NaN)
        font: VellStyle.font(12, Font.Medium, false)
        color: VellStyle.secondary
        Accessible.ignored: true
    }
}
