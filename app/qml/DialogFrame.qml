import QtQuick
import QtQuick.Controls
import Zelto

// A modal dialog over the page: a dimmed backdrop, a centred panel with a title, its content
// and a row of buttons. A tap on the backdrop, Escape or Back dismisses it.
FocusScope {
    id: root

    property Navigator navigator
    property bool sheet: false
    property string title
    property int preferredWidth: 420
    default property alias content: body.data
    property alias actions: actionRow.data
    readonly property bool focusLayer: true
    readonly property bool modal: true

    signal dismissed()

    function goBack() { dismissed() }

    anchors.fill: parent
    focus: true

    Rectangle {
        anchors.fill: parent
        color: "#99000000"
        MouseArea {
            anchors.fill: parent
            onClicked: root.dismissed()
        }
    }

    Rectangle {
        id: panel
        objectName: "dialogPanel"
        anchors.centerIn: parent
        width: Math.min(root.preferredWidth, root.width - 32)
        height: Math.min(layout.implicitHeight + 48, root.height - 32)
        radius: 16
        color: Theme.surface
        border.color: Theme.outline

        // Swallows taps on the panel so they never reach the backdrop.
        MouseArea { anchors.fill: parent }

        Flickable {
            id: scroller
            anchors.fill: parent
            anchors.margins: 24
            contentHeight: layout.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: layout
                width: scroller.width
                spacing: 16

                Label {
                    objectName: "dialogTitle"
                    width: parent.width
                    text: root.title
                    color: Theme.textOnSurface
                    font.pixelSize: 20
                    font.bold: true
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    visible: text !== ""
                }

                Column {
                    id: body
                    width: parent.width
                    spacing: 12
                }

                Row {
                    id: actionRow
                    anchors.right: parent.right
                    spacing: 12
                    // Translations do not agree on the buttons' case, so the row sets one.
                    onChildrenChanged: {
                        for (let i = 0; i < children.length; ++i) {
                            if (children[i].font !== undefined)
                                children[i].font.capitalization = Font.AllUppercase
                        }
                    }
                }
            }
        }
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            root.dismissed()
            event.accepted = true
        }
    }

    Component.onCompleted: forceActiveFocus()
}
