import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrove.Vell

// The visitors' outfits, the world and window extras, the wallpaper and the folder icons. The rules are
// DesktopPanelModel's; every control writes the model. Delegates are fixed: a change of the model updates
// them in place.
ColumnLayout {
    id: root

    required property SettingsBridge model
    readonly property color amber: VellStyle.rgb(1.0, 0.75, 0.34)
    readonly property color ice: VellStyle.rgb(0.66, 0.88, 1.0)

    spacing: 24

    DesktopPanelModel {
        id: rules
        bridge: root.model
    }

    // A choice option of a section header: −1 follows the scene, −2 keeps the user's own (or turns off).
    component Option: VellButton {
        id: option

        property string section
        property string label
        property string glyph
        property string key
        property int value

        objectName: "option"
        kind: VellButton.Secondary
        selected: root.model[key] === value
        radius: 14
        implicitHeight: 28
        text: label
        Accessible.name: section + ": " + label
        Accessible.selected: selected
        onClicked: root.model[key] = value

        contentItem: Item {
            implicitWidth: children[0].implicitWidth + 22
            implicitHeight: 28

            VellLabel {
                anchors.centerIn: parent
                title: option.label
                symbol: option.glyph
                font: VellStyle.font(12, Font.DemiBold, false)
                color: option.selected ? VellStyle.highlight : "white"
            }
        }
    }
    component Header: VellSectionHeader {
        id: header

        property string key
        property string without

        Layout.fillWidth: true

        Row {
            spacing: 6

            Option {
                section: header.title
                label: "Match scene"
                glyph: "wand.and.stars"
                key: header.key
                value: -1
            }
            Option {
                section: header.title
                label: header.without
                glyph: header.without === "Off" ? "nosign" : "person.crop.square"
                key: header.key
                value: -2
            }
        }
    }
    // A picture tile; `tile` is the rules' record, `art` the picture above the caption, in a frame of
    // `artHeight` that holds the art's own margins (an outfit's 66-point picture with 10 above and 2 below).
    component Tile: VellButton {
        id: tileButton

        property var tile: ({})
        property string key
        property int number
        property real artHeight: 10 + 66 + 2
        default property alias art: artHolder.data

        objectName: "tile"
        Layout.fillWidth: true
        Layout.preferredWidth: 10
        Layout.minimumWidth: 10
        implicitHeight: artHeight + 28
        kind: VellButton.Tile
        selected: tile.selected === true
        radius: 14
        text: tile.name || ""
        Accessible.description: tile.badge ? "Matches the scene" : ""
        Accessible.selected: tile.picked === true
        onClicked: root.model[key] = number

        // the picture, above the caption
        Item {
            id: artHolder
            width: parent.width
            height: tileButton.artHeight
        }

        contentItem: Item {
            VellText {
                objectName: "tileCaption"
                y: tileButton.artHeight
                width: parent.width
                height: 28
                leftPadding: 6
                rightPadding: 6
                horizontalAlignment: Text.AlignHCenter
                text: tileButton.tile.name || ""
                size: 12
                weight: Font.DemiBold
                minimumScale: 0.85
                color: tileButton.tile.showing ? VellStyle.highlight : "white"
                Accessible.ignored: true
            }
            VellCheck {
                visible: tileButton.tile.picked === true
                size: 15
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 6
            }
        }

        // the wand badge: the tile follows the scene
        Rectangle {
            objectName: "tileBadge"
            z: 2
            visible: tileButton.tile.badge === true
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 5
            width: 18
            height: 18
            radius: 9
            color: VellStyle.black(0.7)
            Accessible.ignored: true

            VellSymbol {
                anchors.centerIn: parent
                width: 10
                height: 10
                name: "wand.and.stars"
                color: "white"
            }
        }
    }
    component Footnote: Text {
        Layout.fillWidth: true
        Layout.leftMargin: 2
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: VellStyle.font(12, Font.Normal, false)
        color: VellStyle.secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !visible
    }
    // A world or window extra: its picture (dimmed while off), title, detail and switch.
    component Feature: Item {
        id: feature

        property string title
        property string detail
        property string key
        default property alias art: picture.data
        readonly property bool on: root.model[key] === true

        Layout.fillWidth: true
        implicitHeight: Math.max(64, featureRow.implicitHeight + 20)

        RowLayout {
            id: featureRow
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 14

            Item {
                id: picture
                objectName: "featureArt"
                Layout.preferredWidth: 54
                Layout.preferredHeight: 42
                opacity: feature.on ? 1 : 0.45
                Accessible.ignored: true
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                VellText {
                    Layout.fillWidth: true
                    text: feature.title
                    Accessible.ignored: true
                }
                Text {
                    Layout.fillWidth: true
                    text: feature.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: VellStyle.font(12, Font.Normal, false)
                    color: VellStyle.secondary
                    Accessible.ignored: true
                }
            }
            Item {
                Layout.minimumWidth: 8
                Layout.preferredWidth: 8
            }
            VellSwitch {
                objectName: "featureSwitch"
                text: feature.title
                detail: feature.detail
                checked: feature.on
                onToggled: {
                    root.model[feature.key] = checked;
                    checked = Qt.binding(() => feature.on);
                }
            }
        }
    }
    // A tinted symbol in 28 × 28 with its glow while `glowing`.
    component GlowSymbol: Item {
        id: glowSymbol

        property string glyph
        property color tint
        property bool glowing

        anchors.fill: parent

        VellShadow {
            visible: glowSymbol.glowing
            anchors.fill: mark
            anchors.margins: -reach
            source: mark
            radius: 6
            color: VellStyle.alpha(glowSymbol.tint, 0.55)
        }
        VellSymbol {
            id: mark
            objectName: "glowSymbol"
            anchors.centerIn: parent
            width: 28
            height: 28
            name: glowSymbol.glyph
            mode: VellSymbol.Gradient
            color: glowSymbol.tint
        }
    }

    // the four outfits
    Repeater {
        model: 4

        ColumnLayout {
            id: outfit

            required property int index
            readonly property var visitor: rules.visitors[index]
            readonly property var tiles: rules.outfits[index] || []

            objectName: "outfitSection"
            Layout.fillWidth: true
            spacing: 10

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                Header {
                    title: outfit.visitor.title
                    key: outfit.visitor.key
                    without: "Off"
                }
                Text {
                    objectName: "outfitCaption"
                    visible: outfit.visitor.caption !== ""
                    Layout.fillWidth: true
                    Layout.leftMargin: 2
                    text: outfit.visitor.caption
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: VellStyle.font(12, Font.Normal, false)
                    color: VellStyle.secondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: !visible
                }
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 5
                columnSpacing: 10
                rowSpacing: 10

                Repeater {
                    model: 5

                    Tile {
                        id: costume

                        required property int index

                        tile: outfit.tiles[index] || ({})
                        key: outfit.visitor.key
                        number: index

                        VellIcon {
                            objectName: "outfitArt"
                            x: 8
                            y: 10
                            width: parent.width - 16
                            height: 66
                            resource: outfit.visitor.prefix + "-" + costume.index
                            fallback: outfit.visitor.fallback
                            opacity: costume.tile.dimmed ? 0.45 : 1
                        }
                    }
                }
            }
        }
    }

    // world and window ambiance
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 10

        VellSectionHeader {
            Layout.fillWidth: true
            title: "World & window ambiance"
        }
        VellPanel {
            Layout.fillWidth: true
            radius: 18

            ColumnLayout {
                width: parent.width
                spacing: 0

                Feature {
                    title: "Santa’s sleigh"
                    detail: "Glides across the sky and drops clickable presents."
                    key: "santaEnabled"

                    VellIcon {
                        anchors.fill: parent
                        resource: "toy-santa"
                        fallback: "gift.fill"
                    }
                }
                VellRule {
                    Layout.fillWidth: true
                    inset: 86
                }
                Feature {
                    title: "Alpine cable car"
                    detail: "A cozy mountain gondola crosses high above your windows."
                    key: "cableCarEnabled"

                    VellIcon {
                        anchors.fill: parent
                        resource: "lift-cabin"
                        fallback: "cablecar.fill"
                    }
                }
                VellRule {
                    Layout.fillWidth: true
                    inset: 86
                }
                Feature {
                    title: "Christmas tree"
                    detail: "A painted holiday tree twinkles quietly in a cozy corner of your desk."
                    key: "treeEnabled"

                    VellIcon {
                        anchors.fill: parent
                        resource: "toy-tree"
                        fallback: "tree.fill"
                    }
                }
                VellRule {
                    Layout.fillWidth: true
                    inset: 86
                }
                Feature {
                    objectName: "lightsRow"
                    title: "Window string lights"
                    detail: "Warm fairy lights draped under snowy window tops."
                    key: "windowLights"

                    VellLampPreview {
                        objectName: "lampPreview"
                        anchors.fill: parent
                        visible: hasLamps
                        lit: root.model.windowLights
                    }
                    GlowSymbol {
                        objectName: "lampBulb"
                        visible: !parent.children[0].hasLamps
                        glyph: "lightbulb.led.fill"
                        tint: root.amber
                        glowing: root.model.windowLights
                    }
                }
                VellRule {
                    Layout.fillWidth: true
                    inset: 86
                }
                Feature {
                    title: "Screen frost"
                    detail: "Freezes the glass halfway to sleepover and during cold snaps — wipe it clear with your pointer."
                    key: "frostEnabled"

                    GlowSymbol {
                        objectName: "frostSymbol"
                        glyph: "snowflake"
                        tint: root.ice
                        glowing: root.model.frostEnabled
                    }
                }
            }
        }
    }

    // wallpaper
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 10

        Header {
            title: "Wallpaper"
            key: "wallpaper"
            without: "Keep mine"
        }
        GridLayout {
            Layout.fillWidth: true
            columns: 3
            columnSpacing: 10
            rowSpacing: 10

            Repeater {
                model: 9

                Tile {
                    id: wallpaperTile

                    required property int index

                    objectName: "wallpaperTile"
                    tile: rules.wallpapers[index] || ({})
                    key: "wallpaper"
                    number: tile.number === undefined ? 0 : tile.number
                    artHeight: width / 1.7

                    VellLandscape {
                        anchors.fill: parent
                        index: wallpaperTile.number
                        clipRect: Qt.rect(0, 0, wallpaperTile.width, wallpaperTile.height)
                        clipRadius: 14
                    }
                }
            }
        }
        Footnote {
            text: "Pausing keeps Kestrove’s wallpaper and icons. Quit to restore your originals."
        }
    }

    // folder icons
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 10

        Header {
            title: "Folder icons"
            key: "folders"
            without: "Keep mine"
        }
        Footnote {
            objectName: "foldersUnsupported"
            visible: rules.foldersUnsupported
            text: "This desktop doesn’t show custom folder icons, so Kestrove leaves your folders as they are."
        }
        VellPanel {
            objectName: "privacyBanner"
            visible: rules.privacyBanner
            Layout.fillWidth: true
            radius: 14

            Item {
                width: parent.width
                implicitHeight: bannerRow.implicitHeight + 18

                RowLayout {
                    id: bannerRow
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 9
                    anchors.topMargin: 9
                    anchors.bottomMargin: 9
                    spacing: 10

                    VellSymbol {
                        Layout.preferredWidth: VellStyle.textSize(13)
                        Layout.preferredHeight: VellStyle.textSize(13)
                        name: "lock.fill"
                        color: VellStyle.secondary
                        Accessible.ignored: true
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Kestrove isn’t allowed to open your Desktop folder. Its permissions must let you read and open it."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: VellStyle.font(12.5, Font.Medium, false)
                        color: "white"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.ignored: !visible
                    }
                    Item {
                        Layout.minimumWidth: 8
                        Layout.preferredWidth: 8
                    }
                    VellPill {
                        objectName: "privacyButton"
                        title: "Open Folder Properties"
                        symbol: "arrow.up.right"
                        pillHeight: 28
                        onClicked: root.model.openDesktopPrivacy()
                    }
                }
            }
        }
        GridLayout {
            Layout.fillWidth: true
            columns: 3
            columnSpacing: 10
            rowSpacing: 10

            Repeater {
                model: 6

                Tile {
                    id: packTile

                    required property int index

                    objectName: "packTile"
                    tile: rules.packs[index] || ({})
                    key: "folders"
                    number: index
                    artHeight: 12 + 44
                    Accessible.name: tile.name || ""

                    RowLayout {
                        objectName: "packArt"
                        x: 20
                        y: 12
                        width: parent.width - 40
                        height: 44
                        spacing: 5

                        Repeater {
                            model: 4

                            Item {
                                id: preview

                                required property int index

                                Layout.fillWidth: true
                                Layout.fillHeight: true

                                VellIcon {
                                    anchors.fill: parent
                                    resource: packTile.tile.icons ? packTile.tile.icons[preview.index] : ""
                                    fallback: "folder.fill"
                                }
                            }
                        }
                    }
                }
            }
        }
        Footnote {
            text: "Folders with your own icons are never touched. The rest are restored when you quit."
        }
    }
}
