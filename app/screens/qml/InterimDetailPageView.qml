import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelto
import "SpatialNav.js" as Nav

// A title's picture and name with "Watch Now".
Page {
    id: root

    property InterimDetailPage screen
    property Navigator navigator

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        background: Rectangle { color: Theme.surface }
        RowLayout {
            anchors.fill: parent
            BackButton {
                id: back
                objectName: "detailBack"
                onClicked: root.navigator.close(root.screen)
            }
            Label {
                text: root.screen ? root.screen.title : ""
                font.pixelSize: 20
                font.bold: true
                color: Theme.textOnSurface
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
            }
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 20

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 180
            height: 260
            visible: status === Image.Ready
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: 240
            source: root.screen && root.screen.image.startsWith("http")
                    ? "image://net/" + encodeURIComponent(root.screen.image) : ""
        }
        Label {
            width: parent.width
            text: root.screen ? root.screen.title : ""
            color: Theme.textOnSurface
            font.pixelSize: 24
            font.bold: true
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
        }
        RaisedButton {
            id: watch
            objectName: "watchNow"
            anchors.horizontalCenter: parent.horizontalCenter
            text: I18n.tr("Watch Now", AppState.lang)
            enabled: root.screen && !root.screen.busy
            onClicked: root.screen.watch()
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: visible
            visible: root.screen ? root.screen.busy : false
        }
        Label {
            width: parent.width
            visible: text !== ""
            text: root.screen ? root.screen.error : ""
            color: Theme.error
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Keys.onPressed: (event) => {
        const focused = root.Window.activeFocusItem
        if (Nav.isBack(event.key)) {
            root.navigator.close(root.screen)
            event.accepted = true
        } else if (Nav.isActivate(event.key)) {
            if (focused && typeof focused.clicked === "function") {
                focused.clicked()
                event.accepted = true
            }
        } else if (Nav.directionOf(event.key) !== "") {
            event.accepted = Nav.move(root, focused, Nav.directionOf(event.key))
        }
    }

    Component.onCompleted: watch.forceActiveFocus(Qt.TabFocusReason)
}
