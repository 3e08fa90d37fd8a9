import QtQuick
import QtQuick.Templates as T

// A switch at the small size, accent when on.
T.Switch {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding, implicitIndicatorWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding, implicitIndicatorHeight)
    padding: 0
    spacing: 6
    opacity: enabled ? 1 : 0.5

    indicator: Rectangle {
        implicitWidth: 32
        implicitHeight: 19
        x: control.text && control.mirrored ? control.width - width - control.rightPadding : control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? control.palette.highlight : Qt.rgba(0.3, 0.3, 0.3, 1)
        border.width: control.checked ? 0 : 1
        border.color: Qt.rgba(1, 1, 1, 0.11)

        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: control.pressed ? Qt.rgba(0.88, 0.88, 0.88, 1) : "white"
        }
    }
    contentItem: Text {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: "white"
        verticalAlignment: Text.AlignVCenter
        visible: false
    }
}
