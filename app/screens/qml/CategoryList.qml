import QtQuick
import QtQuick.Controls
import Zelto

// The category list of a section: "All", the categories that are not hidden and, with a PIN
// and locked categories, the row that shows or hides them.
ListView {
    id: list

    property HomeScreen screen

    objectName: "categoryList"
    clip: true
    activeFocusOnTab: true
    keyNavigationEnabled: true
    highlightMoveDuration: 0
    boundsBehavior: Flickable.StopAtBounds
    model: screen ? screen.categories : []

    // The categories listed when the user asked to show the locked ones, to find which came back.
    property var idsBeforeUnlock: null

    // A new list keeps the selected row current; once locked categories show, the first of them.
    onModelChanged: {
        const before = idsBeforeUnlock
        idsBeforeUnlock = null
        if (before) {
            for (let j = 0; j < count; ++j) {
                if (model[j].kind === "category" && before.indexOf(model[j].id) < 0) {
                    currentIndex = j
                    positionViewAtIndex(j, ListView.Contain)
                    return
                }
            }
        }
        for (let i = 0; i < count; ++i) {
            if (model[i].selected) {
                currentIndex = i
                return
            }
        }
    }

    // Before the PIN prompt opens for the row that shows locked categories.
    signal askingForPin()

    function activate(entry) {
        if (entry.kind === "all")
            list.screen.pickAll()
        else if (entry.kind === "category")
            list.screen.pickCategory(entry.id)
        else {
            if (entry.name === "Show locked categories")
                list.idsBeforeUnlock = list.model.map((row) => row.id)
            list.askingForPin()
            list.screen.toggleLocked()
        }
    }

    // What lies beside the list, where the arrow away from the window's edge leads from any row;
    // nearest-control search would pick the header from the top rows.
    property Item besideItem: null

    Keys.onPressed: (event) => {
        const towardsBeside = effectiveLayoutDirection === Qt.RightToLeft ? Qt.Key_Left
                                                                          : Qt.Key_Right
        if (event.key === towardsBeside && besideItem && besideItem.visible) {
            besideItem.forceActiveFocus(Qt.TabFocusReason)
            event.accepted = true
        } else if (KeyNav.chooses(event.key) && currentIndex >= 0) {
            activate(model[currentIndex])
            event.accepted = true
        }
    }

    delegate: ItemDelegate {
        id: row
        required property var modelData
        required property int index
        width: list.width
        height: 44
        focusPolicy: Qt.NoFocus
        highlighted: modelData.selected
        onClicked: {
            list.currentIndex = index
            list.activate(modelData)
        }

        background: Rectangle {
            color: row.highlighted ? Qt.darker(Theme.primary, 1.8) : "transparent"
            border.width: list.activeFocus && list.currentIndex === row.index ? 3 : 0
            // The usual ring would barely show on the selected row's fill.
            border.color: row.highlighted ? "white" : "#8FB0FF"
            radius: 6
        }
        contentItem: Label {
            text: row.modelData.kind === "all" ? I18n.tr("All", AppState.lang)
                : row.modelData.kind === "lock"
                  ? (row.modelData.name === "Hide locked categories" ? "\uD83D\uDD12 " : "\uD83D\uDD13 ")
                    + row.modelData.name
                  : row.modelData.name
            color: row.highlighted ? "white" : Theme.textOnSurface
            font.bold: row.highlighted
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
        }
    }
}
