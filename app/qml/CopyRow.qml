import QtQuick
import QtQuick.Controls
import Zelto

// "Label  VALUE ⧉": a tap copies the value; nothing to tap while the value is empty.
AbstractButton {
    id: root

    property string label
    property string value

    signal copied()

    enabled: value !== ""
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 8
    hoverEnabled: true
    onClicked: copied()

    contentItem: Row {
        id: row
        spacing: 0
        Text {
            text: root.label + "  "
            color: Theme.mutedText
            font.pixelSize: 16
        }
        Text {
            text: root.value
            color: Theme.textOnSurface
            font.family: "monospace"
            font.bold: true
            font.pixelSize: 16
        }
        Text {
            text: "  \u29C9"
            color: root.hovered || root.visualFocus ? Theme.primary : Theme.mutedText
            font.pixelSize: 16
        }
    }
}
