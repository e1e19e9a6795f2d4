import QtQuick
import QtQuick.Controls
import Zelto

// The channel picker of a multi-screen tile: a search field over the channels whose names
// hold what was typed. Down leads from the field into the list, Enter chooses, Escape or a tap
// beside the dialog closes it without a channel.
FocusScope {
    id: root

    property ChannelPicker screen
    property Navigator navigator
    property bool sheet: false
    readonly property bool ready: screen !== null
    readonly property bool focusLayer: true
    readonly property bool modal: true

    anchors.fill: parent
    focus: true

    function dismiss() {
        if (root.ready)
            root.screen.dismiss()
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            root.dismiss()
            event.accepted = true
        } else if (KeyNav.activates(event.key)) {
            // The field passes Enter on once it has moved the focus to the list; the window
            // would press the list's row with it.
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#99000000"
        MouseArea {
            anchors.fill: parent
            onClicked: root.dismiss()
        }
    }

    Rectangle {
        id: panel
        objectName: "pickerPanel"
        anchors.centerIn: parent
        width: Math.min(460, root.width - 32)
        height: Math.min(520, root.height - 32)
        radius: 16
        color: Theme.surface
        border.color: Theme.outline

        MouseArea { anchors.fill: parent }

        Item {
            id: searchRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 16
            height: field.implicitHeight

            Text {
                id: searchIcon
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                text: "\uD83D\uDD0D"
                color: Theme.mutedText
                font.pixelSize: 18
                horizontalAlignment: Text.AlignHCenter
            }

            TvTextField {
                id: field
                objectName: "pickerSearch"
                anchors.left: searchIcon.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                focus: true
                hint: I18n.tr("Search channel", AppState.lang)
                text: root.ready ? root.screen.query : ""
                onEdited: (value) => root.screen.query = value
                // Enter leads to the first match, so a search and two presses pick a channel.
                onSubmitted: {
                    if (list.count > 0) {
                        list.currentIndex = 0
                        list.forceActiveFocus(Qt.TabFocusReason)
                    }
                }
            }
        }

        ListView {
            id: list
            objectName: "pickerList"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: searchRow.bottom
            anchors.bottom: parent.bottom
            anchors.margins: 12
            anchors.topMargin: 12
            clip: true
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            boundsBehavior: Flickable.StopAtBounds
            model: root.ready ? root.screen.rows : []
            ScrollBar.vertical: ScrollBar {}

            Keys.onPressed: (event) => {
                if (KeyNav.chooses(event.key)) {
                    if (!event.isAutoRepeat && list.currentIndex >= 0)
                        root.screen.choose(list.currentIndex)
                    event.accepted = true
                } else if (event.key === Qt.Key_Up && list.currentIndex <= 0) {
                    field.forceActiveFocus(Qt.BacktabFocusReason)
                    event.accepted = true
                }
            }

            delegate: ItemDelegate {
                id: row
                required property int index
                required property string modelData
                width: list.width
                height: 44
                focusPolicy: Qt.NoFocus
                onClicked: root.screen.choose(index)

                background: Rectangle {
                    radius: 8
                    color: row.ListView.isCurrentItem && list.activeFocus ? "#332F6BFF"
                         : row.hovered ? "#22FFFFFF" : "transparent"
                    border.width: row.ListView.isCurrentItem && list.activeFocus ? 2 : 0
                    border.color: "#8FB0FF"
                }
                contentItem: Label {
                    text: row.modelData
                    color: Theme.textOnSurface
                    font.pixelSize: 15
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    Component.onCompleted: field.forceActiveFocus(Qt.TabFocusReason)
}
