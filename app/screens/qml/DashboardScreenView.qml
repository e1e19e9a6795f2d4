import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelto

// The home page of the active playlist: section cards, option tiles and the header.
Item {
    id: root

    property DashboardScreen screen
    property Navigator navigator

    readonly property bool wideWindow: width >= 700 && width > height
    readonly property bool shortWindow: height < 520
    readonly property string layoutClass: wideWindow ? (shortWindow ? "wideShort" : "wide") : "list"

    onScreenChanged: if (screen) screen.start()

    // The first card: the first OK opens live TV instead of reloading every list.
    property Item firstFocus: null

    // A window resized across layouts rebuilds the cards; the focus stays on the same card.
    function refocusCard(index) {
        Qt.callLater(() => {
            const card = (root.layoutClass === "list" ? listCards : wideCards).itemAt(index)
            if (card)
                card.forceActiveFocus(Qt.TabFocusReason)
        })
    }
    Component.onCompleted: Qt.callLater(() => KeyNav.focusFirst(root))

    component HeaderButton: ToolButton {
        id: hb
        property string glyph
        property string tip
        // Set while what the button opened is showing, which its tip would otherwise cover.
        property bool quiet: false
        implicitWidth: Theme.px(root.shortWindow ? 40 : 46)
        implicitHeight: implicitWidth
        opacity: enabled ? 1 : 0.35
        ToolTip.visible: (hovered || activeFocus) && tip !== "" && !quiet
        ToolTip.text: tip
        contentItem: Text {
            text: hb.glyph
            color: Theme.textOnSurface
            font.pixelSize: Math.max(16, Math.round(hb.implicitWidth * 0.5))
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 10
            color: hb.down ? Theme.outline : hb.activeFocus ? Theme.focusFill
                 : hb.hovered ? Theme.hoverFill : "transparent"
            border.width: hb.activeFocus ? 2 : 0
            border.color: Theme.focusRing
        }
    }

    // One section card: count badge, icon, title, status line and its refresh button.
    component BigCard: Button {
        id: card
        property var info
        property string form: "column" // "column", "row" or "compact"
        readonly property color accent: info.accent
        objectName: "card_" + info.title
        padding: Theme.px(form === "compact" ? 10 : 12)
        onClicked: root.screen.open(info.section)
        background: Rectangle {
            radius: 16
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 46 / 255) }
                GradientStop { position: 1; color: Theme.surface }
            }
            border.width: card.activeFocus ? 3 : 1
            border.color: card.activeFocus ? Theme.focusRing : card.hovered ? Theme.mutedText : Theme.outline
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: card.activeFocus ? "#332F6BFF" : "#0FFFFFFF"
                visible: card.activeFocus || card.hovered
            }
        }
        contentItem: Item {
            id: cardBody
            implicitHeight: 84
            readonly property string glyph: card.info.icon === "live" ? "\uD83D\uDCFA"
                                           : card.info.icon === "movie" ? "\uD83C\uDFAC" : "\uD83C\uDF9E"
            readonly property bool rowForm: card.form === "row"
            readonly property bool compactForm: card.form === "compact"
            // The compact card centres its texts between the badge and the refresh button on
            // either side, so a long title never runs under them.
            readonly property real sideRoom: compactForm ? Math.max(badge.width, refreshBtn.width) + 6 : 0
            // Parts move with y rather than by swapping vertical anchors: while a window class
            // changes, a top and a centre anchor held at once would stretch a part for good.
            // Count badge, spinner while loading.
            Rectangle {
                id: badge
                objectName: "badge"
                anchors.right: parent.right
                y: cardBody.rowForm ? (parent.height - height) / 2 : 0
                anchors.rightMargin: cardBody.rowForm ? refreshBtn.width + 8 : 0
                width: Math.max(height * 1.6, countLabel.implicitWidth + Theme.px(16))
                height: Theme.px(cardBody.compactForm ? 24 : 28)
                radius: height / 2
                color: card.accent
                BusyIndicator {
                    anchors.centerIn: parent
                    width: parent.height - 4
                    height: width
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
                    font.pixelSize: Math.round(badge.height * 0.55)
                }
            }
            Label {
                id: icon
                text: parent.glyph
                color: card.accent
                font.pixelSize: Theme.px(card.form === "column" ? 56 : cardBody.compactForm ? 22 : 30)
                anchors.left: parent.left
                anchors.leftMargin: cardBody.rowForm ? 0 : (parent.width - width) / 2
                y: card.form === "column" ? parent.height * 0.18
                   : cardBody.rowForm ? (parent.height - height) / 2
                   : Math.max(0, (parent.height - height - 2 - texts.implicitHeight) / 2)
            }
            Column {
                id: texts
                anchors.left: cardBody.rowForm ? icon.right : parent.left
                anchors.leftMargin: cardBody.rowForm ? 14 : cardBody.sideRoom
                anchors.right: cardBody.rowForm ? badge.left : parent.right
                anchors.rightMargin: cardBody.rowForm ? 8 : cardBody.sideRoom
                y: cardBody.rowForm ? (parent.height - implicitHeight) / 2
                   : icon.y + icon.height + (cardBody.compactForm ? 2 : 8)
                // The column form keeps its texts above the refresh button.
                height: card.form === "column" ? Math.max(0, refreshBtn.y - 4 - y) : implicitHeight
                spacing: cardBody.compactForm ? 0 : 4
                Label {
                    id: cardTitle
                    objectName: "cardTitle_" + card.info.title
                    width: parent.width
                    text: I18n.tr(card.info.title, AppState.lang)
                    color: Theme.textOnSurface
                    font.bold: true
                    font.pixelSize: Theme.px(card.form === "column" ? 26 : cardBody.compactForm ? 16 : 18)
                    // Longer translations shrink to fit the narrow card before they are cut.
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 12
                    horizontalAlignment: cardBody.rowForm ? Text.AlignLeft : Text.AlignHCenter
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "statusLine"
                    width: parent.width
                    // In the column form the status takes the lines left above the button and
                    // elides the last one that fits.
                    height: card.form === "column"
                            ? Math.max(0, Math.min(implicitHeight, texts.height - cardTitle.height - texts.spacing))
                            : implicitHeight
                    text: card.info.status
                    color: card.info.failed ? Theme.error : Theme.mutedText
                    font.pixelSize: Theme.px(cardBody.compactForm ? 12 : 13)
                    horizontalAlignment: cardBody.rowForm ? Text.AlignLeft : Text.AlignHCenter
                    // A failed refresh says why and since when its lists are, which takes lines.
                    wrapMode: Text.Wrap
                    maximumLineCount: card.form === "column" ? 6 : cardBody.rowForm ? 2 : 1
                    elide: Text.ElideRight
                }
            }
            HeaderButton {
                id: refreshBtn
                objectName: "cardRefresh"
                glyph: "\u27F3"
                tip: "Refresh"
                enabled: !card.info.loading
                implicitWidth: Theme.px(cardBody.compactForm ? 32 : 42)
                anchors.right: parent.right
                y: cardBody.rowForm ? (parent.height - height) / 2 : parent.height - height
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
        padding: Theme.px(compact ? 8 : 12)
        onClicked: root.screen.activateOption(position)
        readonly property string glyph: ({ epg: "\u25A4", guide: "\u25A6", catchup: "\u21BA", multi: "\u229E",
                                           favorite: "\u2665", "continue": "\u25B6", search: "\u2315" })[info.icon]
        background: Rectangle {
            radius: 12
            color: tile.activeFocus ? Theme.focusFill : tile.hovered ? Theme.hoverFill : Theme.surface
            border.width: tile.activeFocus ? 2 : 1
            border.color: tile.activeFocus ? Theme.focusRing : Theme.outline
        }
        contentItem: Row {
            spacing: Theme.px(10)
            Label {
                id: optionGlyph
                text: tile.glyph
                color: Theme.secondary
                font.pixelSize: Theme.px(tile.compact ? 16 : 22)
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                objectName: "optionLabel"
                text: I18n.tr(tile.info.label, AppState.lang)
                color: Theme.textOnSurface
                font.bold: true
                font.pixelSize: Theme.px(tile.compact ? 13 : 15)
                elide: Text.ElideRight
                maximumLineCount: 1
                width: tile.compact ? implicitWidth
                                    : Math.min(implicitWidth, tile.availableWidth - optionGlyph.width - parent.spacing)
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
            Layout.margins: Theme.px(root.shortWindow ? 8 : 16)
            spacing: Theme.px(12)
            Image {
                source: "qrc:/Zelto/assets/logo.png"
                Layout.preferredWidth: Theme.px(root.shortWindow ? 28 : 38)
                Layout.preferredHeight: Theme.px(root.shortWindow ? 28 : 38)
                fillMode: Image.PreserveAspectFit
            }
            Tx {
                source: "ZELTO Player"
                font.pixelSize: Theme.px(root.shortWindow ? 20 : 26)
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
                quiet: playlistsMenu.visible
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
            // A Repeater's rows made after the menu's own items would land below "Add
            // playlist"; each playlist is put in its place instead.
            Instantiator {
                model: root.screen ? root.screen.profiles : []
                delegate: TvMenuItem {
                    required property var modelData
                    objectName: "playlistItem"
                    text: (modelData.active ? "\u2713  " : "\uD83D\uDC64  ") + modelData.name
                    onTriggered: root.screen.selectProfile(modelData.id)
                }
                onObjectAdded: (index, object) => playlistsMenu.insertItem(index, object)
                // Taken out, not removed: the instantiator destroys its own objects.
                onObjectRemoved: (index, object) => {
                    for (let i = 0; i < playlistsMenu.count; ++i) {
                        if (playlistsMenu.itemAt(i) === object) {
                            playlistsMenu.takeItem(i)
                            return
                        }
                    }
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
            Layout.leftMargin: Theme.px(16)
            Layout.rightMargin: Theme.px(16)
            Layout.bottomMargin: Theme.px(16)
            spacing: Theme.px(12)

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 3
                spacing: Theme.px(12)
                RowLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: Theme.px(12)
                    Repeater {
                        id: wideCards
                        model: root.layoutClass !== "list" && root.screen ? 3 : 0
                        BigCard {
                            required property int index
                            Component.onDestruction: if (activeFocus) root.refocusCard(index)
                            info: root.screen.cards[index]
                            form: root.shortWindow ? "compact" : "column"
                            Component.onCompleted: if (index === 0) root.firstFocus = this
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
                    Layout.preferredHeight: Theme.px(40)
                    orientation: ListView.Horizontal
                    spacing: Theme.px(8)
                    clip: true
                    model: root.layoutClass === "wideShort" && root.screen ? 7 : 0
                    delegate: OptionTile {
                        required property int index
                        info: root.screen.options[index]
                        position: index
                        compact: true
                        height: optionStrip.height
                        onActiveFocusChanged: if (activeFocus) optionStrip.positionViewAtIndex(index, ListView.Contain)
                    }
                }
            }
            ColumnLayout {
                visible: root.layoutClass === "wide"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 4
                spacing: Theme.px(8)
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
                    id: listCards
                    model: root.layoutClass === "list" && root.screen ? 3 : 0
                    BigCard {
                        required property int index
                        Component.onDestruction: if (activeFocus) root.refocusCard(index)
                        info: root.screen.cards[index]
                        form: root.shortWindow ? "compact" : "row"
                        Component.onCompleted: if (index === 0) root.firstFocus = this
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
