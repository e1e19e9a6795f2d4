import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelto

// The player page: the picture with its subtitles, the spinner, the error view, the overlay of
// controls and the side panel. The page itself is the focus node that receives every key.
FocusScope {
    id: root

    property PlayerScreen screen
    property Navigator navigator
    readonly property bool ready: screen !== null
    readonly property bool small: width < 760 || height < 420
    readonly property int gap: small ? 8 : 16
    readonly property int iconSize: small ? 20 : 26
    property Item focusBeforeSheet: null

    focus: true
    Component.onCompleted: root.forceActiveFocus()

    Keys.onPressed: (event) => root.keyPressed(event)

    function keyPressed(event) {
        if (!root.ready)
            return
        if (root.screen.handleKey(event.key, event.isAutoRepeat)) {
            event.accepted = true
            return
        }
        const arrow = event.key === Qt.Key_Left || event.key === Qt.Key_Right
                || event.key === Qt.Key_Up || event.key === Qt.Key_Down
        if (!arrow || event.isAutoRepeat || !(root.screen.panelOpen || root.screen.controlsMode))
            return
        event.accepted = true
        const focused = root.Window.activeFocusItem
        if (KeyNav.move(focused, event.key))
            return
        // The top bar is a row of its own, so that moving sideways along the bottom never
        // reaches Close; up and down cross between it and the rest.
        if (root.screen.panelOpen)
            return
        if (event.key === Qt.Key_Up && !root.inside(focused, topBar))
            KeyNav.focusFirst(topBar)
        else if (event.key === Qt.Key_Down && root.inside(focused, topBar))
            root.focusPlayPause()
    }

    function inside(item, scope) {
        for (let p = item; p; p = p.parent) {
            if (p === scope)
                return true
        }
        return false
    }

    function focusPlayPause() {
        if (root.screen.hasError)
            retryButton.forceActiveFocus()
        else if (playPause.visible)
            playPause.forceActiveFocus()
        else if (!KeyNav.focusFirst(overlay))
            KeyNav.focusFirst(topBar)
    }

    Connections {
        target: root.screen
        function onFocusPlayPause() { Qt.callLater(root.focusPlayPause) }
        function onFocusScreen() { root.forceActiveFocus() }
        function onSheetOpened() { root.focusBeforeSheet = root.Window.activeFocusItem }
        function onSheetClosed() {
            const back = root.focusBeforeSheet
            root.focusBeforeSheet = null
            if (back && back.visible && back.enabled)
                back.forceActiveFocus()
            else
                root.forceActiveFocus()
        }
        function onChanged() {
            if (root.screen.panelOpen && !panel.wasOpen) {
                panel.wasOpen = true
                Qt.callLater(panel.takeFocus)
            } else if (!root.screen.panelOpen) {
                panel.wasOpen = false
            }
        }
    }

    // ---- picture ---------------------------------------------------------------------------

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    VideoOutput {
        id: video
        objectName: "video"
        anchors.fill: parent
        player: root.ready ? root.screen.player : null
    }

    MouseArea {
        anchors.fill: parent
        onClicked: root.screen.tapPicture()
    }

    // Drawn by the view rather than libmpv: a shaded band and an outline keep the text legible
    // on any picture, and the text's own direction lays out Arabic right to left.
    Rectangle {
        id: subtitleBand
        objectName: "subtitleBand"
        visible: root.ready && root.screen.subText !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24 + (root.ready && root.screen.overlayShown ? bottomArea.height : 0)
        width: Math.min(parent.width - 32, subtitleText.implicitWidth + 24)
        height: subtitleText.height + 8
        radius: 6
        color: "#AA000000"

        Text {
            id: subtitleText
            objectName: "subtitleText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 56)
            text: root.ready ? root.screen.subText : ""
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 32
            font.weight: Font.Normal
            lineHeight: 1.4
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            style: Text.Outline
            styleColor: "black"
        }
    }

    BusyIndicator {
        id: spinner
        objectName: "spinner"
        anchors.centerIn: parent
        // Above the centre buttons while they show, so both stay in sight.
        anchors.verticalCenterOffset: root.ready && root.screen.overlayShown && centreRow.visible
                                      ? -(centreRow.height / 2 + 48) : 0
        width: 64
        height: 64
        running: visible
        visible: root.ready && root.screen.buffering && !root.screen.hasError
    }

    Label {
        objectName: "connectingLabel"
        visible: root.ready && root.screen.connecting
        anchors.bottom: spinner.top
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, parent.width - 48)
        text: I18n.tr("Connecting to %1\u2026", AppState.lang).arg(root.ready ? root.screen.title : "")
        textFormat: Text.PlainText
        color: Theme.textOnSurface
        font.pixelSize: root.small ? 15 : 18
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        z: 3
    }

    // ---- error view --------------------------------------------------------------------------

    Column {
        id: errorView
        objectName: "errorView"
        readonly property bool focusLayer: true
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        spacing: 12
        visible: root.ready && root.screen.hasError
        z: 4

        PlayerIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48
            height: 48
            name: "error"
            color: Theme.error
        }
        Label {
            objectName: "errorHeadline"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: I18n.tr("This stream cannot be played", AppState.lang)
            color: Theme.textOnSurface
            font.bold: true
            font.pixelSize: 20
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "errorText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.ready ? root.screen.errorText : ""
            textFormat: Text.PlainText
            color: Theme.mutedText
            font.pixelSize: 13
            wrapMode: Text.Wrap
            maximumLineCount: 8
            elide: Text.ElideRight
        }
        RaisedButton {
            id: retryButton
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            focusPolicy: Qt.TabFocus
            text: I18n.tr("TRY AGAIN", AppState.lang)
            onClicked: root.screen.retry()
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Select) {
                    if (!event.isAutoRepeat)
                        clicked()
                    event.accepted = true
                }
            }
            background: Rectangle {
                radius: Theme.buttonRadius
                color: retryButton.down ? Qt.darker(Theme.buttonColor, 1.25) : Theme.buttonColor
                border.width: retryButton.activeFocus ? 3 : 0
                border.color: Theme.textOnSurface
            }
        }
    }

    // ---- overlay -----------------------------------------------------------------------------

    Item {
        id: overlay
        objectName: "overlay"
        anchors.fill: parent
        // The open panel covers the right edge; the controls stay beside it.
        anchors.rightMargin: panel.visible ? panel.width : 0
        // The controls below the top bar, which the side arrows move between; the top bar is
        // a layer of its own inside it.
        readonly property bool focusLayer: true
        z: 2
        opacity: root.ready && root.screen.overlayShown ? 1 : 0
        visible: opacity > 0
        enabled: root.ready && root.screen.overlayShown

        Behavior on opacity { NumberAnimation { duration: 180 } }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0.55) }
                GradientStop { position: 0.25; color: "transparent" }
                GradientStop { position: 0.70; color: "transparent" }
                GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.60) }
            }
        }

        // Taps on the picture between the controls still reach it.
        MouseArea {
            anchors.fill: parent
            onClicked: root.screen.tapPicture()
        }

        RowLayout {
            id: topBar
            readonly property bool focusLayer: true
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: root.gap
            spacing: root.small ? 4 : 10

            PlayerControl {
                objectName: "backControl"
                iconName: "back"
                iconMirrored: AppState.rightToLeft
                iconSize: root.iconSize
                onClicked: root.screen.close()
            }
            Label {
                objectName: "titleLabel"
                Layout.fillWidth: true
                text: root.ready ? root.screen.title : ""
                color: Theme.textOnSurface
                font.bold: true
                font.pixelSize: root.small ? 16 : 19
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
            }
            Rectangle {
                objectName: "resolutionBadge"
                visible: root.ready && root.screen.resolutionBadge !== ""
                implicitWidth: badgeText.implicitWidth + 12
                implicitHeight: badgeText.implicitHeight + 4
                radius: 4
                color: "transparent"
                border.color: Theme.textOnSurface
                border.width: 1
                Label {
                    id: badgeText
                    anchors.centerIn: parent
                    text: root.ready ? root.screen.resolutionBadge : ""
                    color: Theme.textOnSurface
                    font.pixelSize: 12
                    font.bold: true
                }
            }
            PlayerControl {
                objectName: "favouriteControl"
                visible: root.ready && root.screen.hasFavRecord
                iconName: root.ready && root.screen.isFavourite ? "heart" : "heartOutline"
                iconSize: root.iconSize
                onClicked: root.screen.toggleFavourite()
            }
            PlayerControl {
                objectName: "infoControl"
                iconName: "info"
                iconSize: root.iconSize
                onClicked: root.screen.infoSheet()
            }
            PlayerControl {
                objectName: "closeControl"
                iconName: "close"
                iconSize: root.iconSize
                onClicked: root.screen.close()
            }
        }

        Label {
            objectName: "nowOnLabel"
            visible: root.ready && root.screen.live && root.screen.nowOnTitle !== ""
            anchors.top: topBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: root.gap + (root.small ? 40 : 56)
            anchors.rightMargin: root.gap
            text: root.ready ? I18n.tr("Now", AppState.lang) + ": " + root.screen.nowOnTitle
                               + "  \u2068" + root.screen.nowOnTimes + "\u2069" : ""
            textFormat: Text.PlainText
            color: Theme.textOnSurface
            opacity: 0.85
            font.pixelSize: root.small ? 13 : 15
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignLeft
        }

        // Media controls keep their left-to-right order in every language.
        Row {
            id: centreRow
            objectName: "centreRow"
            anchors.centerIn: parent
            spacing: root.small ? 24 : 48
            visible: root.ready && !root.screen.hasError
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true

            PlayerControl {
                objectName: "previousControl"
                anchors.verticalCenter: parent.verticalCenter
                iconName: root.ready && root.screen.live ? "previous" : "rewind"
                iconSize: root.small ? 26 : 34
                padding: 12
                onClicked: {
                    if (root.screen.live)
                        root.screen.zapBy(-1)
                    else
                        root.screen.seekBy(-10000)
                    root.screen._poke()
                }
            }
            PlayerControl {
                id: playPause
                objectName: "playPauseControl"
                anchors.verticalCenter: parent.verticalCenter
                iconName: root.ready && root.screen.playing && !root.screen.connecting ? "pause" : "play"
                iconSize: root.small ? 36 : 48
                padding: root.small ? 14 : 20
                filled: true
                onClicked: {
                    root.screen.togglePlay()
                    root.screen._poke()
                }
            }
            PlayerControl {
                objectName: "nextControl"
                anchors.verticalCenter: parent.verticalCenter
                iconName: root.ready && root.screen.live ? "next" : "forward"
                iconSize: root.small ? 26 : 34
                padding: 12
                onClicked: {
                    if (root.screen.live)
                        root.screen.zapBy(1)
                    else
                        root.screen.seekBy(10000)
                    root.screen._poke()
                }
            }
        }

        Column {
            id: bottomArea
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: root.gap
            spacing: root.small ? 2 : 8

            RowLayout {
                objectName: "timeLine"
                width: parent.width
                visible: root.ready && !root.screen.live
                spacing: 12
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true

                Label {
                    objectName: "positionLabel"
                    text: root.ready ? root.screen.formatTime(root.screen.position) : ""
                    color: Theme.textOnSurface
                    font.pixelSize: root.small ? 12 : 14
                }
                Slider {
                    id: timeSlider
                    objectName: "timeSlider"
                    Layout.fillWidth: true
                    focusPolicy: Qt.TabFocus
                    from: 0
                    to: root.ready && root.screen.duration > 0 ? root.screen.duration : 1
                    stepSize: 10000
                    Binding on value {
                        when: !timeSlider.pressed
                        value: root.ready ? Math.max(0, Math.min(root.screen.position, timeSlider.to)) : 0
                    }
                    onMoved: root.screen.seekTo(value)
                    // The keys step from where the engine is, by the player's own amounts,
                    // never from the slider's last drawn value.
                    Keys.onPressed: (event) => {
                        const steps = { [Qt.Key_Right]: 10000, [Qt.Key_Left]: -10000,
                                        [Qt.Key_PageUp]: 30000, [Qt.Key_PageDown]: -30000 }
                        const step = steps[event.key]
                        if (step === undefined)
                            return
                        if (!event.isAutoRepeat)
                            root.screen.seekBy(step)
                        root.screen._poke()
                        event.accepted = true
                    }
                    onPressedChanged: if (!pressed) root.screen._poke()
                    onActiveFocusChanged: if (activeFocus) root.screen._poke()
                    background: Rectangle {
                        x: timeSlider.leftPadding
                        y: timeSlider.topPadding + timeSlider.availableHeight / 2 - height / 2
                        width: timeSlider.availableWidth
                        height: 4
                        radius: 2
                        color: "#55FFFFFF"
                        Rectangle {
                            width: timeSlider.visualPosition * parent.width
                            height: parent.height
                            radius: 2
                            color: Theme.primary
                        }
                    }
                    handle: Rectangle {
                        x: timeSlider.leftPadding + timeSlider.visualPosition * (timeSlider.availableWidth - width)
                        y: timeSlider.topPadding + timeSlider.availableHeight / 2 - height / 2
                        width: timeSlider.activeFocus ? 22 : 16
                        height: width
                        radius: width / 2
                        color: Theme.textOnSurface
                        border.width: timeSlider.activeFocus ? 3 : 0
                        border.color: Theme.primary
                    }
                }
                Label {
                    objectName: "durationLabel"
                    text: root.ready ? root.screen.formatTime(root.screen.duration) : ""
                    color: Theme.textOnSurface
                    font.pixelSize: root.small ? 12 : 14
                }
            }

            Flickable {
                id: entries
                objectName: "entryRow"
                width: parent.width
                height: entryRow.height
                contentWidth: entryRow.width
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                Row {
                    id: entryRow
                    x: Math.max(0, (entries.width - width) / 2)
                    spacing: root.small ? 2 : 8

                    PlayerControl {
                        objectName: "channelsEntry"
                        visible: root.ready && root.screen.hasChannelList
                        round: false
                        iconName: "list"
                        iconSize: root.iconSize
                        text: I18n.tr("Channels List", AppState.lang)
                        onClicked: root.screen.openPanel()
                    }
                    PlayerControl {
                        objectName: "episodesEntry"
                        visible: root.ready && !root.screen.hasChannelList && root.screen.hasEpisodes
                        round: false
                        iconName: "episodes"
                        iconSize: root.iconSize
                        text: I18n.tr("Episodes", AppState.lang)
                        onClicked: root.screen.openPanel()
                    }
                    PlayerControl {
                        objectName: "nextEpisodeEntry"
                        visible: root.ready && root.screen.hasNextEpisode
                        round: false
                        iconName: "next"
                        iconSize: root.iconSize
                        text: I18n.tr("Next Episode", AppState.lang)
                        onClicked: root.screen.nextEpisode()
                    }
                    PlayerControl {
                        objectName: "audioEntry"
                        round: false
                        iconName: "audio"
                        iconSize: root.iconSize
                        text: I18n.tr("Audio", AppState.lang)
                        onClicked: root.screen.audioMenu()
                    }
                    PlayerControl {
                        objectName: "subtitlesEntry"
                        round: false
                        iconName: "subtitles"
                        iconSize: root.iconSize
                        text: I18n.tr("Subtitles", AppState.lang)
                        onClicked: root.screen.subtitleMenu()
                    }
                    PlayerControl {
                        objectName: "aspectEntry"
                        round: false
                        iconName: "aspect"
                        iconSize: root.iconSize
                        text: I18n.tr("Aspect Ratio", AppState.lang)
                        onClicked: root.screen.aspectMenu()
                    }
                    PlayerControl {
                        objectName: "speedEntry"
                        visible: root.ready && !root.screen.live
                        round: false
                        iconName: "speed"
                        iconSize: root.iconSize
                        text: I18n.tr("Speed", AppState.lang)
                        onClicked: root.screen.speedMenu()
                    }
                    PlayerControl {
                        objectName: "multiEntry"
                        visible: root.ready && root.screen.canMultiScreen
                        round: false
                        iconName: "multi"
                        iconSize: root.iconSize
                        text: I18n.tr("Multi-Screen", AppState.lang)
                        onClicked: root.screen.multiScreen()
                    }
                }
            }
        }
    }

    // The player's short messages sit above the bottom controls while they show, so nothing
    // the user may press next is covered.
    Rectangle {
        id: notice
        objectName: "notice"
        visible: root.ready && root.screen.notice !== ""
        z: 5
        anchors.horizontalCenter: overlay.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.gap + (root.ready && root.screen.overlayShown
                                          ? bottomArea.height + root.gap : 24)
        width: Math.min(overlay.width - 48, noticeText.implicitWidth + 40)
        height: noticeText.implicitHeight + 20
        radius: height / 2
        color: "#E6202A3A"
        Label {
            id: noticeText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 40)
            text: root.ready ? root.screen.notice : ""
            color: Theme.textOnSurface
            elide: Text.ElideRight
        }
    }

    // The next episode, counted down once this one has ended; Cancel stops it. The keys stay
    // with the player meanwhile, so Back still leaves and Enter still reaches the controls.
    Rectangle {
        id: countdownCard
        objectName: "countdownCard"
        readonly property bool focusLayer: true
        visible: root.ready && root.screen.countdown > 0
        z: 5
        anchors.right: overlay.right
        anchors.bottom: parent.bottom
        anchors.margins: root.gap
        anchors.bottomMargin: root.gap + (root.ready && root.screen.overlayShown
                                          ? bottomArea.height + root.gap : 0)
        width: Math.min(overlay.width - 2 * root.gap, 420)
        height: countdownColumn.implicitHeight + 24
        radius: 12
        color: "#EE0E1626"
        border.color: Theme.outline
        onVisibleChanged: {
            if (!visible && root.inside(root.Window.activeFocusItem, countdownCard))
                root.forceActiveFocus()
        }

        Column {
            id: countdownColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8
            Label {
                width: parent.width
                text: I18n.tr("Next episode", AppState.lang) + "  \u2068"
                      + (root.ready ? root.screen.countdown : 0) + "\u2069"
                color: Theme.mutedText
                font.pixelSize: 14
            }
            Label {
                objectName: "nextEpisodeTitle"
                width: parent.width
                text: root.ready ? root.screen.nextEpisodeTitle : ""
                textFormat: Text.PlainText
                color: Theme.textOnSurface
                font.bold: true
                font.pixelSize: 17
                elide: Text.ElideRight
            }
            Row {
                spacing: 8
                PlayerControl {
                    objectName: "playNowControl"
                    round: false
                    iconName: "play"
                    iconSize: 20
                    text: I18n.tr("Play now", AppState.lang)
                    onClicked: root.screen.nextEpisode()
                }
                PlayerControl {
                    objectName: "cancelCountdownControl"
                    round: false
                    iconName: "close"
                    iconSize: 20
                    text: I18n.tr("Cancel", AppState.lang)
                    onClicked: {
                        root.screen.cancelCountdown()
                        root.forceActiveFocus()
                    }
                }
            }
        }
    }

    // ---- side panel --------------------------------------------------------------------------

    Rectangle {
        id: panel
        objectName: "sidePanel"
        property bool wasOpen: false
        readonly property bool channels: root.ready && root.screen.hasChannelList
        readonly property bool focusLayer: true
        z: 3
        visible: root.ready && root.screen.panelOpen && (channels || root.screen.hasEpisodes)
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: Math.min(parent.width * 0.45, 440)
        color: "#EE0E1626"

        function takeFocus() {
            const current = panel.channels ? root.screen.chIndex : root.screen.currentEpisode
            panelList.currentIndex = Math.max(0, current)
            panelList.contentY = Math.min(root.screen.panelScrollFor(Math.max(0, current)),
                                          Math.max(0, panelList.contentHeight - panelList.height))
            panelList.forceActiveFocus()
        }

        // Taps inside the panel stay in it.
        MouseArea { anchors.fill: parent }

        RowLayout {
            id: panelHeader
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 12
            Label {
                Layout.fillWidth: true
                text: panel.channels ? I18n.tr("Channels List", AppState.lang)
                                     : I18n.tr("Episodes", AppState.lang)
                color: Theme.textOnSurface
                font.bold: true
                font.pixelSize: 18
                horizontalAlignment: Text.AlignLeft
            }
            PlayerControl {
                objectName: "panelClose"
                iconName: "close"
                iconSize: 20
                onClicked: root.screen._closeList()
            }
        }

        ListView {
            id: panelList
            objectName: "panelList"
            activeFocusOnTab: true
            anchors.top: panelHeader.bottom
            anchors.topMargin: 8
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            model: !root.ready ? [] : panel.channels ? root.screen.channelNames : root.screen.episodeRows
            onCurrentIndexChanged: if (activeFocus) root.screen._poke()
            onActiveFocusChanged: if (activeFocus) root.screen._poke()

            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Select) {
                    if (!event.isAutoRepeat)
                        panelList.choose(panelList.currentIndex)
                    event.accepted = true
                }
            }

            function choose(index) {
                if (panel.channels)
                    root.screen.chooseChannel(index)
                else
                    root.screen.chooseEpisode(index)
            }

            delegate: ItemDelegate {
                id: row
                required property int index
                required property var modelData
                readonly property bool playing: panel.channels ? index === root.screen.chIndex
                                                               : index === root.screen.currentEpisode
                width: panelList.width
                height: 56
                focusPolicy: Qt.NoFocus
                onClicked: panelList.choose(index)

                background: Rectangle {
                    color: row.playing ? Qt.rgba(0.18, 0.42, 1, 0.45)
                         : row.hovered ? "#22FFFFFF" : "transparent"
                    border.width: row.ListView.isCurrentItem && panelList.activeFocus ? 3 : 0
                    border.color: Theme.textOnSurface
                }
                contentItem: RowLayout {
                    spacing: 8
                    Label {
                        Layout.fillWidth: true
                        text: panel.channels ? row.modelData : row.modelData.label
                        color: Theme.textOnSurface
                        font.pixelSize: 16
                        font.bold: row.playing
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        horizontalAlignment: Text.AlignLeft
                    }
                    Label {
                        visible: !panel.channels && row.modelData.marked === true
                        text: "\u2022"
                        color: Theme.primary
                        font.pixelSize: 22
                    }
                }
            }
        }
    }
}
