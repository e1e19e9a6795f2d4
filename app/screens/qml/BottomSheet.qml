import QtQuick
import QtQuick.Controls
import Zelto
import "SpatialNav.js" as Nav

// A panel rising from the bottom over a dimmed page; Back or a click outside closes it, and
// the focus goes back to where it was.
FocusScope {
    id: sheet

    property QtObject screen
    property Navigator navigator
    property bool sheetKind: true
    property real panelHeight: implicitPanelHeight
    property real implicitPanelHeight: 300
    default property alias content: panel.data
    property Item previousFocus: null
    // What takes the focus once the sheet shows.
    property Item initialFocus: null

    anchors.fill: parent
    focus: true

    function dismiss(result) {
        if (sheet.navigator && sheet.screen)
            sheet.navigator.close(sheet.screen, result)
    }

    Rectangle {
        anchors.fill: parent
        color: "#99000000"
        MouseArea {
            anchors.fill: parent
            onClicked: sheet.dismiss(undefined)
        }
    }

    Rectangle {
        id: panel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.min(sheet.panelHeight, sheet.height)
        color: Theme.surface
        radius: 14
        MouseArea { anchors.fill: parent }
    }

    Keys.onPressed: (event) => {
        if (Nav.isBack(event.key)) {
            sheet.dismiss(undefined)
            event.accepted = true
        }
    }

    Component.onCompleted: {
        previousFocus = sheet.Window.activeFocusItem
        sheet.forceActiveFocus()
        Qt.callLater(() => {
            if (sheet.initialFocus)
                sheet.initialFocus.forceActiveFocus(Qt.TabFocusReason)
        })
    }
    Component.onDestruction: {
        if (previousFocus)
            previousFocus.forceActiveFocus(Qt.TabFocusReason)
    }
}
