import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelto

// The section browser: tabs, search, sort and categories above a grid of tiles.
Page {
    id: root

    property HomeScreen screen
    property Navigator navigator

    readonly property bool wide: width >= 900
    readonly property bool narrow: width < 600
    readonly property bool lowWindow: height < 520
    readonly property bool library: screen !== null && !screen.isList
    readonly property bool showTabs: screen !== null && !screen.archiveOnly && !screen.guideMode
    // Live channels beside the selected one's guide take the grid's place on wide windows.
    readonly property bool showSplit: wide && showTabs && screen.section === 0

    background: Rectangle { color: Theme.background }

    function close() {
        if (root.screen)
            root.screen.close()
    }

    function goBack() {
        root.close()
    }

    Component.onCompleted: backButton.forceActiveFocus(Qt.TabFocusReason)

    // Where the focus goes back to when a menu or sheet opened from here closes.
    property Item returnFocus: null
    function remember() {
        returnFocus = root.Window.activeFocusItem
    }
    Connections {
        target: root.navigator
        function onClosed(screen, result) {
            if (screen === root.screen || !root.returnFocus)
                return
            const item = root.returnFocus
            root.returnFocus = null
            Qt.callLater(() => item.forceActiveFocus(Qt.TabFocusReason))
        }
    }

    component TabButtonX: Button {
        id: tab
        property bool current: false
        property string key
        text: I18n.tr(key, AppState.lang)
        flat: true
        implicitHeight: Theme.px(40)
        leftPadding: Theme.px(14)
        rightPadding: Theme.px(14)
        onActiveFocusChanged: if (activeFocus) tabStrip.reveal(tab)
        // The section shown keeps its tab in sight when the strip is narrower than the tabs.
        onCurrentChanged: if (current) Qt.callLater(() => tabStrip.reveal(tab))
        Component.onCompleted: if (current) Qt.callLater(() => tabStrip.reveal(tab))
        contentItem: Text {
            text: tab.text
            font.pixelSize: Theme.px(15)
            font.bold: tab.current
            color: tab.current ? "black" : Theme.textOnSurface
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 8
            color: tab.current ? "#FFC107" : tab.hovered ? Theme.hoverFill : "transparent"
            border.width: tab.activeFocus ? 2 : 0
            border.color: Theme.focusRing
        }
    }

    Component {
        id: tabsComponent
        Row {
            spacing: 4
            TabButtonX {
                objectName: "tabHome"
                key: "Home"
                onClicked: root.close()
            }
            TabButtonX {
                objectName: "tabLive"
                key: "Live"
                current: root.screen.section === 0
                onClicked: root.screen.setSection(0)
            }
            TabButtonX {
                objectName: "tabMovies"
                key: "Movies"
                current: root.screen.section === 1
                onClicked: root.screen.setSection(1)
            }
            TabButtonX {
                objectName: "tabSeries"
                key: "Series"
                current: root.screen.section === 2
                onClicked: root.screen.setSection(2)
            }
        }
    }

    component IconButton: ToolButton {
        id: ib
        property string glyph
        property string tip
        implicitWidth: Theme.px(44)
        implicitHeight: Theme.px(44)
        ToolTip.visible: (hovered || activeFocus) && tip !== ""
        ToolTip.text: tip
        contentItem: Text {
            text: ib.glyph
            color: Theme.textOnSurface
            font.pixelSize: Theme.px(20)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 8
            color: ib.down ? Theme.outline : ib.activeFocus ? Theme.focusFill
                 : ib.hovered ? Theme.hoverFill : "transparent"
            border.width: ib.activeFocus ? 2 : 0
            border.color: Theme.focusRing
        }
    }

    Menu {
        id: sortMenu
        // A closing menu leaves the focus on the window itself, where no key reaches a control;
        // the sort control that opened it takes it back.
        property Item opener: null
        function openFrom(item) {
            opener = item
            popup(item, 0, item.height)
            // The arrows start from the order in use.
            if (root.screen)
                currentIndex = root.screen.sortIndex
        }
        onClosed: {
            const item = opener
            opener = null
            if (item)
                Qt.callLater(() => item.forceActiveFocus(Qt.TabFocusReason))
        }
        Repeater {
            model: root.screen ? root.screen.sortLabels : []
            TvMenuItem {
                required property string modelData
                required property int index
                text: I18n.tr(modelData, AppState.lang)
                checkable: true
                checked: root.screen && root.screen.sortIndex === index
                onTriggered: root.screen.setSortMode(["number", "az", "za", "rating", "added"][index])
            }
        }
    }

    Component {
        id: sortComponent
        Row {
            property bool compact: false
            spacing: 6
            IconButton {
                objectName: "sortCompact"
                visible: parent.compact
                glyph: "\u21C5"
                tip: root.screen ? I18n.tr(root.screen.sortLabels[root.screen.sortIndex], AppState.lang) : ""
                onClicked: sortMenu.openFrom(this)
            }
            Button {
                id: sortFull
                objectName: "sortFull"
                visible: !parent.compact
                implicitHeight: Theme.px(40)
                // As wide as the longest order's name, so that picking another moves nothing.
                implicitWidth: sortWidths.implicitWidth + leftPadding + rightPadding
                Column {
                    id: sortWidths
                    opacity: 0
                    enabled: false
                    Repeater {
                        model: root.screen ? root.screen.sortLabels : []
                        Text {
                            required property string modelData
                            text: I18n.tr(modelData, AppState.lang) + "  \u25BE"
                            font.pixelSize: Theme.px(14)
                        }
                    }
                }
                text: (root.screen ? I18n.tr(root.screen.sortLabels[root.screen.sortIndex], AppState.lang) : "") + "  \u25BE"
                contentItem: Text {
                    text: sortFull.text
                    color: Theme.textOnSurface
                    font.pixelSize: Theme.px(14)
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 8
                    color: sortFull.activeFocus ? Theme.focusFill : sortFull.hovered ? Theme.hoverFill : Theme.surface
                    border.width: sortFull.activeFocus ? 2 : 1
                    border.color: sortFull.activeFocus ? Theme.focusRing : Theme.outline
                }
                onClicked: sortMenu.openFrom(this)
            }
            Label {
                objectName: "countText"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.screen !== null && !root.screen.loading
                text: root.screen ? root.screen.countLabel : ""
                color: Theme.mutedText
                font.pixelSize: Theme.px(14)
            }
        }
    }

    header: Rectangle {
        color: Theme.background
        implicitHeight: headerColumn.implicitHeight + 16

        ColumnLayout {
            id: headerColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                BackButton {
                    id: backButton
                    objectName: "homeBack"
                    onClicked: root.close()
                }
                Label {
                    objectName: "modeTitle"
                    visible: !root.narrow && text !== ""
                    text: root.screen && root.screen.pageTitle !== "" ? I18n.tr(root.screen.pageTitle, AppState.lang) : ""
                    color: Theme.textOnSurface
                    font.pixelSize: 20
                    font.bold: true
                }
                // The tabs scroll sideways when the row leaves them less than their width, so
                // the controls after them stay inside the window.
                Flickable {
                    id: tabStrip
                    objectName: "tabStrip"
                    visible: !root.narrow && root.showTabs
                    Layout.fillWidth: !root.wide
                    Layout.preferredWidth: contentWidth
                    Layout.maximumWidth: contentWidth
                    Layout.minimumWidth: Math.min(contentWidth, Theme.px(120))
                    Layout.preferredHeight: contentHeight
                    contentWidth: wideTabs.implicitWidth
                    contentHeight: wideTabs.implicitHeight
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    // Right to left, the strip starts at its right end, where the first tab is.
                    function alignStart() {
                        contentX = root.LayoutMirroring.enabled ? Math.max(0, contentWidth - width) : 0
                        const tabs = wideTabs.item ? wideTabs.item.children : []
                        for (let i = 0; i < tabs.length; ++i) {
                            if (tabs[i].current)
                                reveal(tabs[i])
                        }
                    }
                    onWidthChanged: alignStart()
                    onContentWidthChanged: alignStart()
                    function reveal(item) {
                        if (!visible || !item)
                            return
                        const r = item.mapToItem(contentItem, 0, 0)
                        if (r.x < contentX)
                            contentX = r.x
                        else if (r.x + item.width > contentX + width)
                            contentX = r.x + item.width - width
                    }
                    Loader {
                        id: wideTabs
                        active: !root.narrow && root.showTabs
                        sourceComponent: tabsComponent
                    }
                }
                TvTextField {
                    id: search
                    objectName: "searchField"
                    Layout.fillWidth: !root.wide
                    Layout.preferredWidth: root.wide ? 520 : -1
                    Layout.maximumWidth: 520
                    Layout.minimumWidth: 120
                    hint: "\u2315  " + I18n.tr("Search", AppState.lang)
                    activeFocusOnTab: true
                    text: root.screen ? root.screen.searchText : ""
                    onEdited: (value) => root.screen.setSearch(value)
                    Connections {
                        target: root.screen
                        function onSearchReset() { search.text = "" }
                    }
                }
                Item { visible: root.wide; Layout.fillWidth: true }
                Loader {
                    active: !root.narrow && root.library
                    visible: active
                    sourceComponent: sortComponent
                    onLoaded: item.compact = Qt.binding(() => !root.wide)
                }
                IconButton {
                    objectName: "categoriesButton"
                    visible: !root.narrow && !root.wide && root.library
                    glyph: "\u2AF6"
                    tip: I18n.tr("Categories", AppState.lang)
                    onClicked: {
                        root.remember()
                        root.screen.openCategories()
                    }
                }
                Image {
                    source: "qrc:/Zelto/assets/logo.png"
                    Layout.preferredWidth: Theme.px(root.lowWindow ? 28 : 34)
                    Layout.preferredHeight: Theme.px(root.lowWindow ? 28 : 34)
                    fillMode: Image.PreserveAspectFit
                }
            }

            // Favorites and Continue watching say which list they are; the special live
            // modes have no room for a title on a narrow window.
            Label {
                objectName: "listTitle"
                visible: root.narrow && root.screen !== null && root.screen.isList
                text: root.screen && root.screen.pageTitle !== "" ? I18n.tr(root.screen.pageTitle, AppState.lang) : ""
                color: Theme.textOnSurface
                font.pixelSize: 18
                font.bold: true
            }
            Loader {
                active: root.narrow && root.showTabs
                visible: active
                sourceComponent: tabsComponent
            }

            RowLayout {
                visible: root.narrow && root.library
                spacing: 8
                Loader {
                    active: root.narrow && root.library
                    sourceComponent: sortComponent
                }
                IconButton {
                    objectName: "categoriesButtonNarrow"
                    glyph: "\u2AF6"
                    tip: I18n.tr("Categories", AppState.lang)
                    onClicked: {
                        root.remember()
                        root.screen.openCategories()
                    }
                }
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        CategoryList {
            id: sideCategories
            visible: root.wide && root.library
            screen: root.screen
            // The list keeps the focus once the prompt closes; its rows are made anew.
            onAskingForPin: root.returnFocus = sideCategories
            besideItem: root.showSplit ? splitView : grid
            Layout.preferredWidth: 250
            Layout.fillHeight: true
        }
        Rectangle {
            visible: sideCategories.visible
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Theme.outline
        }

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property string state: root.screen ? root.screen.body : "loading"

            BusyIndicator {
                objectName: "homeSpinner"
                anchors.centerIn: parent
                running: visible
                visible: body.state === "loading"
            }

            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 560)
                spacing: 16
                visible: body.state === "error"
                Label {
                    objectName: "errorText"
                    width: parent.width
                    text: root.screen ? root.screen.errorText : ""
                    color: Theme.textOnSurface
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                RaisedButton {
                    objectName: "retryButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: I18n.tr("RETRY", AppState.lang)
                    onClicked: root.screen.retry()
                }
            }

            Label {
                objectName: "emptyText"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 560)
                visible: body.state === "empty"
                text: root.screen ? root.screen.emptyText : ""
                color: Theme.mutedText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }

            LiveSplitView {
                id: splitView
                objectName: "liveSplit"
                anchors.fill: parent
                visible: root.showSplit && body.state === "grid"
                split: root.screen ? root.screen.split : null
                onVisibleChanged: if (root.screen) root.screen.split.active = visible
                Component.onCompleted: if (root.screen) root.screen.split.active = visible
            }

            GridView {
                id: grid
                objectName: "tileGrid"
                anchors.fill: parent
                anchors.margins: gap
                anchors.rightMargin: 0
                visible: body.state === "grid" && !root.showSplit
                clip: true
                activeFocusOnTab: true
                keyNavigationEnabled: true
                highlightFollowsCurrentItem: false
                boundsBehavior: Flickable.StopAtBounds
                cacheBuffer: 0
                model: root.screen ? root.screen.items : null

                readonly property bool poster: root.screen !== null && root.screen.posterTiles
                readonly property real gap: Theme.px(poster ? (root.wide ? 12 : 8) : 12)
                readonly property real maxTile: Theme.px(poster ? (root.width > 1300 ? 140 : root.wide ? 122 : 104)
                                                                : (root.lowWindow ? 160 : 200))
                readonly property real ratio: poster ? 0.62 : 1.15
                readonly property int columns: Math.max(1, Math.ceil(width / (maxTile + gap)))
                readonly property real tileWidth: Math.floor(width / columns - gap)
                cellWidth: width / columns
                cellHeight: Math.floor(tileWidth / ratio) + gap

                ScrollBar.vertical: ScrollBar {}

                property string placeKey: ""
                property int placeIndex: 0
                // The category whose list the grid shows.
                property string listCategory: ""
                onCountChanged: if (count === 0 && root.screen) listCategory = root.screen.selectedCategory
                // Entered with no current tile, the first one in sight shows the focus.
                onActiveFocusChanged: {
                    if (activeFocus && currentIndex < 0 && count > 0)
                        currentIndex = Math.min(count - 1,
                                Math.round((contentY - originY) / cellHeight) * columns)
                }
                onCurrentIndexChanged: {
                    if (currentIndex >= 0 && root.screen) {
                        placeIndex = currentIndex
                        placeKey = root.screen.items.keyAt(currentIndex)
                    }
                }

                Connections {
                    target: root.screen
                    // After a refresh of the section the same item stays current where it can.
                    function onListReplaced() {
                        // Another category is another list: it starts at its top.
                        const category = root.screen.selectedCategory
                        const another = category !== grid.listCategory
                        grid.listCategory = category
                        const row = another ? 0 : root.screen.items.findNear(grid.placeKey, grid.placeIndex)
                        const target = row >= 0 ? row : Math.min(grid.placeIndex, grid.count - 1)
                        if (target >= 0) {
                            grid.currentIndex = target
                            grid.positionViewAtIndex(target, GridView.Contain)
                        }
                    }
                    function onChannelReturned(row) {
                        if (row >= grid.count)
                            return
                        grid.currentIndex = row
                        grid.positionViewAtIndex(row, GridView.Contain)
                    }
                }

                // A held OK button opens the menu, as a long press does. Only a press that
                // began here counts, not the release of one that chose a menu row.
                property bool heldOpened: false
                property bool pressedHere: false
                Keys.onPressed: (event) => {
                    // The grid would step back into the row above; from the first column the
                    // arrow leads out of the grid, to the categories beside it.
                    const towardsRowStart = effectiveLayoutDirection === Qt.RightToLeft
                            ? Qt.Key_Right : Qt.Key_Left
                    if (event.key === towardsRowStart && currentIndex > 0
                            && currentIndex % columns === 0) {
                        event.accepted = KeyNav.move(currentItem, event.key)
                    } else if (KeyNav.activates(event.key) && currentIndex >= 0) {
                        if (!event.isAutoRepeat)
                            pressedHere = true
                        if (event.isAutoRepeat && pressedHere) {
                            if (!heldOpened) {
                                heldOpened = true
                                root.remember()
                                root.screen.menu(currentIndex)
                            }
                        }
                        event.accepted = true
                    } else if (event.key === Qt.Key_Menu || event.key === Qt.Key_Context1) {
                        root.remember()
                        root.screen.menu(currentIndex)
                        event.accepted = true
                    }
                }
                Keys.onReleased: (event) => {
                    if (KeyNav.activates(event.key) && !event.isAutoRepeat) {
                        if (pressedHere && !heldOpened && currentIndex >= 0)
                            root.screen.openEntry(currentIndex)
                        heldOpened = false
                        pressedHere = false
                        event.accepted = true
                    }
                }

                delegate: Item {
                    id: cell
                    required property int index
                    required property string name
                    required property string image
                    required property string rating
                    required property bool favorite
                    required property real progress
                    width: grid.cellWidth
                    height: grid.cellHeight

                    Tile {
                        // Anchored, so right to left the gap between tiles falls on the left.
                        anchors.left: parent.left
                        y: 0
                        width: grid.tileWidth
                        height: grid.cellHeight - grid.gap
                        name: cell.name
                        image: cell.image
                        rating: cell.rating
                        favorite: cell.favorite
                        progress: cell.progress
                        poster: grid.poster
                        showHeart: root.screen.section !== 4
                        current: grid.activeFocus && grid.currentIndex === cell.index
                        onActivated: {
                            grid.currentIndex = cell.index
                            root.screen.openEntry(cell.index)
                        }
                        onMenuRequested: {
                            grid.currentIndex = cell.index
                            root.screen.menu(cell.index)
                        }
                        onHeartClicked: root.screen.toggleFavoriteAt(cell.index)
                    }
                }
            }
        }
    }
}
