import QtQuick
import QtQuick.Controls
import Zelto

Button {
    id: control

    implicitWidth: Math.max(Theme.buttonMinWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Theme.buttonMinHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: Theme.px(20)
    rightPadding: Theme.px(20)
    font.bold: true

    // Enter, keypad Enter and the remote's OK press the button as Space does.
    Keys.onPressed: (event) => {
        if (KeyNav.activates(event.key) && !event.isAutoRepeat) {
            control.clicked()
            event.accepted = true
        }
    }

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.flat ? Theme.textOnSurface : Theme.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        // Long translations shrink to fit before they are cut.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 11
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: Theme.buttonRadius
        color: control.flat
               ? (control.down ? Theme.outline : control.activeFocus ? Theme.focusFill
                  : control.hovered ? Theme.hoverFill : "transparent")
               : !control.enabled ? Qt.darker(Theme.buttonColor, 1.8)
               : control.down ? Qt.darker(Theme.buttonColor, 1.25)
               : control.activeFocus ? Qt.lighter(Theme.buttonColor, 1.25)
               : control.hovered ? Qt.lighter(Theme.buttonColor, 1.08)
               : Theme.buttonColor
        // Only keyboard focus draws the ring, so the pointer passing over never looks like it.
        border.width: control.activeFocus ? 3 : control.flat ? 1 : 0
        border.color: control.activeFocus ? Theme.textOnSurface : Theme.outline
    }
}
