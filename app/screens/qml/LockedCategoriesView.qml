import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelto

// The categories of the three sections, each with a check box that locks it at once.
Page {
    id: root

    property LockedCategories screen
    property Navigator navigator
    readonly property bool ready: screen !== null
    readonly property bool focusLayer: true

    function goBack() { root.navigator.close(root.screen) }

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        background: Rectangle { color: Theme.surface }
        RowLayout {
            anchors.fill: parent
            BackButton {
                objectName: "lockedBack"
                onClicked: root.goBack()
            }
            Tx {
                objectName: "lockedTitle"
                source: "Locked categories"
                font.pixelSize: 20
                font.bold: true
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
            }
        }
    }

    BusyIndicator {
        objectName: "lockedBusy"
        anchors.centerIn: parent
        running: visible
        visible: root.ready && root.screen.loading
    }

    Tx {
        objectName: "lockedEmpty"
        anchors.centerIn: parent
        visible: root.ready && !root.screen.loading && list.count === 0
        source: "No categories to show"
        color: Theme.mutedText
    }

    ListView {
        id: list
        objectName: "lockedList"
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        visible: root.ready && !root.screen.loading
        model: root.ready ? root.screen.rows : null
        clip: true
        focus: true
        activeFocusOnTab: true
        keyNavigationEnabled: false
        highlightMoveDuration: 0
        ScrollBar.vertical: ScrollBar {}

        // Headings are passed over: the current row is always a category.
        function step(delta) {
            let i = currentIndex + delta
            while (i >= 0 && i < count && root.screen.isHeading(i))
                i += delta
            if (i >= 0 && i < count) {
                currentIndex = i
                positionViewAtIndex(i, ListView.Contain)
                if (i === 1)
                    positionViewAtBeginning()
                return true
            }
            return false
        }

        onCountChanged: {
            if (count > 0 && (currentIndex < 0 || currentIndex >= count)) {
                currentIndex = -1
                step(1)
            }
        }

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Down) {
                event.accepted = step(1)
            } else if (event.key === Qt.Key_Up) {
                event.accepted = step(-1)
            } else if (KeyNav.chooses(event.key)) {
                root.screen.toggle(currentIndex)
                event.accepted = true
            }
        }

        delegate: Item {
            id: row
            required property int index
            required property string kind
            required property string label
            required property bool checked
            readonly property bool current: ListView.isCurrentItem

            width: list.width
            height: kind === "heading" ? 48 : 44

            Label {
                visible: row.kind === "heading"
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                verticalAlignment: Text.AlignBottom
                bottomPadding: 6
                text: I18n.tr(row.label, AppState.lang)
                font.bold: true
                font.pixelSize: 17
                color: Theme.textOnSurface
                horizontalAlignment: Text.AlignLeft
            }

            Rectangle {
                visible: row.kind !== "heading"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                radius: Theme.fieldRadius
                color: rowMouse.containsMouse ? Theme.surface : "transparent"
                border.width: row.current && list.activeFocus ? 2 : 0
                border.color: Theme.primary

                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        list.currentIndex = row.index
                        root.screen.toggle(row.index)
                    }
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 8
                    Label {
                        text: row.label
                        color: Theme.textOnSurface
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                    }
                    CheckBox {
                        objectName: "lockBox"
                        checked: row.checked
                        focusPolicy: Qt.NoFocus
                        onToggled: {
                            list.currentIndex = row.index
                            root.screen.setChecked(row.index, checked)
                        }
                    }
                }
            }
        }
    }
}
