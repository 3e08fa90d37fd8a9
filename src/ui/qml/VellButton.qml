import QtQuick
import Kestrove.Vell
import QtQuick.Controls
import QtQuick.Templates as T

// A button in the kit's one style: the fill of its kind, the glow of an enabled primary button, the press
// and hover tints, the border, a hit area of the corner shape, a slight press scale and the disabled fade.
T.AbstractButton {
    id: control

    enum Kind { Primary, Secondary, Quiet, Tile }

    property int kind: VellButton.Secondary
    property bool selected: false
    property real radius: 8
    property string help: ""

    readonly property color fillColor: {
        switch (kind) {
        case VellButton.Primary:
            return enabled ? VellStyle.accent : VellStyle.grey(0.24, 1);
        case VellButton.Secondary:
            return selected ? VellStyle.alpha(VellStyle.accent, 0.21) : VellStyle.grey(0.16, 1);
        case VellButton.Quiet:
            return selected ? VellStyle.alpha(VellStyle.accent, 0.21) : "transparent";
        default:
            return selected ? VellStyle.alpha(VellStyle.accent, 0.21) : VellStyle.grey(0.10, 1);
        }
    }
    readonly property bool glowShown: kind === VellButton.Primary && enabled
    readonly property bool borderShown: kind !== VellButton.Quiet || selected
    readonly property color borderColor: selected ? VellStyle.alpha(VellStyle.highlight, 0.72) : VellStyle.edge
    readonly property real pressTint: pressed ? 0.15 : 0
    property real hoverTint: hovered && enabled ? 0.07 : 0

    Behavior on hoverTint {
        enabled: !VellEnv.reduceMotion
        NumberAnimation {
            duration: 120
            easing.type: Easing.OutQuad
        }
    }

    hoverEnabled: true
    padding: 0
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    containmentMask: background
    scale: pressed && !VellEnv.reduceMotion ? 0.98 : 1
    opacity: enabled ? 1 : 0.64
    Accessible.role: Accessible.Button
    Accessible.name: text

    ToolTip.visible: help !== "" && hovered
    ToolTip.text: VellStyle.tip(help)
    ToolTip.delay: 700

    background: VellButtonShape {
        objectName: "buttonFill"
        radius: control.radius
        color: control.fillColor

        VellGlow {
            objectName: "buttonGlow"
            z: -1
            visible: control.glowShown
            anchors.fill: parent
            anchors.margins: -reach
            radius: control.radius
            color: VellStyle.alpha(VellStyle.accent, 0.32)
            blur: 10
            offsetY: 4
        }
    }

    VellButtonShape {
        objectName: "buttonTint"
        z: 1
        anchors.fill: parent
        radius: control.radius
        color: VellStyle.white(control.pressed ? control.pressTint : control.hoverTint)
    }
    VellButtonShape {
        objectName: "buttonBorder"
        z: 1
        visible: control.borderShown
        anchors.fill: parent
        radius: control.radius
        strokeColor: control.borderColor
        strokeWidth: 1
    }
}
