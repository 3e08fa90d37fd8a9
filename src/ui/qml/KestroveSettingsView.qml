import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrove.Vell

// The settings window: the sidebar with the brand, the sections and quit; the header with the section's
// title, controls and status line over the faded hero; the current errors; the section's panel, scrolling.
// The rules are KestroveSettingsViewModel's.
VellAppearance {
    id: root

    required property SettingsBridge model
    // Called on a press on the sidebar's or the header's background that no control takes.
    signal backgroundPressed()

    implicitWidth: 816
    implicitHeight: 680

    KestroveSettingsViewModel {
        id: view
        bridge: root.model
    }

    VellNight {
        anchors.fill: parent
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // sidebar
        Rectangle {
            objectName: "sidebar"
            Layout.preferredWidth: 185
            Layout.minimumWidth: 185
            Layout.maximumWidth: 185
            Layout.fillHeight: true
            color: VellStyle.grey(0.035, 1)

            MouseArea {
                anchors.fill: parent
                onPressed: root.backgroundPressed()
            }
            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: 13
                anchors.rightMargin: 13
                anchors.bottomMargin: 13
                spacing: 4

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 5
                    Layout.topMargin: 46
                    Layout.bottomMargin: 22
                    spacing: 7

                    VellBrandMark {
                        size: 34
                        Accessible.ignored: true
                    }
                    VellTitle {
                        objectName: "brandTitle"
                        Layout.fillWidth: true
                        Layout.maximumWidth: implicitWidth
                        text: "Kestrove"
                        size: 21
                    }
                }
                Repeater {
                    model: view.tabs

                    VellButton {
                        id: item

                        required property var modelData
                        required property int index
                        readonly property bool current: view.tabIndex === index

                        objectName: "section" + modelData.title
                        Layout.fillWidth: true
                        implicitHeight: 38
                        kind: VellButton.Quiet
                        selected: current
                        radius: 12
                        text: modelData.title
                        Accessible.selected: current
                        onClicked: view.select(modelData.title)

                        contentItem: RowLayout {
                            spacing: 10

                            Item {
                                Layout.leftMargin: 11
                                Layout.preferredWidth: 22
                                Layout.preferredHeight: 22

                                VellSymbol {
                                    anchors.centerIn: parent
                                    width: VellStyle.textSize(14)
                                    height: width
                                    name: item.modelData.symbol
                                    color: item.current ? VellStyle.highlight : VellStyle.white(0.75)
                                }
                            }
                            VellText {
                                Layout.fillWidth: true
                                Layout.rightMargin: 11
                                text: item.modelData.title
                                size: 14
                                weight: item.current ? Font.DemiBold : Font.Medium
                                Accessible.ignored: true
                            }
                        }
                    }
                }
                Item {
                    Layout.fillHeight: true
                    Layout.minimumHeight: 16
                }
                VellButton {
                    objectName: "quitButton"
                    Layout.fillWidth: true
                    implicitHeight: 34
                    kind: VellButton.Quiet
                    radius: 64
                    text: "Quit Kestrove"
                    onClicked: view.quit()

                    contentItem: Item {
                        VellLabel {
                            anchors.centerIn: parent
                            title: "Quit Kestrove"
                            symbol: "power"
                            color: VellStyle.secondary
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: VellStyle.edge
        }

        // the main column
        ColumnLayout {
            objectName: "mainColumn"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // header
            Item {
                objectName: "header"
                Layout.fillWidth: true
                Layout.preferredHeight: 100

                VellHero {
                    anchors.fill: parent
                    compact: true
                    wallpaper: view.heroWallpaper
                    opacity: 0.55
                }
                MouseArea {
                    anchors.fill: parent
                    onPressed: root.backgroundPressed()
                }
                Item {
                    id: headerRow
                    objectName: "headerRow"
                    width: Math.min(740, parent.width - 56)
                    height: row.implicitHeight
                    anchors.centerIn: parent

                    VellShadow {
                        // the row fills this item, so the title's place in the row is its place here
                        x: title.x - reach
                        y: title.y - reach
                        width: title.width + 2 * reach
                        height: title.height + 2 * reach
                        source: title
                        radius: 8
                        color: VellStyle.black(0.6)
                        revision: title.text
                    }
                    RowLayout {
                        id: row
                        anchors.fill: parent
                        spacing: 12

                        VellText {
                            id: title
                            objectName: "headerTitle"
                            Layout.fillWidth: true
                            Layout.maximumWidth: implicitWidth
                            text: view.tab
                            size: 28
                            weight: Font.Bold
                            Accessible.role: Accessible.Heading
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        RowLayout {
                            visible: view.headerControls === "scenes"
                            spacing: 8

                            VellPill {
                                objectName: "clearSnow"
                                title: "Clear snow"
                                symbol: "eraser"
                                pillHeight: 32
                                help: "Sweep away the snow and any visitors"
                                onClicked: view.clearSnow()
                            }
                            VellRunButton {
                                model: root.model
                            }
                        }
                        VellResetButton {
                            visible: view.headerControls === "desktop"
                            model: root.model
                            pillHeight: 32
                        }
                    }
                    VellHelp {
                        id: status
                        objectName: "statusLine"
                        visible: view.statusText !== ""
                        anchors.left: parent.left
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: -18
                        width: parent.width
                        height: statusText.implicitHeight
                        help: view.statusText

                        VellShadow {
                            anchors.fill: statusText
                            anchors.margins: -reach
                            source: statusText
                            radius: 4
                            color: VellStyle.black(0.6)
                            revision: statusText.text + statusText.width
                        }
                        VellText {
                            id: statusText
                            objectName: "statusText"
                            width: Math.min(implicitWidth, parent.width)
                            text: view.statusText
                            size: 12
                            weight: view.statusIsNote ? Font.DemiBold : Font.Normal
                            color: view.statusIsNote ? VellStyle.highlight : VellStyle.white(0.84)
                        }
                    }
                }
            }

            // the current errors, each dismissed on its own
            Repeater {
                model: view.banners

                Item {
                    id: banner

                    required property string modelData

                    objectName: "banner"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 10
                    implicitHeight: bannerRow.implicitHeight + 16

                    Item {
                        width: Math.min(740, parent.width - 56)
                        height: parent.height
                        anchors.horizontalCenter: parent.horizontalCenter

                        VellButtonShape {
                            anchors.fill: parent
                            radius: 14
                            color: VellStyle.alpha(VellStyle.orange, 0.14)
                        }
                        RowLayout {
                            id: bannerRow
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 8
                            anchors.topMargin: 8
                            anchors.bottomMargin: 8
                            spacing: 10

                            VellSymbol {
                                Layout.preferredWidth: VellStyle.textSize(14)
                                Layout.preferredHeight: VellStyle.textSize(14)
                                name: "exclamationmark.triangle.fill"
                                color: VellStyle.orange
                                Accessible.ignored: true
                            }
                            TextEdit {
                                objectName: "bannerText"
                                Layout.fillWidth: true
                                text: banner.modelData
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                selectByKeyboard: true
                                wrapMode: TextEdit.Wrap
                                color: "white"
                                selectionColor: VellStyle.alpha(VellStyle.accent, 0.6)
                                font: VellStyle.font(12.5, Font.Medium, false)
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            VellButton {
                                objectName: "dismiss"
                                Layout.preferredWidth: 26
                                Layout.preferredHeight: 26
                                kind: VellButton.Quiet
                                radius: 64
                                help: "Dismiss"
                                text: "Dismiss error"
                                onClicked: view.dismiss(banner.modelData)

                                contentItem: Item {
                                    VellSymbol {
                                        anchors.centerIn: parent
                                        width: VellStyle.textSize(11)
                                        height: width
                                        name: "xmark"
                                        color: "white"
                                    }
                                }
                            }
                        }
                        VellButtonShape {
                            anchors.fill: parent
                            radius: 14
                            strokeColor: VellStyle.alpha(VellStyle.orange, 0.36)
                            strokeWidth: 1
                        }
                    }
                }
            }

            // content: a scroll view per section, made when the section shows
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Repeater {
                    model: [scenes, desktop, general, updates]

                    Loader {
                        required property var modelData
                        required property int index
                        readonly property Component panel: modelData

                        objectName: "sectionLoader"
                        anchors.fill: parent
                        active: view.tabIndex === index
                        visible: active
                        sourceComponent: scrolling
                    }
                }
            }
        }
    }

    Component {
        id: scrolling

        Flickable {
            id: flick
            objectName: "content"
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: width
            contentHeight: holder.height + 32
            ScrollBar.vertical: ScrollBar {
                policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            // Focus that lands on a control out of sight scrolls it into view, with room for its ring.
            readonly property Item focused: Window.activeFocusItem
            onFocusedChanged: reveal(focused)
            function reveal(item) {
                let inside = item;
                while (inside && inside !== contentItem)
                    inside = inside.parent;
                if (!inside)
                    return;
                const r = item.mapToItem(contentItem, 0, 0, item.width, item.height);
                const room = 12;
                if (r.y - room < contentY || r.height + 2 * room > height)
                    contentY = Math.max(0, r.y - room);
                else if (r.y + r.height + room > contentY + height)
                    contentY = Math.min(Math.max(0, contentHeight - height), r.y + r.height + room - height);
            }

            Loader {
                id: holder
                objectName: "panelHolder"
                x: Math.round((flick.width - width) / 2)
                y: 4
                width: Math.min(740, flick.width - 56)
                height: item ? item.implicitHeight : 0
                sourceComponent: flick.parent ? flick.parent.panel : null
            }
        }
    }
    Component {
        id: scenes
        VellScenesPanel {
            model: root.model
        }
    }
    Component {
        id: desktop
        VellDesktopPanel {
            model: root.model
        }
    }
    Component {
        id: general
        VellGeneralPanel {
            model: root.model
        }
    }
    Component {
        id: updates
        VellUpdates {
            model: root.model
        }
    }
}
