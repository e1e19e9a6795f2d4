import QtQuick
import QtQuick.Controls
import Zelto

// The notice under the setup form, with the terms as a link.
Label {
    id: root

    property Navigator navigator

    objectName: "agreeLine"

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    textFormat: Text.StyledText
    // Pixel sizes are whole numbers; 12.5 logical pixels are 9.375 points at 96 dots per inch.
    font.pointSize: 9.375
    lineHeight: 1.5
    color: Qt.rgba(1, 1, 1, 0.5)
    linkColor: "#6EA2FF"
    text: escaped(I18n.tr("By using this application, you agree to the following", AppState.lang))
          + " <a href=\"terms\"><u>"
          + escaped(I18n.tr("Terms & Conditions", AppState.lang)) + "</u></a>"
    onLinkActivated: LegalPages.open(root.navigator, "terms")

    // The link is reached and opened from the keyboard too.
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (KeyNav.chooses(event.key)) {
            LegalPages.open(root.navigator, "terms")
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: -4
        radius: 6
        color: "transparent"
        visible: root.activeFocus
        border.width: 2
        border.color: Theme.primary
    }

    HoverHandler {
        cursorShape: root.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
