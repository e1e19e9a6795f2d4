import QtQuick
import QtQuick.Controls
import Zelto

// Four tiles of live channels, two columns on wide windows and one below 700 pixels. The
// arrows move between the tiles as they are drawn (so right to left mirrors), Enter on an empty
// tile picks its channel and on a filled one makes it heard, holding Enter or the menu key
// offers to change or remove the channel, and Back leaves.
FocusScope {
    id: root

    property MultiScreen screen
    property Navigator navigator
    readonly property bool ready: screen !== null
    readonly property int columns: ready ? screen.columnsFor(width) : 2
    readonly property real gap: 8

    focus: true

    function goBack() {
        if (root.ready)
            root.screen.close()
    }

    // The view also stands on its own, over the player, where no root view handles the keys.
    Keys.onPressed: (event) => {
        const focused = root.Window.activeFocusItem
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down || event.key === Qt.Key_Left
                || event.key === Qt.Key_Right) {
            event.accepted = KeyNav.move(focused, event.key)
        } else if (KeyNav.goesBack(event.key, focused)) {
            root.goBack()
            event.accepted = true
        }
    }

    Connections {
        target: root.screen
        function onTileFocusBack(index) {
            Qt.callLater(() => {
                const tile = tiles.itemAt(index)
                if (tile)
                    tile.forceActiveFocus(Qt.TabFocusReason)
            })
        }
    }

    Component.onCompleted: Qt.callLater(() => {
        const first = tiles.itemAt(0)
        if (first)
            first.forceActiveFocus(Qt.TabFocusReason)
    })

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Item {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: backButton.height + 8

        BackButton {
            id: backButton
            objectName: "multiBack"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.screen.close()
        }
        Label {
            objectName: "multiTitle"
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.tr("Multiscreen", AppState.lang)
            color: Theme.textOnSurface
            font.pixelSize: 20
            font.bold: true
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }

    BusyIndicator {
        objectName: "multiSpinner"
        anchors.centerIn: parent
        width: 56
        height: 56
        running: visible
        visible: !root.ready || root.screen.loading
    }

    Flickable {
        id: flick
        objectName: "multiGrid"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: help.top
        visible: root.ready && !root.screen.loading
        clip: true
        contentWidth: width
        contentHeight: grid.height + 2 * root.gap
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // Two columns fit the whole grid in the window; one column scrolls.
        readonly property real tileWidth: {
            const across = (width - (root.columns + 1) * root.gap) / root.columns
            if (root.columns === 1)
                return across
            const rows = Math.ceil(4 / root.columns)
            const down = (height - (rows + 1) * root.gap) / rows
            return Math.max(16, Math.min(across, down * 16 / 9))
        }

        Grid {
            id: grid
            objectName: "tileGrid"
            x: (flick.width - width) / 2
            y: root.gap
            columns: root.columns
            spacing: root.gap

            Repeater {
                id: tiles
                model: 4

                delegate: FocusScope {
                    id: tile
                    required property int index
                    readonly property var info: root.ready ? root.screen.tiles[index] : ({})
                    readonly property bool filled: info.filled === true
                    // Enter pressed on this tile, and whether holding it opened the menu.
                    property bool pressedHere: false
                    property bool heldOpened: false

                    objectName: "tile" + index
                    width: flick.tileWidth
                    height: flick.tileWidth * 9 / 16
                    activeFocusOnTab: true

                    Keys.onPressed: (event) => {
                        if (KeyNav.activates(event.key)) {
                            if (!event.isAutoRepeat) {
                                pressedHere = true
                            } else if (pressedHere && !heldOpened) {
                                heldOpened = true
                                root.screen.tileMenu(index)
                            }
                            event.accepted = true
                        } else if (event.key === Qt.Key_Menu || event.key === Qt.Key_Context1) {
                            root.screen.tileMenu(index)
                            event.accepted = true
                        }
                    }
                    Keys.onReleased: (event) => {
                        if (KeyNav.activates(event.key) && !event.isAutoRepeat) {
                            if (pressedHere && !heldOpened)
                                root.screen.tap(index)
                            pressedHere = false
                            heldOpened = false
                            event.accepted = true
                        }
                    }

                    Rectangle {
                        objectName: "tileFocusRing"
                        anchors.fill: parent
                        anchors.margins: -4
                        radius: 14
                        color: "transparent"
                        border.width: 3
                        border.color: "#8FB0FF"
                        visible: tile.activeFocus
                    }

                    Rectangle {
                        id: frame
                        objectName: "tileFrame"
                        anchors.fill: parent
                        radius: 10
                        color: "black"
                        border.width: 2
                        border.color: tile.info.audible ? "#2F6BFF" : "#33FFFFFF"
                        clip: true

                        VideoOutput {
                            objectName: "tileVideo"
                            // A picture is never mirrored, whichever way the page reads.
                            LayoutMirroring.enabled: false
                            LayoutMirroring.childrenInherit: true
                            anchors.fill: parent
                            anchors.margins: 2
                            visible: tile.filled
                            sharesWindow: true
                            player: tile.filled ? tile.info.player : null
                        }

                        Text {
                            objectName: "tilePlus"
                            anchors.centerIn: parent
                            visible: !tile.filled
                            text: "+"
                            color: "#B3FFFFFF"
                            font.pixelSize: Math.max(24, tile.height * 0.3)
                        }

                        Rectangle {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.margins: 2
                            height: 30
                            visible: tile.filled
                            color: "#99000000"

                            Text {
                                id: speaker
                                objectName: "tileSpeaker"
                                anchors.left: parent.left
                                anchors.leftMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: tile.info.audible ? "\uD83D\uDD0A" : "\uD83D\uDD07"
                                color: "white"
                                font.pixelSize: 15
                            }
                            Label {
                                objectName: "tileName"
                                anchors.left: speaker.right
                                anchors.leftMargin: 8
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: tile.info.name !== undefined ? tile.info.name : ""
                                color: "white"
                                font.pixelSize: 13
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            tile.forceActiveFocus(Qt.MouseFocusReason)
                            root.screen.tap(tile.index)
                        }
                        onPressAndHold: {
                            tile.forceActiveFocus(Qt.MouseFocusReason)
                            root.screen.tileMenu(tile.index)
                        }
                    }
                }
            }
        }
    }

    Label {
        id: help
        objectName: "multiHelp"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        text: I18n.tr("Tap an empty tile to choose a channel. Tap a tile for sound. Long-press to change or remove.", AppState.lang)
        color: Theme.mutedText
        font.pixelSize: 13
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
}
