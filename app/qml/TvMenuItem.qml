import QtQuick
import QtQuick.Controls
import Zelto

// A row of a popup menu that a remote can use: OK picks it, the row under the arrows reads from
// across the room, and it mirrors for right-to-left languages, which a popup does not inherit
// from the page.
MenuItem {
    id: item
    LayoutMirroring.enabled: AppState.rightToLeft
    LayoutMirroring.childrenInherit: true
    Keys.onReturnPressed: triggered()
    Keys.onEnterPressed: triggered()
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        color: item.highlighted ? Qt.rgba(0.18, 0.42, 1, 0.35) : "transparent"
        border.width: item.activeFocus ? 2 : 0
        border.color: "#8FB0FF"
        radius: 4
    }
}
