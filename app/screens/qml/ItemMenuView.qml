import QtQuick
import QtQuick.Controls
import Zelto

// The menu of one tile: its name, then what can be done with it.
BottomSheet {
    id: root

    property bool sheet: true
    readonly property var menu: screen

    implicitPanelHeight: column.implicitHeight + 32

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 4

        Label {
            objectName: "menuTitle"
            width: parent.width
            text: root.menu ? root.menu.name : ""
            font.bold: true
            font.pixelSize: 18
            color: Theme.textOnSurface
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignLeft
            bottomPadding: 8
        }

        Repeater {
            id: rows
            model: root.menu ? root.menu.rows : []
            ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "menuRow_" + modelData.action
                width: column.width
                height: 48
                enabled: modelData.enabled
                focus: index === 0
                opacity: enabled ? 1 : 0.35
                text: modelData.translated ? I18n.tr(modelData.label, AppState.lang) : modelData.label
                onClicked: root.dismiss(modelData.action)
                Keys.onPressed: (event) => {
                    if (KeyNav.activates(event.key)) {
                        row.clicked()
                        event.accepted = true
                    } else if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
                        const step = event.key === Qt.Key_Down ? 1 : -1
                        for (let i = row.index + step; i >= 0 && i < rows.count; i += step) {
                            const next = rows.itemAt(i)
                            if (next.enabled) {
                                next.forceActiveFocus(Qt.TabFocusReason)
                                break
                            }
                        }
                        event.accepted = true
                    }
                }
                contentItem: Label {
                    text: (row.modelData.action === "favorite" ? "\u2665  " : "") + row.text
                    color: Theme.textOnSurface
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 8
                    color: row.down || row.hovered ? Theme.outline : "transparent"
                    border.width: row.activeFocus ? 2 : 0
                    border.color: "#8FB0FF"
                }
            }
        }
    }

    initialFocus: rows.count > 0 && rows.itemAt(0).enabled ? rows.itemAt(0) : null
}
