import QtQuick
import QtQuick.Controls
import Zelto

// One channel's programme guide over the page: the live button, the entries with their date
// and time, the programme on now marked and past ones with the replay icon.
FocusScope {
    id: root

    property EpgDialog screen
    property Navigator navigator
    property bool sheet: false
    readonly property bool focusLayer: true
    readonly property bool modal: true
    readonly property rect frame: screen ? screen.frame(width, height) : Qt.rect(0, 0, 0, 0)

    anchors.fill: parent
    focus: true

    Rectangle {
        anchors.fill: parent
        color: "#99000000"
        MouseArea {
            anchors.fill: parent
            onClicked: root.screen.dismiss()
        }
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back
                || event.key === Qt.Key_Backspace) {
            root.screen.dismiss()
            event.accepted = true
        }
    }

    Rectangle {
        id: panel
        objectName: "epgPanel"
        x: root.frame.x
        y: root.frame.y
        width: root.frame.width
        height: root.frame.height
        radius: 16
        color: Theme.surface
        border.color: Theme.outline
        clip: true

        MouseArea { anchors.fill: parent }

        BusyIndicator {
            objectName: "epgSpinner"
            anchors.centerIn: parent
            running: visible
            visible: root.screen !== null && root.screen.loading
        }

        Item {
            anchors.fill: parent
            anchors.margins: 16
            visible: root.screen !== null && !root.screen.loading

            Label {
                id: title
                objectName: "epgTitle"
                anchors.left: parent.left
                anchors.right: parent.right
                text: root.screen ? root.screen.title : ""
                color: Theme.textOnSurface
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }

            RaisedButton {
                id: watch
                objectName: "epgWatch"
                anchors.top: title.bottom
                anchors.topMargin: 10
                anchors.left: parent.left
                visible: root.screen !== null && root.screen.hasWatch
                height: visible ? implicitHeight : 0
                text: "\u25B6  " + I18n.tr("WATCH LIVE", AppState.lang)
                onClicked: root.screen.watch()
                KeyNavigation.down: entries
            }

            Label {
                objectName: "epgEmpty"
                anchors.top: watch.bottom
                anchors.bottom: footer.top
                anchors.left: parent.left
                anchors.right: parent.right
                visible: entries.count === 0
                text: I18n.tr("No guide available for this channel", AppState.lang)
                color: Theme.mutedText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }

            ListView {
                id: entries
                objectName: "epgList"
                anchors.top: watch.bottom
                anchors.topMargin: 10
                anchors.bottom: footer.top
                anchors.bottomMargin: 8
                anchors.left: parent.left
                anchors.right: parent.right
                clip: true
                activeFocusOnTab: count > 0
                keyNavigationEnabled: true
                highlightFollowsCurrentItem: false
                boundsBehavior: Flickable.StopAtBounds
                model: root.screen ? root.screen.rows : []
                ScrollBar.vertical: ScrollBar {}

                Keys.onPressed: (event) => {
                    if (KeyNav.activates(event.key)) {
                        root.screen.choose(currentIndex)
                        event.accepted = true
                    } else if (event.key === Qt.Key_Up && currentIndex <= 0 && watch.visible) {
                        watch.forceActiveFocus(Qt.TabFocusReason)
                        event.accepted = true
                    }
                }

                delegate: Rectangle {
                    id: entry
                    required property var modelData
                    required property int index
                    objectName: "epgRow_" + index
                    width: entries.width
                    height: 58
                    readonly property bool focused: entries.activeFocus && entries.currentIndex === index
                    color: modelData.airing ? "#33FFC107" : focused ? "#224A6FFF" : "transparent"
                    border.width: focused ? 2 : 0
                    border.color: "#8FB0FF"
                    radius: 8

                    Column {
                        id: when
                        anchors.left: parent.left
                        anchors.leftMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: 70
                        Label {
                            objectName: "epgDate"
                            width: parent.width
                            text: entry.modelData.date
                            color: Theme.mutedText
                            font.pixelSize: 12
                            horizontalAlignment: Text.AlignLeft
                        }
                        Label {
                            width: parent.width
                            text: entry.modelData.time
                            color: Theme.textOnSurface
                            font.pixelSize: 14
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                    Column {
                        anchors.left: when.right
                        anchors.right: mark.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        Label {
                            width: parent.width
                            text: entry.modelData.title
                            color: Theme.textOnSurface
                            font.pixelSize: 15
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                        Label {
                            width: parent.width
                            visible: text !== ""
                            text: entry.modelData.subtitle
                            color: Theme.mutedText
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                    Label {
                        id: mark
                        objectName: entry.modelData.airing ? "epgNow" : entry.modelData.replay ? "epgReplay" : "epgMark"
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.airing ? I18n.tr("NOW", AppState.lang)
                              : entry.modelData.replay ? "\u21BA" : ""
                        color: "#FFC107"
                        font.bold: true
                        font.pixelSize: entry.modelData.replay ? 20 : 14
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            entries.currentIndex = entry.index
                            root.screen.choose(entry.index)
                        }
                    }
                }
            }

            Label {
                id: footer
                objectName: "epgFooter"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                text: root.screen ? root.screen.footer : ""
                color: Theme.mutedText
                font.pixelSize: 12
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
        }
    }

    // The live button when there is one, else the list, once the guide has come.
    function focusStart() {
        if (watch.visible)
            watch.forceActiveFocus(Qt.TabFocusReason)
        else if (entries.count > 0)
            entries.forceActiveFocus(Qt.TabFocusReason)
        else
            root.forceActiveFocus()
    }
    Connections {
        target: root.screen
        function onChanged() { Qt.callLater(root.focusStart) }
    }
    // A guide that was there at once (a local one, or none to ask for) came before this view.
    Component.onCompleted: {
        forceActiveFocus()
        if (screen && !screen.loading)
            Qt.callLater(root.focusStart)
    }
}
