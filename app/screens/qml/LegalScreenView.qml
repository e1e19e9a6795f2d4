import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelto

Page {
    id: root

    property LegalScreen screen
    property Navigator navigator

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        background: Rectangle { color: Theme.surface }
        RowLayout {
            anchors.fill: parent
            BackButton {
                objectName: "legalBack"
                onClicked: root.navigator.close(root.screen)
            }
            Label {
                objectName: "legalTitle"
                text: root.screen ? I18n.tr(root.screen.titleKey, AppState.lang) : ""
                font.pixelSize: 20
                font.bold: true
                color: Theme.textOnSurface
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: visible
        visible: root.screen !== null && root.screen.state === "loading"
    }

    ScrollView {
        id: scroller
        objectName: "legalScroller"
        anchors.fill: parent
        visible: root.screen !== null && root.screen.state === "shown"
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        // The text scrolls from the keyboard and the remote too.
        activeFocusOnTab: true
        function scrollBy(delta) {
            const flick = scroller.contentItem
            flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height,
                                                  flick.contentY + delta))
        }
        Keys.onPressed: (event) => {
            const page = scroller.height - 40
            const steps = { [Qt.Key_Down]: 60, [Qt.Key_Up]: -60,
                            [Qt.Key_PageDown]: page, [Qt.Key_PageUp]: -page }
            if (event.key in steps) {
                const before = scroller.contentItem.contentY
                scrollBy(steps[event.key])
                // At either end the arrow moves on to the controls around.
                event.accepted = scroller.contentItem.contentY !== before
                        || event.key === Qt.Key_PageDown || event.key === Qt.Key_PageUp
            }
        }

        Rectangle {
            parent: scroller
            anchors.fill: parent
            color: "transparent"
            border.width: 2
            border.color: Theme.primary
            visible: scroller.activeFocus
            z: 5
        }

        Item {
            width: scroller.availableWidth
            implicitHeight: text.implicitHeight + 40

            LegalText {
                id: text
                objectName: "legalText"
                y: 20
                width: Math.min(760, parent.width - 40)
                anchors.horizontalCenter: parent.horizontalCenter
                lines: root.screen ? root.screen.lines : []
            }
        }
    }

    ColumnLayout {
        objectName: "legalFailed"
        anchors.centerIn: parent
        width: Math.min(560, parent.width - 40)
        spacing: 12
        visible: root.screen !== null && root.screen.state === "failed"

        Tx {
            source: "Could not load this page. Check your internet and try again."
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 17
        }
        Label {
            visible: text !== ""
            text: root.screen ? root.screen.message : ""
            color: Theme.mutedText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Label {
            text: root.screen ? root.screen.address : ""
            color: Theme.mutedText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            RaisedButton {
                objectName: "legalRetry"
                text: I18n.tr("TRY AGAIN", AppState.lang)
                onClicked: root.screen.load()
            }
            RaisedButton {
                objectName: "legalBrowser"
                text: I18n.tr("OPEN IN BROWSER", AppState.lang)
                onClicked: root.screen.openInBrowser()
            }
        }
    }
}
