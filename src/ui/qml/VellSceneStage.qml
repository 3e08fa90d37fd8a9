import QtQuick
import Kestrove.Vell

// A scene card's picture: the scene's landscape, darker towards the bottom, with its folder icon and pet
// standing on it (their symbols when the pictures are missing); the day-to-night picture for the card that
// follows the day. Hidden from accessibility. `clipRect` and `clipRadius` give the card's rounded shape in
// this item's coordinates.
Item {
    id: stage

    property int picture: -1 // −1: follow the day
    property int cast: -1
    property var clipRect: Qt.rect(0, 0, 0, 0)
    property real clipRadius: 0

    Accessible.ignored: true

    VellDayToNight {
        objectName: "dayToNight"
        visible: stage.picture < 0
        anchors.fill: parent
        clipRect: stage.clipRect
        clipRadius: stage.clipRadius
    }
    VellSymbol {
        visible: stage.picture < 0
        x: 0.17 * stage.width - width / 2
        y: 0.44 * stage.height - height / 2
        width: 18
        height: 18
        name: "sun.max.fill"
        color: VellStyle.rgb(1, 0.86, 0.54)
    }
    VellSymbol {
        visible: stage.picture < 0
        x: 0.83 * stage.width - width / 2
        y: 0.44 * stage.height - height / 2
        width: 18
        height: 18
        name: "moon.stars.fill"
        color: "white"
    }

    VellLandscape {
        visible: stage.picture >= 0
        anchors.fill: parent
        index: Math.max(0, stage.picture)
        clipRect: stage.clipRect
        clipRadius: stage.clipRadius
    }
    Rectangle {
        visible: stage.picture >= 0
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.55; color: "transparent" }
            GradientStop { position: 1; color: VellStyle.black(0.28) }
        }
    }
    Item {
        id: icons
        visible: stage.picture >= 0
        anchors.fill: parent
        anchors.leftMargin: 11
        anchors.rightMargin: 11
        anchors.bottomMargin: 6

        VellIcon {
            objectName: "stageFolder"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            width: 0.22 * stage.width
            height: 0.22 * stage.width * 0.86
            resource: "pack-" + stage.cast + "-0"
            fallback: "folder.fill"
        }
        VellIcon {
            objectName: "stagePet"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: 0.6 * stage.height
            height: 0.6 * stage.height
            resource: "pet-" + stage.cast
            fallback: "pawprint.fill"
        }
    }
    VellShadow {
        visible: stage.picture >= 0
        z: -1
        anchors.fill: icons
        anchors.margins: -reach
        anchors.topMargin: -reach + 2
        anchors.bottomMargin: -reach - 2
        source: icons
        radius: 4
        color: VellStyle.black(0.4)
        revision: stage.cast + "x" + stage.width
    }
}
