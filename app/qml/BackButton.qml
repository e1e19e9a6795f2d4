import QtQuick
import QtQuick.Controls
import Zelto

// The back arrow of a page; it points the other way right to left.
ToolButton {
    id: control

    // Pages give the focus to their first control other than this one.
    readonly property bool backControl: true

    text: AppState.rightToLeft ? "\u2192" : "\u2190"
    focusPolicy: Qt.StrongFocus
    Accessible.name: I18n.tr("Back", AppState.lang)
    font.pixelSize: Theme.px(24)
    implicitWidth: Theme.px(48)
    implicitHeight: Theme.px(48)

    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.textOnSurface
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: Theme.buttonRadius
        color: control.down ? Theme.outline : control.activeFocus ? Theme.focusFill
             : control.hovered ? Theme.hoverFill : "transparent"
        border.width: control.activeFocus ? 2 : 0
        border.color: Theme.focusRing
    }
}
