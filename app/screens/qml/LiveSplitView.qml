import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelto

// Live channels beside the selected channel's guide: a narrow column of channels, then the
// preview with its programme on now, its buttons, the day chips and the day's programmes.
FocusScope {
    id: root

    property LiveSplit split
    readonly property bool ready: split !== null && split.count > 0

    // The channel column takes the keyboard first.
    function focusList() { channelList.forceActiveFocus(Qt.TabFocusReason) }

    component SplitButton: Button {
        id: sb
        property bool chosen: false
        implicitHeight: 40
        leftPadding: 14
        rightPadding: 14
        focusPolicy: Qt.StrongFocus
        Keys.onPressed: (event) => {
            if (KeyNav.activates(event.key) && !event.isAutoRepeat) {
                sb.clicked()
                event.accepted = true
            }
        }
        contentItem: Text {
            text: sb.text
            color: sb.chosen ? "black" : Theme.textOnSurface
            font.pixelSize: 14
            font.bold: sb.chosen
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 20
            color: sb.chosen ? "#FFC107" : sb.hovered ? Theme.outline : Theme.surface
            border.width: sb.activeFocus ? 2 : 1
            border.color: sb.activeFocus ? "#8FB0FF" : Theme.outline
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        visible: root.ready

        ListView {
            id: channelList
            objectName: "splitChannels"
            focus: true
            Layout.preferredWidth: 340
            Layout.fillHeight: true
            clip: true
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightFollowsCurrentItem: false
            boundsBehavior: Flickable.StopAtBounds
            cacheBuffer: 0
            spacing: 4
            model: root.split ? root.split.channels : null
            ScrollBar.vertical: ScrollBar {}

            onActiveFocusChanged: {
                if (activeFocus) {
                    if (currentIndex < 0)
                        currentIndex = root.split.selected
                    root.split.hover(currentIndex)
                }
            }
            onCurrentIndexChanged: {
                if (activeFocus && currentIndex >= 0)
                    root.split.hover(currentIndex)
            }
            Connections {
                target: root.split
                // A selection made elsewhere (the channel the player ended on) moves the focus
                // row too, or coming back would select the row the focus was left on.
                function onSelectedChanged() {
                    if (channelList.currentIndex === root.split.selected)
                        return
                    channelList.currentIndex = root.split.selected
                    channelList.positionViewAtIndex(root.split.selected, ListView.Contain)
                }
            }
            Keys.onPressed: (event) => {
                if (KeyNav.activates(event.key) && !event.isAutoRepeat) {
                    root.split.tap(currentIndex)
                    event.accepted = true
                } else if (event.key === Qt.Key_Menu || event.key === Qt.Key_Context1) {
                    root.split.longPress(currentIndex)
                    event.accepted = true
                } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Right) {
                    event.accepted = KeyNav.move(channelList.currentItem || channelList, event.key)
                }
            }

            delegate: Rectangle {
                id: channelRow
                required property int index
                required property string name
                required property string image
                required property bool favorite
                objectName: "splitChannel_" + index
                width: channelList.width - 8
                x: 4
                height: 44
                radius: 8
                readonly property bool isSelected: root.split && root.split.selected === index
                readonly property bool focused: channelList.activeFocus && channelList.currentIndex === index
                color: isSelected ? "#26FFC107" : focused ? "#1FFFC107" : Theme.surface
                // The focus ring outranks the selection's, or focus on the selected row would not show.
                border.width: focused ? 3 : isSelected ? 2 : 1
                border.color: focused ? "#8FB0FF" : isSelected ? "#FFC107" : Theme.outline

                Item {
                    id: logo
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30
                    height: 30
                    Image {
                        id: logoImage
                        anchors.fill: parent
                        visible: status === Image.Ready
                        asynchronous: true
                        cache: false
                        fillMode: Image.PreserveAspectFit
                        sourceSize.width: 72
                        source: channelRow.image.startsWith("http") ? "image://net/" + encodeURIComponent(channelRow.image) : ""
                    }
                    // The faint TV that stands in for a missing or broken logo.
                    Item {
                        anchors.centerIn: parent
                        width: 20
                        height: 16
                        visible: !logoImage.visible
                        opacity: 0.5
                        Rectangle {
                            anchors.fill: parent
                            anchors.bottomMargin: 3
                            radius: 2
                            color: "transparent"
                            border.color: "#6B778C"
                            border.width: 2
                        }
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.bottom: parent.bottom
                            width: 10
                            height: 2
                            color: "#6B778C"
                        }
                    }
                }
                Column {
                    anchors.left: logo.right
                    anchors.leftMargin: 8
                    anchors.right: heart.left
                    anchors.verticalCenter: parent.verticalCenter
                    Label {
                        width: parent.width
                        text: channelRow.name
                        color: Theme.textOnSurface
                        font.pixelSize: 14
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                    Label {
                        objectName: "splitNowTitle"
                        width: parent.width
                        visible: text !== ""
                        text: root.split ? (root.split.titlesRevision, root.split.nowTitleAt(channelRow.index)) : ""
                        color: Theme.mutedText
                        font.pixelSize: 11
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                }
                Text {
                    id: heart
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: channelRow.favorite ? "\u2665" : "\u2661"
                    color: channelRow.favorite ? "#FF4D4D" : Theme.mutedText
                    font.pixelSize: 18
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        onClicked: root.split.toggleFavAt(channelRow.index)
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.rightMargin: 36
                    hoverEnabled: true
                    onEntered: root.split.hover(channelRow.index)
                    onClicked: {
                        channelList.currentIndex = channelRow.index
                        root.split.tap(channelRow.index)
                    }
                    onPressAndHold: root.split.longPress(channelRow.index)
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Theme.outline
        }

        Item {
            id: preview
            objectName: "splitPreview"
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 12

                RowLayout {
                    spacing: 16
                    Layout.fillWidth: true

                    AbstractButton {
                        id: tile
                        objectName: "splitTile"
                        Layout.preferredWidth: 130
                        Layout.preferredHeight: 96
                        focusPolicy: Qt.StrongFocus
                        onClicked: root.split.openSelected()
                        Keys.onPressed: (event) => {
                            if (KeyNav.activates(event.key) && !event.isAutoRepeat) {
                                tile.clicked()
                                event.accepted = true
                            }
                        }
                        background: Rectangle {
                            radius: 12
                            gradient: Gradient {
                                GradientStop { position: 0; color: "#0E7C7B" }
                                GradientStop { position: 1; color: "#0B3D4F" }
                            }
                            border.width: tile.activeFocus ? 2 : 0
                            border.color: "#8FB0FF"
                            Image {
                                anchors.fill: parent
                                anchors.margins: 12
                                opacity: 0.5
                                fillMode: Image.PreserveAspectFit
                                asynchronous: true
                                cache: false
                                sourceSize.width: 144
                                source: root.split && root.split.channelIcon !== "" ? "image://net/" + encodeURIComponent(root.split.channelIcon) : ""
                            }
                            Text {
                                anchors.centerIn: parent
                                text: "\u25B6"
                                color: "white"
                                font.pixelSize: 40
                            }
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Label {
                            objectName: "splitName"
                            Layout.fillWidth: true
                            text: root.split ? root.split.channelName : ""
                            color: Theme.textOnSurface
                            font.pixelSize: 22
                            font.bold: true
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                        Label {
                            objectName: "splitStatus"
                            Layout.fillWidth: true
                            text: root.split ? root.split.statusLine : ""
                            color: Theme.mutedText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                }

                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    SplitButton {
                        objectName: "splitWatch"
                        text: "\u25B6  " + I18n.tr("Watch Live", AppState.lang)
                        onClicked: root.split.openSelected()
                    }
                    SplitButton {
                        objectName: "splitFavorite"
                        text: root.split && root.split.selectedFavorite
                              ? "\u2665  " + I18n.tr("Remove from Favorites", AppState.lang)
                              : "\u2661  " + I18n.tr("Add to Favorites", AppState.lang)
                        onClicked: root.split.toggleFavSelected()
                    }
                    Repeater {
                        model: [{ day: -1, label: QT_TRANSLATE_NOOP("zelto", "Yesterday") },
                                { day: 0, label: QT_TRANSLATE_NOOP("zelto", "Today") },
                                { day: 1, label: QT_TRANSLATE_NOOP("zelto", "Tomorrow") }]
                        SplitButton {
                            required property var modelData
                            objectName: "splitDay_" + modelData.day
                            chosen: root.split && root.split.day === modelData.day
                            text: I18n.tr(modelData.label, AppState.lang)
                            onClicked: root.split.day = modelData.day
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    BusyIndicator {
                        anchors.centerIn: parent
                        running: visible
                        visible: root.split !== null && root.split.guideLoading
                    }
                    Label {
                        objectName: "splitNoGuide"
                        anchors.centerIn: parent
                        visible: root.split !== null && !root.split.guideLoading && programmeList.count === 0
                        text: I18n.tr("No guide available for this channel", AppState.lang)
                        color: Theme.mutedText
                    }
                    ListView {
                        id: programmeList
                        objectName: "splitProgrammes"
                        anchors.fill: parent
                        visible: root.split !== null && !root.split.guideLoading
                        clip: true
                        activeFocusOnTab: count > 0
                        keyNavigationEnabled: true
                        highlightFollowsCurrentItem: false
                        boundsBehavior: Flickable.StopAtBounds
                        model: root.split ? root.split.programmes : []
                        ScrollBar.vertical: ScrollBar {}
                        Keys.onPressed: (event) => {
                            if (KeyNav.activates(event.key) && !event.isAutoRepeat) {
                                root.split.chooseProgramme(currentIndex)
                                event.accepted = true
                            } else if ((event.key === Qt.Key_Up && currentIndex <= 0)
                                       || event.key === Qt.Key_Left || event.key === Qt.Key_Right) {
                                event.accepted = KeyNav.move(currentItem || programmeList, event.key)
                            }
                        }
                        delegate: Rectangle {
                            id: programme
                            required property var modelData
                            required property int index
                            objectName: "splitProgramme_" + index
                            width: programmeList.width
                            height: 44
                            radius: 6
                            readonly property bool focused: programmeList.activeFocus && programmeList.currentIndex === index
                            color: focused ? "#1FFFC107" : "transparent"
                            border.width: focused ? 2 : 0
                            border.color: "#8FB0FF"
                            Label {
                                id: at
                                anchors.left: parent.left
                                anchors.leftMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                width: 54
                                text: programme.modelData.time
                                color: Theme.mutedText
                                horizontalAlignment: Text.AlignLeft
                            }
                            Label {
                                anchors.left: at.right
                                anchors.right: mark.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: programme.modelData.title
                                color: programme.modelData.airing ? "#FFC107" : Theme.textOnSurface
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                            }
                            Label {
                                id: mark
                                objectName: programme.modelData.airing ? "splitNow" : programme.modelData.replay ? "splitReplay" : "splitMark"
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: programme.modelData.airing ? "NOW" : programme.modelData.replay ? "\u21BA" : ""
                                color: programme.modelData.airing ? "#FFC107" : Theme.textOnSurface
                                font.bold: true
                                font.pixelSize: programme.modelData.replay ? 18 : 13
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: {
                                    programmeList.currentIndex = programme.index
                                    root.split.chooseProgramme(programme.index)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
