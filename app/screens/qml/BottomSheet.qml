import QtQuick
import QtQuick.Controls
import Zelto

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
    // What takes the focus once the sheet shows.
    property Item initialFocus: null
    // The arrows stay inside the sheet, and the page under it keeps its hands off the focus.
    readonly property bool focusLayer: true
    readonly property bool modal: true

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
        if (KeyNav.goesBack(event.key, sheet.Window.activeFocusItem)) {
            sheet.dismiss(undefined)
            event.accepted = true
        }
    }

    // The navigator gives the focus back to what opened the sheet once it has closed.
    Component.onCompleted: {
        sheet.forceActiveFocus()
        Qt.callLater(() => {
            if (sheet.initialFocus)
                sheet.initialFocus.forceActiveFocus(Qt.TabFocusReason)
            else
                KeyNav.focusFirst(sheet)
        })
    }
}
