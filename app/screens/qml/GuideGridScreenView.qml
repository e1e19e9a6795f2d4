import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelto

// The guide grid: channels as rows, their programmes as boxes on a 24-hour axis that the
// header and every row scroll together. Right to left, the names stand at the right and time
// runs leftwards.
Page {
    id: root

    property GuideGridScreen screen
    property Navigator navigator

    readonly property bool rtl: AppState.rightToLeft
    readonly property real nameWidth: 150
    readonly property real rowHeight: 56
    readonly property real hourWidth: 260
    readonly property real axisWidth: 6240

    background: Rectangle { color: Theme.background }

    function close() {
        if (root.screen)
            root.screen.close()
    }

    // The axis inside a strip `stripWidth` wide, moved by the offset; this one position moves
    // while the axis scrolls, never the boxes on it (only the titles of boxes cut by the edge).
    function axisX(stripWidth) {
        const offset = root.screen ? root.screen.offset : 0
        return root.rtl ? stripWidth + offset - root.axisWidth : -offset
    }
    // Where something at axis position `left` and `w` wide stands on the axis.
    function onAxis(left, w) {
        return root.rtl ? root.axisWidth - left - w : left
    }

    FontMetrics {
        id: boxFont
        font.pixelSize: 13
    }
    // Whether every word of `text` fits in `room`: wrapping inside a word would cut it in two
    // lines, so a title with a longer word takes one line that ends in an ellipsis instead.
    function wordsFit(text, room) {
        const words = text.split(/\s+/)
        for (let i = 0; i < words.length; ++i) {
            if (boxFont.advanceWidth(words[i]) > room)
                return false
        }
        return true
    }

    function goBack() {
        root.close()
    }

    component ArrowButton: ToolButton {
        id: ab
        property string glyph
        implicitWidth: 44
        implicitHeight: 44
        focusPolicy: Qt.StrongFocus
        contentItem: Text {
            text: ab.glyph
            color: Theme.textOnSurface
            font.pixelSize: 20
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 8
            color: ab.down ? Theme.outline : ab.hovered ? Theme.surface : "transparent"
            border.width: ab.activeFocus ? 2 : 0
            border.color: "#8FB0FF"
        }
    }

    Menu {
        id: categoryMenu
        property Item opener: null
        function openFrom(item) {
            opener = item
            popup(item, 0, item.height)
        }
        onClosed: {
            const item = opener
            opener = null
            if (item)
                Qt.callLater(() => item.forceActiveFocus(Qt.TabFocusReason))
        }
        // A Repeater's rows belong to it alone; a menu that also owned them freed them twice.
        Repeater {
            model: root.screen ? root.screen.categories : []
            TvMenuItem {
                required property var modelData
                objectName: "guideCategory_" + (modelData.all ? "all" : modelData.id)
                text: modelData.all ? I18n.tr("All", AppState.lang) : modelData.name
                checkable: true
                checked: root.screen && root.screen.category === modelData.id
                onTriggered: root.screen.setCategory(modelData.id)
            }
        }
    }

    header: Rectangle {
        color: Theme.background
        implicitHeight: 60

        RowLayout {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8

            BackButton {
                objectName: "guideBack"
                onClicked: root.close()
            }
            Label {
                objectName: "guideTitle"
                text: I18n.tr("TV guide grid", AppState.lang)
                color: Theme.textOnSurface
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Button {
                id: categoryButton
                objectName: "guideCategoryButton"
                Layout.preferredWidth: 170
                implicitHeight: 40
                focusPolicy: Qt.StrongFocus
                text: (root.screen && root.screen.category !== ""
                       ? root.screen.categoryName : I18n.tr("All", AppState.lang)) + "  \u25BE"
                contentItem: Text {
                    text: categoryButton.text
                    color: Theme.textOnSurface
                    font.pixelSize: 14
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                }
                background: Rectangle {
                    radius: 8
                    color: Theme.surface
                    border.width: categoryButton.activeFocus ? 2 : 1
                    border.color: categoryButton.activeFocus ? "#8FB0FF" : Theme.outline
                }
                onClicked: categoryMenu.openFrom(this)
            }
            TvTextField {
                id: search
                objectName: "guideSearch"
                Layout.preferredWidth: 150
                hint: "\u2315  " + I18n.tr("Search", AppState.lang)
                text: root.screen ? root.screen.query : ""
                onEdited: (value) => root.screen.setQuery(value)
            }
            ArrowButton {
                objectName: "guideEarlier"
                glyph: root.rtl ? "\u25B6" : "\u25C0"
                onClicked: root.screen.stepBack()
            }
            ArrowButton {
                objectName: "guideLater"
                glyph: root.rtl ? "\u25C0" : "\u25B6"
                onClicked: root.screen.stepForward()
            }
        }
    }

    BusyIndicator {
        objectName: "guideSpinner"
        anchors.centerIn: parent
        running: visible
        visible: root.screen !== null && root.screen.loading
    }

    // The live channels could not be loaded: why, and a button that tries again, which takes
    // the focus so that OK alone retries.
    Column {
        id: failure
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 560)
        spacing: 16
        visible: root.screen !== null && root.screen.errorText !== ""
        onVisibleChanged: if (visible) Qt.callLater(() => retry.forceActiveFocus(Qt.TabFocusReason))
        Component.onCompleted: if (visible) Qt.callLater(() => retry.forceActiveFocus(Qt.TabFocusReason))
        Label {
            objectName: "guideError"
            width: parent.width
            text: root.screen ? root.screen.errorText : ""
            color: Theme.textOnSurface
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        RaisedButton {
            id: retry
            objectName: "guideRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: I18n.tr("RETRY", AppState.lang)
            onClicked: root.screen.retry()
        }
    }

    Item {
        id: body
        anchors.fill: parent
        visible: root.screen !== null && !root.screen.loading && root.screen.errorText === ""

        readonly property real stripWidth: Math.max(0, width - root.nameWidth)
        onStripWidthChanged: if (root.screen) root.screen.viewWidth = stripWidth
        Component.onCompleted: if (root.screen) root.screen.viewWidth = stripWidth

        // Hour labels over the strip.
        Item {
            id: headerRow
            objectName: "guideHeader"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 32
            Item {
                anchors.right: parent.right
                width: body.stripWidth
                height: parent.height
                clip: true
                Item {
                    x: root.axisX(body.stripWidth)
                    width: root.axisWidth
                    height: parent.height
                Repeater {
                    model: root.screen ? root.screen.hourLabels : []
                    Label {
                        required property string modelData
                        required property int index
                        x: root.onAxis(index * root.hourWidth, root.hourWidth)
                        width: root.hourWidth
                        height: 32
                        leftPadding: 6
                        rightPadding: 6
                        text: modelData
                        color: Theme.mutedText
                        font.pixelSize: 13
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignLeft
                    }
                }
                }
            }
        }

        ListView {
            id: list
            objectName: "guideList"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: headerRow.bottom
            anchors.bottom: parent.bottom
            clip: true
            activeFocusOnTab: true
            cacheBuffer: 0
            boundsBehavior: Flickable.StopAtBounds
            model: root.screen ? root.screen.channels : null
            ScrollBar.vertical: ScrollBar {}

            onActiveFocusChanged: {
                if (activeFocus && root.screen && root.screen.focusRow < 0)
                    root.screen.focusAt(Math.max(0, indexAt(0, contentY + 1)), -1)
            }

            Connections {
                target: root.screen
                function onRevealRow(row) { list.positionViewAtIndex(row, ListView.Contain) }
            }

            Keys.onPressed: (event) => {
                const later = root.rtl ? Qt.Key_Left : Qt.Key_Right
                const earlier = root.rtl ? Qt.Key_Right : Qt.Key_Left
                let moved = false
                if (event.key === Qt.Key_Down)
                    moved = root.screen.moveFocus(0, 1)
                else if (event.key === Qt.Key_Up)
                    moved = root.screen.moveFocus(0, -1)
                else if (event.key === later)
                    moved = root.screen.moveFocus(1, 0)
                else if (event.key === earlier)
                    moved = root.screen.moveFocus(-1, 0)
                else if (KeyNav.pages(event.key)) {
                    // The guide keeps its own focus row, so a page is that many single steps.
                    const down = event.key === Qt.Key_PageDown || event.key === Qt.Key_End
                    const steps = event.key === Qt.Key_Home || event.key === Qt.Key_End
                            ? list.count : Math.max(1, Math.floor(list.height / root.rowHeight))
                    for (let i = 0; i < steps && root.screen.moveFocus(0, down ? 1 : -1); ++i) {}
                    event.accepted = true
                    return
                } else if (KeyNav.activates(event.key)) {
                    root.screen.activateFocused()
                    event.accepted = true
                    return
                } else {
                    return
                }
                // Past the first row the arrow leads up to the bar.
                event.accepted = moved || KeyNav.move(list, event.key)
            }

            delegate: Item {
                id: row
                required property int index
                required property string name
                required property string streamId
                width: list.width
                height: root.rowHeight

                readonly property bool focusedRow: list.activeFocus && root.screen.focusRow === index

                Rectangle {
                    id: nameCell
                    objectName: "guideName_" + row.index
                    anchors.left: parent.left
                    width: root.nameWidth
                    height: parent.height
                    color: row.focusedRow && root.screen.focusEntry < 0 ? "#334A6FFF" : Theme.surface
                    border.width: row.focusedRow && root.screen.focusEntry < 0 ? 2 : 0
                    border.color: "#8FB0FF"
                    Text {
                        anchors.fill: parent
                        anchors.margins: 6
                        text: row.name
                        color: Theme.textOnSurface
                        font.pixelSize: 13
                        readonly property bool wraps: root.wordsFit(text, width)
                        wrapMode: wraps ? Text.WordWrap : Text.NoWrap
                        maximumLineCount: wraps ? 2 : 1
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignLeft
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            root.screen.focusAt(row.index, -1)
                            root.screen.playChannel(row.index)
                        }
                    }
                }

                Item {
                    id: strip
                    anchors.right: parent.right
                    width: body.stripWidth
                    height: parent.height
                    clip: true

                    GuideRowModel {
                        id: boxes
                        screen: root.screen
                        streamId: row.streamId
                    }

                    Rectangle {
                        objectName: "guideBar_" + row.index
                        anchors.fill: parent
                        anchors.topMargin: 4
                        anchors.bottomMargin: 4
                        visible: boxes.status !== "boxes"
                        radius: 6
                        color: "#14FFFFFF"
                        Text {
                            anchors.fill: parent
                            anchors.leftMargin: 10
                            anchors.rightMargin: 10
                            text: boxes.status === "loading" ? "..."
                                  : I18n.tr("No guide available for this channel", AppState.lang)
                            color: Theme.mutedText
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                            horizontalAlignment: Text.AlignLeft
                        }
                    }

                    Item {
                        id: axis
                        x: root.axisX(strip.width)
                        width: root.axisWidth
                        height: parent.height
                    Repeater {
                        model: boxes
                        delegate: Rectangle {
                            id: box
                            required property real boxLeft
                            required property real boxWidth
                            required property string title
                            required property bool airing
                            required property bool catchup
                            required property int entry
                            readonly property bool focusedBox: row.focusedRow && root.screen.focusEntry === entry
                            objectName: "guideBox_" + row.index + "_" + entry
                            x: root.onAxis(boxLeft, boxWidth)
                            y: 4
                            width: Math.max(0, boxWidth - 2)
                            height: root.rowHeight - 8
                            radius: 6
                            color: airing ? Qt.rgba(1, 0.757, 0.027, 0.35) : "#1AFFFFFF"
                            border.width: focusedBox ? 3 : airing ? 1 : 0
                            border.color: focusedBox ? "#8FB0FF" : "#FFC107"
                            // Plain text, laid out against the box rather than in a row, keeps
                            // a box cheap to make while the strip scrolls new ones in.
                            // A box that began before the part in sight keeps its title in
                            // sight, as long as the box leaves room for some of it.
                            readonly property real hidden: root.screen
                                ? Math.max(0, Math.min(root.screen.offset - boxLeft, boxWidth - 56)) : 0
                            Text {
                                id: boxTitle
                                objectName: "guideBoxTitle"
                                anchors.left: parent.left
                                anchors.leftMargin: 8 + box.hidden
                                readonly property real room: Math.max(0, parent.width - 16 - box.hidden - (box.catchup ? replay.width + 4 : 0))
                                readonly property bool wraps: root.wordsFit(text, room)
                                width: Math.min(implicitWidth, room)
                                height: parent.height
                                text: box.title
                                color: Theme.textOnSurface
                                font.pixelSize: 13
                                wrapMode: wraps ? Text.WordWrap : Text.NoWrap
                                maximumLineCount: wraps ? 2 : 1
                                elide: Text.ElideRight
                                verticalAlignment: Text.AlignVCenter
                            }
                            Text {
                                id: replay
                                objectName: "guideReplay"
                                anchors.left: boxTitle.right
                                anchors.leftMargin: 4
                                visible: box.catchup
                                height: parent.height
                                text: "\u21BA"
                                color: "#FFC107"
                                font.pixelSize: 14
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                    }

                    // One handler for the whole strip finds the box under the pointer, which
                    // costs less than one handler in every box.
                    MouseArea {
                        anchors.fill: parent
                        onClicked: (mouse) => {
                            const at = mapToItem(axis, mouse.x, mouse.y)
                            const hit = axis.childAt(at.x, at.y)
                            if (!hit || hit.entry === undefined)
                                return
                            root.screen.focusAt(row.index, hit.entry)
                            root.screen.tapBox(row.index, hit.entry)
                        }
                    }
                }
            }
        }

        // A sideways drag anywhere over the header or the rows moves the time axis with it.
        DragHandler {
            id: drag
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            property real startOffset: 0
            onActiveChanged: if (active) startOffset = root.screen.offset
            onTranslationChanged: {
                if (active)
                    root.screen.setOffset(startOffset + (root.rtl ? translation.x : -translation.x))
            }
        }
    }
}
