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
    focusPolicy: Qt.StrongFocus
    leftPadding: 6
    rightPadding: 6
    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    implicitHeight: row.implicitHeight + 8
    hoverEnabled: true
    onClicked: copied()

    contentItem: Row {
        id: row
        // The gaps are spacing rather than blanks in the texts, so they survive right-to-left.
        spacing: 10
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            color: Theme.mutedText
            font.pixelSize: 16
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.value
            color: Theme.textOnSurface
            font.family: "monospace"
            font.bold: true
            font.pixelSize: 16
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "\u29C9"
            color: root.hovered || root.activeFocus ? Theme.primary : Theme.mutedText
            font.pixelSize: 16
        }
    }

    background: Rectangle {
        radius: 6
        color: "transparent"
        border.width: root.activeFocus ? 2 : 0
        border.color: Theme.primary
    }
}
