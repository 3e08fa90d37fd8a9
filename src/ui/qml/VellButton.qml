import QtQuick
import Kestrove.Vell
import QtQuick.Controls
import QtQuick.Templates as T

// A button in the kit's one style: the fill of its kind, the glow of an enabled primary button, the press
// and hover tints, the border, a hit area of the corner shape, a slight press scale and the disabled fade;
// the focus ring while focused from the keyboard, where Space, Return and Enter press it.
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
    // How assistive technologies read it (a segment as a radio button); VellAccessible reads this.
    property int accessibleRole: Accessible.Button
    Accessible.role: accessibleRole
    Accessible.name: text
    Accessible.ignored: !visible

    // Hidden while pressed. The shared tooltip keeps the text it was opened with, also while it waits out
    // its delay, so a new help (a click changes the run button's) opens it again.
    readonly property bool helpWanted: help !== "" && hovered && !pressed
    ToolTip.visible: helpWanted
    ToolTip.text: VellStyle.tip(help)
    ToolTip.delay: 700
    onHelpChanged: if (helpWanted) ToolTip.show(VellStyle.tip(help))

    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat) {
            event.accepted = true;
            control.clicked();
        }
    }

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
    VellFocusRing {
        shown: control.visualFocus
        controlRadius: Math.min(control.radius, Math.min(control.width, control.height) / 2)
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
