import QtQuick
import QtQuick.Controls
import Zelto

// The playlist setup page; its forms come with the setup screen itself.
Item {
    id: root

    property LoginScreen screen
    property Navigator navigator

    ToolButton {
        objectName: "backButton"
        visible: root.screen !== null && root.screen.canCancel
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 12
        text: AppState.rightToLeft ? "\u2192" : "\u2190"
        font.pixelSize: 24
        onClicked: root.screen.cancel()
    }

    Column {
        anchors.centerIn: parent
        spacing: 16

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/Zelto/assets/logo.png"
            width: 96
            height: 96
            fillMode: Image.PreserveAspectFit
        }

        Tx {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "ZELTO Player"
            font.pixelSize: 32
            font.bold: true
        }

        Label {
            objectName: "setupTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Playlist setup"
            color: Theme.mutedText
            font.pixelSize: 20
        }
    }

    AgreeLine {
        objectName: "agreeLine"
        navigator: root.navigator
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, 640)
    }
}
