import QtQuick
import QtQuick.Controls
import Zelto

Button {
    id: control

    implicitWidth: Math.max(Theme.buttonMinWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Theme.buttonMinHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 20
    rightPadding: 20
    font.bold: true

    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        // Long translations shrink to fit before they are cut.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 11
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: Theme.buttonRadius
        color: !control.enabled ? Qt.darker(Theme.buttonColor, 1.8)
             : control.down ? Qt.darker(Theme.buttonColor, 1.25)
             : control.hovered || control.visualFocus ? Qt.lighter(Theme.buttonColor, 1.12)
             : Theme.buttonColor
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.textOnSurface
    }
}
