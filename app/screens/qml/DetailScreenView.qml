import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Zelto

// One movie or series: poster and backdrop, title, facts, stars, plot, cast and, for a
// series, its seasons and episodes, with "Watch Now" and the favourite star. The keyboard is
// the application's own: arrows move between the controls, OK presses, Back leaves.
Page {
    id: root

    property DetailScreen screen
    property Navigator navigator

    readonly property bool wideWindow: width >= 700
    readonly property bool small: width < 360 || height < 480
    readonly property real posterWidth: wideWindow ? (small ? 150 : width >= 900 ? 260 : 200)
                                                   : (width < 360 ? 130 : 170)
    readonly property real columnGap: wideWindow ? (small ? 16 : 28) : 16
    readonly property real sideMargin: width < 420 ? 12 : 20
    readonly property int titleSize: wideWindow ? 28 : small ? 20 : 22
    readonly property string lang: AppState.lang

    function t(text) { return I18n.tr(text, root.lang) }
    function net(url) { return "image://net/" + encodeURIComponent(url) }

    function inside(item, scope) {
        for (let p = item; p; p = p.parent) {
            if (p === scope)
                return true
        }
        return false
    }

    function inView(item) {
        const p = item.mapToItem(flick, 0, 0)
        return p.y + item.height > 0 && p.y < flick.height
    }

    // Scrolls the page by most of its height; false at the end already.
    function scrollBy(direction) {
        const top = flick.originY
        const bottom = top + Math.max(0, flick.contentHeight - flick.height)
        const target = Math.max(top, Math.min(bottom, flick.contentY + direction * flick.height * 0.8))
        if (Math.abs(target - flick.contentY) < 1)
            return false
        flick.contentY = target
        return true
    }

    // Up and down go to the next control as everywhere; where there is none, or the next one
    // lies above the scrolled text, they scroll the page, so a long plot and the cast can be
    // read by keyboard alone.
    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Down && event.key !== Qt.Key_Up)
            return
        const from = root.Window.activeFocusItem
        if (!from)
            return
        const down = event.key === Qt.Key_Down
        // A control scrolled out of sight is no place to measure "below" or "above" from.
        if (root.inside(from, flick) && !root.inView(from)) {
            root.scrollBy(down ? 1 : -1)
        } else if (KeyNav.move(from, event.key)) {
            const to = root.Window.activeFocusItem
            if (!down && root.inside(from, flick) && !root.inside(to, flick)
                    && flick.contentY > flick.originY + 1) {
                from.forceActiveFocus(Qt.TabFocusReason)
                root.scrollBy(-1)
            }
        } else {
            root.scrollBy(down ? 1 : -1)
        }
        event.accepted = true
    }

    background: Rectangle {
        color: Theme.background
        Image {
            objectName: "detailBackdrop"
            anchors.fill: parent
            opacity: 0.18
            visible: status === Image.Ready
            asynchronous: true
            cache: false
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: 1280
            source: root.screen && root.screen.backdrop !== "" ? root.net(root.screen.backdrop) : ""
        }
    }

    header: Item {
        implicitHeight: back.height + 8
        BackButton {
            id: back
            objectName: "detailBack"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.screen.close()
        }
    }

    component FocusFrame: Rectangle {
        radius: 8
        color: "transparent"
        border.width: 2
        border.color: "#8FB0FF"
    }

    component StarGlyph: Item {
        id: star
        property string kind: "empty"
        implicitWidth: 22
        implicitHeight: 22
        Text {
            anchors.centerIn: parent
            text: "\u2606"
            color: "#FFC107"
            font.pixelSize: 20
        }
        Item {
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            width: star.kind === "full" ? parent.width : star.kind === "half" ? parent.width / 2 : 0
            clip: true
            Text {
                // Stays over the outline star whichever side the clip keeps.
                x: -parent.x
                width: star.width
                height: star.height
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: "\u2605"
                color: "#FFC107"
                font.pixelSize: 20
            }
        }
    }

    Flickable {
        id: flick
        objectName: "detailFlick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Item {
            id: content
            objectName: "detailContent"
            x: root.sideMargin
            width: flick.width - 2 * root.sideMargin
            height: root.wideWindow ? Math.max(posterBox.height, details.implicitHeight)
                                    : posterBox.height + 16 + details.implicitHeight

            // The poster, or a grey film where there is none or it does not load.
            Rectangle {
                id: posterBox
                objectName: "detailPoster"
                width: Math.min(root.posterWidth, content.width)
                height: width * 1.5
                radius: 10
                color: Theme.surface
                anchors.top: parent.top
                anchors.left: root.wideWindow ? parent.left : undefined
                anchors.horizontalCenter: root.wideWindow ? undefined : parent.horizontalCenter
                readonly property string url: root.screen ? root.screen.poster : ""

                Image {
                    id: posterImage
                    anchors.fill: parent
                    visible: status === Image.Ready
                    asynchronous: true
                    cache: false
                    fillMode: Image.PreserveAspectCrop
                    sourceSize.width: 520
                    source: posterBox.url.startsWith("http") ? root.net(posterBox.url) : ""
                }
                Item {
                    objectName: "filmIcon"
                    anchors.centerIn: parent
                    width: parent.width * 0.4
                    height: width * 1.2
                    visible: !posterImage.visible
                    Rectangle {
                        anchors.fill: parent
                        radius: 4
                        color: "transparent"
                        border.color: "#6B778C"
                        border.width: 3
                    }
                    Column {
                        anchors.left: parent.left
                        anchors.leftMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: parent.height / 10
                        Repeater {
                            model: 5
                            Rectangle { width: 6; height: 6; color: "#6B778C" }
                        }
                    }
                    Column {
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: parent.height / 10
                        Repeater {
                            model: 5
                            Rectangle { width: 6; height: 6; color: "#6B778C" }
                        }
                    }
                }
            }

            Column {
                id: details
                objectName: "detailColumn"
                anchors.top: root.wideWindow ? parent.top : posterBox.bottom
                anchors.topMargin: root.wideWindow ? 0 : 16
                anchors.left: root.wideWindow ? posterBox.right : parent.left
                anchors.leftMargin: root.wideWindow ? root.columnGap : 0
                anchors.right: parent.right
                spacing: 14

                Label {
                    objectName: "detailTitle"
                    width: parent.width
                    text: root.screen ? root.screen.title : ""
                    color: Theme.textOnSurface
                    font.pixelSize: root.titleSize
                    font.bold: true
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }

                Label {
                    objectName: "detailInfo"
                    width: parent.width
                    visible: text !== ""
                    text: root.screen ? root.screen.infoLine : ""
                    color: Theme.mutedText
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }

                Row {
                    width: parent.width
                    spacing: 12
                    RaisedButton {
                        id: watchNow
                        objectName: "watchNow"
                        implicitWidth: Math.max(140, implicitContentWidth + leftPadding + rightPadding)
                        implicitHeight: 46
                        text: "\u25B6  " + root.t("Watch Now")
                        onClicked: root.screen.watchNow()
                    }
                    ToolButton {
                        id: favButton
                        objectName: "favoriteButton"
                        implicitWidth: 46
                        implicitHeight: 46
                        focusPolicy: Qt.StrongFocus
                        readonly property bool on: root.screen !== null && root.screen.favourite
                        Accessible.name: root.t("Favorite")
                        ToolTip.visible: hovered || activeFocus
                        ToolTip.text: root.t("Favorite")
                        contentItem: Text {
                            text: favButton.on ? "\u2605" : "\u2606"
                            color: favButton.on ? "#FFC107" : Theme.textOnSurface
                            font.pixelSize: 24
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: Theme.buttonRadius
                            color: favButton.hovered || favButton.activeFocus ? Theme.surface : "transparent"
                            border.width: favButton.activeFocus ? 2 : 1
                            border.color: favButton.activeFocus ? Theme.textOnSurface : Theme.outline
                        }
                        Keys.onPressed: (event) => {
                            if (KeyNav.activates(event.key) && !event.isAutoRepeat) {
                                clicked()
                                event.accepted = true
                            }
                        }
                        onClicked: root.screen.toggleFavourite()
                    }
                }

                Row {
                    objectName: "detailRating"
                    width: parent.width
                    spacing: 2
                    visible: root.screen !== null && root.screen.rating > 0
                    Repeater {
                        model: root.screen ? root.screen.stars : []
                        StarGlyph {
                            required property string modelData
                            kind: modelData
                        }
                    }
                    Item { width: 6; height: 1 }
                    Label {
                        objectName: "ratingText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.screen ? root.screen.ratingText : ""
                        color: Theme.textOnSurface
                        font.pixelSize: 15
                    }
                }

                Label {
                    objectName: "detailAdded"
                    width: parent.width
                    visible: text !== ""
                    text: root.screen ? root.screen.addedLine : ""
                    color: Theme.mutedText
                    font.pixelSize: 14
                    horizontalAlignment: Text.AlignLeft
                }

                Label {
                    objectName: "detailDirector"
                    width: parent.width
                    visible: text !== ""
                    text: root.screen ? root.screen.directorLine : ""
                    color: Theme.mutedText
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    textFormat: Text.PlainText
                }

                Label {
                    objectName: "detailReleased"
                    width: parent.width
                    visible: text !== ""
                    text: root.screen ? root.screen.releaseLine : ""
                    color: Theme.mutedText
                    font.pixelSize: 14
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    textFormat: Text.PlainText
                }

                BusyIndicator {
                    objectName: "metadataSpinner"
                    anchors.left: parent.left
                    width: 28
                    height: 28
                    running: visible
                    visible: root.screen !== null && root.screen.metadataLoading
                }

                Label {
                    objectName: "detailPlot"
                    width: parent.width
                    visible: text !== ""
                    text: root.screen ? root.screen.plot : ""
                    color: Theme.textOnSurface
                    font.pixelSize: 15
                    lineHeight: 1.3
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    textFormat: Text.PlainText
                }

                Column {
                    width: parent.width
                    spacing: 8
                    visible: root.screen !== null && root.screen.showCast
                    Label {
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        text: root.t("Cast:")
                        color: Theme.textOnSurface
                        font.pixelSize: 17
                        font.bold: true
                    }
                    Label {
                        objectName: "castText"
                        width: parent.width
                        visible: text !== ""
                        text: root.screen ? root.screen.castText : ""
                        color: Theme.textOnSurface
                        font.pixelSize: 15
                        wrapMode: Text.Wrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                    }
                    ListView {
                        id: castStrip
                        objectName: "castStrip"
                        width: parent.width
                        visible: count > 0
                        height: visible ? 112 : 0
                        orientation: ListView.Horizontal
                        spacing: 14
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: root.screen ? root.screen.cast : []
                        delegate: Column {
                            id: person
                            required property var modelData
                            width: 74
                            spacing: 4
                            readonly property string photo: modelData.photo
                            Item {
                                width: 64
                                height: 64
                                anchors.horizontalCenter: parent.horizontalCenter
                                Rectangle {
                                    id: disc
                                    anchors.fill: parent
                                    radius: width / 2
                                    color: Theme.surface
                                }
                                Image {
                                    id: face
                                    anchors.fill: parent
                                    visible: status === Image.Ready
                                    asynchronous: true
                                    cache: false
                                    fillMode: Image.PreserveAspectCrop
                                    sourceSize.width: 128
                                    source: person.photo.startsWith("http") ? root.net(person.photo) : ""
                                    layer.enabled: true
                                    layer.effect: OpacityMask {
                                        maskSource: Item {
                                            width: 64
                                            height: 64
                                            Rectangle { anchors.fill: parent; radius: 32 }
                                        }
                                    }
                                }
                                // A person drawn in grey where there is no portrait.
                                Item {
                                    anchors.fill: parent
                                    visible: !face.visible
                                    Rectangle {
                                        width: 22; height: 22; radius: 11
                                        color: "#6B778C"
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        y: 12
                                    }
                                    Rectangle {
                                        width: 36; height: 18; radius: 9
                                        color: "#6B778C"
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        y: 38
                                    }
                                }
                            }
                            Label {
                                width: parent.width
                                text: person.modelData.name
                                color: Theme.textOnSurface
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignHCenter
                            }
                        }
                    }
                }

                // Seasons and episodes of a series.
                Column {
                    id: episodeBlock
                    objectName: "episodeBlock"
                    width: parent.width
                    spacing: 10
                    visible: root.screen !== null && root.screen.isSeries

                    BusyIndicator {
                        objectName: "episodesSpinner"
                        anchors.left: parent.left
                        width: 32
                        height: 32
                        running: visible
                        visible: root.screen !== null && root.screen.episodesLoading
                    }
                    Label {
                        objectName: "noEpisodes"
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        visible: root.screen !== null && !root.screen.episodesLoading
                                 && root.screen.seasons.length === 0
                        text: root.t("No episodes found")
                        color: Theme.mutedText
                    }
                    Flow {
                        objectName: "seasonChips"
                        width: parent.width
                        spacing: 8
                        visible: root.screen !== null && !root.screen.episodesLoading
                        Repeater {
                            model: root.screen ? root.screen.seasons : []
                            Button {
                                id: chip
                                required property var modelData
                                objectName: "season_" + modelData.key
                                readonly property bool current: root.screen.selectedSeason === modelData.key
                                focusPolicy: Qt.StrongFocus
                                implicitHeight: 38
                                leftPadding: 14
                                rightPadding: 14
                                text: modelData.label
                                contentItem: Text {
                                    text: chip.text
                                    color: chip.current ? "black" : Theme.textOnSurface
                                    font.pixelSize: 14
                                    font.bold: chip.current
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                                background: Rectangle {
                                    radius: 19
                                    color: chip.current ? "#FFC107" : chip.hovered ? Theme.outline : Theme.surface
                                    border.width: chip.activeFocus ? 2 : 1
                                    border.color: chip.activeFocus ? "#8FB0FF" : Theme.outline
                                }
                                onClicked: root.screen.selectSeason(modelData.key)
                            }
                        }
                    }
                    Column {
                        objectName: "episodeRows"
                        width: parent.width
                        spacing: 4
                        visible: root.screen !== null && !root.screen.episodesLoading
                        Repeater {
                            model: root.screen ? root.screen.episodes : []
                            Button {
                                id: row
                                required property string modelData
                                required property int index
                                objectName: "episode_" + index
                                width: parent.width
                                implicitHeight: 44
                                focusPolicy: Qt.StrongFocus
                                text: modelData
                                contentItem: Row {
                                    spacing: 12
                                    Text {
                                        text: "\u25B6"
                                        color: "#FFC107"
                                        font.pixelSize: 14
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Text {
                                        width: row.availableWidth - 30
                                        text: row.text
                                        color: Theme.textOnSurface
                                        font.pixelSize: 15
                                        elide: Text.ElideRight
                                        horizontalAlignment: Text.AlignLeft
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                }
                                background: Rectangle {
                                    radius: 8
                                    color: row.hovered || row.activeFocus ? Theme.surface : "transparent"
                                    border.width: row.activeFocus ? 2 : 0
                                    border.color: "#8FB0FF"
                                }
                                onClicked: root.screen.playEpisode(index)
                            }
                        }
                    }
                }

                Label {
                    objectName: "detailFooter"
                    width: parent.width
                    visible: text !== ""
                    text: root.screen ? root.screen.footer : ""
                    color: Theme.mutedText
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    topPadding: 8
                }
            }
        }
    }
}
