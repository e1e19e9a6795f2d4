import QtQuick
import QtQuick.Controls
import Zelto

// A legal page laid out line by line; every line can be selected and copied.
Column {
    id: root

    property var lines: []
    readonly property color accent: "#6EA2FF"

    spacing: 0

    Repeater {
        model: root.lines

        delegate: Item {
            id: line

            required property var modelData
            readonly property string kind: modelData.kind
            readonly property int above: kind === "heading" ? 22 : kind === "title" ? 0
                                       : kind === "updated" ? 0 : 4
            readonly property int below: kind === "title" ? 0 : (kind === "heading"
                                         || kind === "updated") ? 6 : 0

            width: root.width
            height: above + content.height + below + (kind === "title" ? bar.height + 16 : 0)

            Rectangle {
                id: dot
                visible: line.kind === "bullet"
                width: 6
                height: 6
                radius: 3
                color: root.accent
                anchors.left: parent.left
                anchors.leftMargin: 6
                y: line.above + body.font.pixelSize * 0.75
            }

            Column {
                id: content
                y: line.above
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: line.kind === "bullet" ? 20 : 0

                TextEdit {
                    id: body
                    width: parent.width
                    text: line.modelData.text
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    horizontalAlignment: TextEdit.AlignLeft
                    selectionColor: Theme.primary
                    selectedTextColor: Theme.textOnSurface
                    color: line.kind === "title" ? Theme.textOnSurface
                         : line.kind === "heading" ? root.accent
                         : line.kind === "updated" ? Qt.rgba(1, 1, 1, 0.54)
                         : Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: line.kind === "title" ? 24 : line.kind === "updated" ? 13 : 15
                    font.weight: line.kind === "title" ? Font.ExtraBold
                               : line.kind === "heading" ? Font.Bold : Font.Normal
                    font.letterSpacing: line.kind === "heading" ? 0.4 : 0
                }
            }

            Rectangle {
                id: bar
                visible: line.kind === "title"
                width: 48
                height: 3
                radius: 2
                color: root.accent
                anchors.left: parent.left
                y: content.y + content.height + 10
            }
        }
    }
}
