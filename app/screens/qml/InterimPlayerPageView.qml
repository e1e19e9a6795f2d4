import QtQuick
import QtQuick.Controls
import Zelto
import "SpatialNav.js" as Nav

// A plain full-window picture of the title being played, with Back to leave.
FocusScope {
    id: root

    property InterimPlayerPage screen
    property Navigator navigator

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    VideoOutput {
        objectName: "video"
        anchors.fill: parent
        player: root.screen && root.screen.core ? root.screen.core.player : null
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: visible
        visible: root.screen && root.screen.core ? root.screen.core.buffering && !root.screen.core.hasError : true
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 600)
        spacing: 16
        visible: root.screen && root.screen.core ? root.screen.core.hasError : false
        Label {
            width: parent.width
            text: root.screen && root.screen.core ? root.screen.core.errorText : ""
            color: "white"
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        RaisedButton {
            id: retry
            anchors.horizontalCenter: parent.horizontalCenter
            text: I18n.tr("TRY AGAIN", AppState.lang)
            onClicked: root.screen.core.retry()
        }
    }

    Row {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 8
        BackButton {
            id: back
            objectName: "playerBack"
            onClicked: root.navigator.close(root.screen)
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: root.screen ? root.screen.title : ""
            color: "white"
            font.pixelSize: 18
            elide: Text.ElideRight
            width: Math.min(implicitWidth, root.width - 100)
            style: Text.Outline
            styleColor: "#A0000000"
        }
    }

    Keys.onPressed: (event) => {
        if (Nav.isBack(event.key)) {
            root.navigator.close(root.screen)
            event.accepted = true
        } else if (Nav.isActivate(event.key)) {
            const focused = root.Window.activeFocusItem
            if (focused && typeof focused.clicked === "function") {
                focused.clicked()
                event.accepted = true
            }
        } else if (Nav.directionOf(event.key) !== "") {
            event.accepted = Nav.move(root, root.Window.activeFocusItem, Nav.directionOf(event.key))
        }
    }

    Component.onCompleted: {
        back.forceActiveFocus(Qt.TabFocusReason)
        root.screen.start()
    }
    Component.onDestruction: if (root.screen) root.screen.stop()
}
