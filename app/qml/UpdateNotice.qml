import QtQuick
import QtQuick.Controls
import Zelto

// The bar at the top of the home page while a newer version exists; activating it opens the
// download. Hidden while `version` is empty.
AbstractButton {
    id: root

    property Navigator navigator
    property string version
    property string url

    visible: version !== ""
    focusPolicy: Qt.StrongFocus
    implicitHeight: visible ? Math.max(40, label.implicitHeight + 16) : 0
    implicitWidth: label.implicitWidth + 32
    hoverEnabled: true
    onClicked: UpdateLinks.open(root.navigator, root.url)

    Keys.onPressed: (event) => {
        if (KeyNav.activates(event.key) && !event.isAutoRepeat) {
            root.clicked()
            event.accepted = true
        }
    }

    background: Rectangle {
        color: root.down ? Qt.darker(Theme.primary, 1.2)
             : root.hovered || root.activeFocus ? Qt.lighter(Theme.primary, 1.1) : Theme.primary
        border.width: root.activeFocus ? 2 : 0
        border.color: Theme.textOnSurface
    }

    contentItem: Label {
        id: label
        objectName: "updateNoticeText"
        textFormat: Text.PlainText
        // The same English sentence in every language.
        text: "Version " + root.version + " is available. Click to download."
        color: Theme.buttonText
        font.bold: true
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
