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
    font.pixelSize: Theme.px(16)
    background: Rectangle {
        implicitWidth: Theme.px(200)
        implicitHeight: Theme.px(40)
        // The row under the arrows is filled; one only under the mouse pointer is lightened.
        color: item.activeFocus || (item.highlighted && !item.hovered) ? Theme.focusFill
             : item.hovered ? Theme.hoverFill : "transparent"
        border.width: item.activeFocus ? 2 : 0
        border.color: Theme.focusRing
        radius: 4
    }
}
