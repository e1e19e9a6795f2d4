import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelto
import "SpatialNav.js" as Nav

// The home page of the active playlist: section cards, option tiles and the header.
Item {
    id: root

    property DashboardScreen screen
    property Navigator navigator

    readonly property bool wideWindow: width >= 700 && width > height
    readonly property bool shortWindow: height < 520
    readonly property string layoutClass: wideWindow ? (shortWindow ? "wideShort" : "wide") : "list"

    onScreenChanged: if (screen) screen.start()

    Keys.onPressed: (event) => {
        const focused = root.Window.activeFocusItem
        const direction = Nav.directionOf(event.key)
        if (direction !== "") {
            event.accepted = Nav.move(root, focused, direction)
            if (event.accepted)
                root.scrollToFocus()
        } else if (Nav.isActivate(event.key)) {
            if (focused && typeof focused.clicked === "function") {
                focused.clicked()
                event.accepted = true
            }
        }
    }

    function scrollToFocus() {
        const focused = root.Window.activeFocusItem
        if (!focused)
            return
        if (layoutClass === "list")
            Nav.ensureVisible(listFlick, focused)
        else if (layoutClass === "wideShort")
            Nav.ensureVisibleX(optionStrip, focused)
    }

    Component.onCompleted: Qt.callLater(() => firstFocus.forceActiveFocus(Qt.TabFocusReason))
    property Item firstFocus: updateBar.visible ? updateBar : refreshAllButton

    component HeaderButton: ToolButton {
        id: hb
        property string glyph
        property string tip
        implicitWidth: root.shortWindow ? 40 : 46
        implicitHeight: implicitWidth
        opacity: enabled ? 1 : 0.35
        ToolTip.visible: (hovered || activeFocus) && tip !== ""
        ToolTip.text: tip
        contentItem: Text {
            text: hb.glyph
            color: Theme.textOnSurface
            font.pixelSize: 22
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 10
            color: hb.down ? Theme.outline : hb.hovered ? Theme.surface : "transparent"
            border.width: hb.activeFocus ? 2 : 0
            border.color: "#8FB0FF"
        }
    }

    // One section card: count badge, icon, title, status line and its refresh button.
    component BigCard: Button {
        id: card
        property var info
        property string form: "column" // "column", "row" or "compact"
        readonly property color accent: info.accent
        objectName: "card_" + info.title
        padding: 12
        onClicked: root.screen.open(info.section)
        background: Rectangle {
            radius: 16
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 46 / 255) }
                GradientStop { position: 1; color: Theme.surface }
            }
            border.width: card.activeFocus ? 3 : 1
            border.color: card.activeFocus ? "#8FB0FF" : Theme.outline
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: "#332F6BFF"
                visible: card.activeFocus || card.hovered
            }
        }
        contentItem: Item {
            implicitHeight: 84
            readonly property string glyph: card.info.icon === "live" ? "\uD83D\uDCFA"
                                           : card.info.icon === "movie" ? "\uD83C\uDFAC" : "\uD83C\uDF9E"
            // Count badge, spinner while loading.
            Rectangle {
                id: badge
                objectName: "badge"
                anchors.right: parent.right
                anchors.top: card.form === "row" ? undefined : parent.top
                anchors.verticalCenter: card.form === "row" ? parent.verticalCenter : undefined
                anchors.rightMargin: card.form === "row" ? refreshBtn.width + 8 : 0
                width: Math.max(44, countLabel.implicitWidth + 16)
                height: 28
                radius: 14
                color: card.accent
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    running: visible
                    visible: card.info.loading
                }
                Label {
                    id: countLabel
                    objectName: "countLabel"
                    anchors.centerIn: parent
                    visible: !card.info.loading
                    text: card.info.count
                    color: "black"
                    font.bold: true
                }
            }
            Label {
                id: icon
                text: parent.glyph
                color: card.accent
                font.pixelSize: card.form === "column" ? 56 : 30
                anchors.left: card.form === "row" ? parent.left : undefined
                anchors.horizontalCenter: card.form === "row" ? undefined : parent.horizontalCenter
                anchors.verticalCenter: card.form === "row" ? parent.verticalCenter : undefined
                y: card.form === "column" ? parent.height * 0.22 : 0
            }
            Column {
                anchors.left: card.form === "row" ? icon.right : parent.left
                anchors.leftMargin: card.form === "row" ? 14 : 0
                anchors.right: card.form === "row" ? badge.left : parent.right
                anchors.verticalCenter: card.form === "row" ? parent.verticalCenter : undefined
                anchors.top: card.form === "row" ? undefined : icon.bottom
                anchors.topMargin: 8
                spacing: 4
                Label {
                    objectName: "cardTitle_" + card.info.title
                    width: parent.width
                    text: I18n.tr(card.info.title, AppState.lang)
                    color: Theme.textOnSurface
                    font.bold: true
                    font.pixelSize: card.form === "column" ? 26 : 18
                    // Longer translations shrink to fit the narrow card before they are cut.
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 14
                    horizontalAlignment: card.form === "row" ? Text.AlignLeft : Text.AlignHCenter
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "statusLine"
                    width: parent.width
                    text: card.info.status
                    color: card.info.failed ? Theme.error : Theme.mutedText
                    font.pixelSize: 13
                    horizontalAlignment: card.form === "row" ? Text.AlignLeft : Text.AlignHCenter
                    // A failed refresh says why and since when its lists are, which takes lines.
                    wrapMode: Text.Wrap
                    maximumLineCount: card.form === "column" ? 6 : card.form === "row" ? 2 : 1
                    elide: Text.ElideRight
                }
            }
            HeaderButton {
                id: refreshBtn
                objectName: "cardRefresh"
                glyph: "\u27F3"
                tip: I18n.tr("Refresh", AppState.lang)
                enabled: !card.info.loading
                implicitWidth: card.form === "compact" ? 34 : 42
                anchors.right: parent.right
                anchors.bottom: card.form === "row" ? undefined : parent.bottom
                anchors.verticalCenter: card.form === "row" ? parent.verticalCenter : undefined
                onClicked: root.screen.refresh(card.info.section)
            }
        }
    }

    component OptionTile: Button {
        id: tile
        property var info
        property int position
        property bool compact: false
        objectName: "option_" + info.label
        opacity: info.enabled ? 1 : 0.35
        padding: compact ? 8 : 12
        onClicked: root.screen.activateOption(position)
        readonly property string glyph: ({ epg: "\u25A4", guide: "\u25A6", catchup: "\u21BA", multi: "\u229E",
                                           favorite: "\u2665", "continue": "\u25B6", search: "\u2315" })[info.icon]
        background: Rectangle {
            radius: 12
            color: tile.activeFocus || tile.hovered ? "#402F6BFF" : Theme.surface
            border.width: tile.activeFocus ? 2 : 1
            border.color: tile.activeFocus ? "#8FB0FF" : Theme.outline
        }
        contentItem: Row {
            spacing: 10
            Label {
                text: tile.glyph
                color: Theme.secondary
                font.pixelSize: tile.compact ? 16 : 22
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: I18n.tr(tile.info.label, AppState.lang)
                color: Theme.textOnSurface
                font.bold: true
                font.pixelSize: tile.compact ? 13 : 15
                elide: Text.ElideRight
                maximumLineCount: 1
                width: tile.compact ? implicitWidth : Math.min(implicitWidth, tile.availableWidth - 40)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        UpdateNotice {
            id: updateBar
            objectName: "updateNotice"
            Layout.fillWidth: true
            navigator: root.navigator
            version: root.screen ? root.screen.updateVersion : ""
            url: root.screen ? root.screen.updateUrl : ""
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: root.shortWindow ? 8 : 16
            spacing: 12
            Image {
                source: "qrc:/Zelto/assets/logo.png"
                Layout.preferredWidth: root.shortWindow ? 28 : 38
                Layout.preferredHeight: root.shortWindow ? 28 : 38
                fillMode: Image.PreserveAspectFit
            }
            Tx {
                source: "ZELTO Player"
                font.pixelSize: root.shortWindow ? 20 : 26
                font.bold: true
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
            }
            HeaderButton {
                id: refreshAllButton
                objectName: "refreshAll"
                glyph: "\u27F3"
                tip: I18n.tr("Refresh all", AppState.lang)
                onClicked: root.screen.refreshAll()
            }
            HeaderButton {
                id: playlistsButton
                objectName: "playlistsButton"
                glyph: "\u2630"
                tip: I18n.tr("Playlists", AppState.lang)
                onClicked: playlistsMenu.popup(playlistsButton, 0, playlistsButton.height)
            }
            HeaderButton {
                objectName: "settingsButton"
                glyph: "\u2699"
                tip: I18n.tr("Settings", AppState.lang)
                onClicked: root.screen.openSettings()
            }
        }

        Menu {
            id: playlistsMenu
            objectName: "playlistsMenu"
            Repeater {
                model: root.screen ? root.screen.profiles : []
                TvMenuItem {
                    required property var modelData
                    text: (modelData.active ? "\u2713  " : "\uD83D\uDC64  ") + modelData.name
                    onTriggered: root.screen.selectProfile(modelData.id)
                }
            }
            MenuSeparator {}
            TvMenuItem {
                objectName: "addPlaylistItem"
                text: I18n.tr("Add playlist", AppState.lang)
                onTriggered: root.screen.requestAddPlaylist()
            }
        }

        // Wide windows: the cards side by side, options at the right or in a strip below.
        RowLayout {
            visible: root.layoutClass !== "list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 3
                spacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 12
                    Repeater {
                        model: root.layoutClass !== "list" && root.screen ? 3 : 0
                        BigCard {
                            required property int index
                            info: root.screen.cards[index]
                            form: root.shortWindow ? "compact" : "column"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.preferredWidth: 1
                        }
                    }
                }
                ListView {
                    id: optionStrip
                    visible: root.layoutClass === "wideShort"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 40
                    orientation: ListView.Horizontal
                    spacing: 8
                    clip: true
                    model: root.layoutClass === "wideShort" && root.screen ? 7 : 0
                    delegate: OptionTile {
                        required property int index
                        info: root.screen.options[index]
                        position: index
                        compact: true
                        height: 40
                        onActiveFocusChanged: if (activeFocus) optionStrip.positionViewAtIndex(index, ListView.Contain)
                    }
                }
            }
            ColumnLayout {
                visible: root.layoutClass === "wide"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 4
                spacing: 8
                Repeater {
                    model: root.layoutClass === "wide" && root.screen ? 7 : 0
                    OptionTile {
                        required property int index
                        info: root.screen.options[index]
                        position: index
                        Layout.fillWidth: true
                        Layout.maximumHeight: width / 4.2
                        Layout.fillHeight: true
                    }
                }
            }
        }

        // Other windows: one scrolling list.
        Flickable {
            id: listFlick
            visible: root.layoutClass === "list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: listColumn.implicitHeight + 16
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: listColumn
                x: 16
                width: listFlick.width - 32
                spacing: 12
                Repeater {
                    model: root.layoutClass === "list" && root.screen ? 3 : 0
                    BigCard {
                        required property int index
                        info: root.screen.cards[index]
                        form: root.shortWindow ? "compact" : "row"
                        width: listColumn.width
                        height: 108
                    }
                }
                Grid {
                    columns: 2
                    spacing: 10
                    width: listColumn.width
                    Repeater {
                        model: root.layoutClass === "list" && root.screen ? 7 : 0
                        OptionTile {
                            required property int index
                            info: root.screen.options[index]
                            position: index
                            width: (listColumn.width - 10) / 2
                            height: width / 2.6
                        }
                    }
                }
            }
        }
    }
}
