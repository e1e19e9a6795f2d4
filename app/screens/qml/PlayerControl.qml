import QtQuick
import QtQuick.Controls
import Zelto

// One control of the player's overlay or panel: an icon, optionally a label below it. It never
// takes the focus from a click, so the keys stay with the player; the arrows bring the focus
// here, and Enter presses it like Space does.
AbstractButton {
    id: control

    property string iconName
    property bool iconMirrored: false
    property int iconSize: 24
    property bool round: true
    property bool filled: false
    focusPolicy: Qt.TabFocus
    padding: 8
    implicitWidth: Math.max(round ? iconSize + 2 * padding : 0, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    Keys.onPressed: (event) => {
        if (KeyNav.activates(event.key)) {
            if (!event.isAutoRepeat)
                control.clicked()
            event.accepted = true
        }
    }

    contentItem: Column {
        spacing: 4
        PlayerIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: control.iconSize
            height: control.iconSize
            name: control.iconName
            mirrored: control.iconMirrored
            color: Theme.textOnSurface
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: control.text !== ""
            text: control.text
            color: Theme.textOnSurface
            font.pixelSize: 13
        }
    }

    background: Rectangle {
        radius: control.round ? height / 2 : 10
        color: control.filled ? Theme.primary
             : control.down ? "#66FFFFFF"
             : control.hovered ? "#33FFFFFF"
             : control.round ? "#26000000" : "transparent"
        border.width: control.activeFocus ? 3 : 0
        border.color: Theme.textOnSurface
    }
}
