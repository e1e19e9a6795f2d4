import QtQuick
import QtQuick.Controls
import Zelto

// The back arrow of a page; it points the other way right to left.
ToolButton {
    id: control

    text: AppState.rightToLeft ? "\u2192" : "\u2190"
    font.pixelSize: 24
    implicitWidth: 48
    implicitHeight: 48

    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.textOnSurface
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: Theme.buttonRadius
        color: control.down ? Theme.outline : control.hovered ? Theme.surface : "transparent"
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
}
