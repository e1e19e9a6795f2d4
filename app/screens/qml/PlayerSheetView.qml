import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelto

// A sheet of the player rising from the bottom: a menu whose rows are chosen with the arrows
// and Enter, or the information sheet. Escape, Back or a tap beside it closes it.
FocusScope {
    id: root

    property PlayerSheet screen
    property Navigator navigator
    property bool sheet: true
    readonly property bool ready: screen !== null

    anchors.fill: parent
    focus: true

    Component.onCompleted: {
        let first = 0
        if (root.ready) {
            for (let i = 0; i < root.screen.rows.length; ++i) {
                if (root.screen.rows[i].checked) {
                    first = i
                    break
                }
            }
        }
        rows.currentIndex = first
        rows.forceActiveFocus()
        body.shown = true
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back || event.key === Qt.Key_Backspace) {
            root.screen.dismiss()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#66000000"
        MouseArea {
            anchors.fill: parent
            onClicked: root.screen.dismiss()
        }
    }

    Rectangle {
        id: body
        objectName: "sheetBody"
        width: Math.min(root.width, 640)
        height: Math.min(root.height * 0.85, column.implicitHeight + 24)
        anchors.horizontalCenter: parent.horizontalCenter
        property bool shown: false
        y: shown ? root.height - height : root.height
        radius: 16
        color: Theme.surface

        Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8

            Label {
                objectName: "sheetTitle"
                visible: text !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: root.ready ? root.screen.title : ""
                color: Theme.textOnSurface
                font.bold: true
                font.pixelSize: 18
                horizontalAlignment: Text.AlignLeft
            }

            ListView {
                id: rows
                objectName: "sheetRows"
                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitHeight: contentHeight
                clip: true
                keyNavigationEnabled: true
                highlightMoveDuration: 0
                model: root.ready ? root.screen.rows : []

                Keys.onPressed: (event) => {
                    if (KeyNav.chooses(event.key)) {
                        if (!event.isAutoRepeat)
                            root.screen.choose(rows.currentIndex)
                        event.accepted = true
                    }
                }

                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property var modelData
                    width: rows.width
                    height: root.screen.info ? 64 : 52
                    focusPolicy: Qt.NoFocus
                    onClicked: root.screen.choose(index)

                    background: Rectangle {
                        radius: 8
                        color: row.hovered ? "#22FFFFFF" : "transparent"
                        border.width: row.ListView.isCurrentItem && rows.activeFocus ? 3 : 0
                        border.color: Theme.primary
                    }

                    contentItem: RowLayout {
                        spacing: 12
                        Column {
                            Layout.fillWidth: true
                            Label {
                                width: parent.width
                                visible: root.screen.info
                                text: row.modelData.value
                                color: Theme.textOnSurface
                                font.pixelSize: 17
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                            }
                            Label {
                                width: parent.width
                                text: row.modelData.label
                                color: root.screen.info ? Theme.mutedText : Theme.textOnSurface
                                font.pixelSize: root.screen.info ? 13 : 16
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                        PlayerIcon {
                            visible: row.modelData.checked === true
                            name: "check"
                            color: Theme.primary
                            width: 22
                            height: 22
                        }
                    }
                }
            }
        }
    }
}
