import QtQuick
import QtQuick.Controls
import Zelto

// One tile of the section browser: picture, name, and the rating, heart or progress on top.
Item {
    id: tile

    property string name
    property string image
    property string rating
    property bool favorite
    property real progress: -1
    property bool poster: true
    property bool showHeart: true
    property bool current: false

    signal activated()
    signal menuRequested()
    signal heartClicked()

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 8
        color: Theme.surface
        clip: true

        Item {
            id: picture
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: caption.top

            readonly property bool network: tile.image.startsWith("http")

            Image {
                id: img
                anchors.fill: parent
                anchors.margins: tile.poster ? 0 : 10
                visible: picture.network && status === Image.Ready
                asynchronous: true
                cache: false
                fillMode: tile.poster ? Image.PreserveAspectCrop : Image.PreserveAspectFit
                sourceSize.width: 240
                source: picture.network ? "image://net/" + encodeURIComponent(tile.image) : ""
            }

            // The grey TV that stands in for a missing or broken picture.
            Item {
                anchors.centerIn: parent
                width: Math.min(parent.width, parent.height) * 0.45
                height: width * 0.8
                visible: !img.visible
                Rectangle {
                    anchors.fill: parent
                    anchors.bottomMargin: parent.height * 0.18
                    radius: 4
                    color: "transparent"
                    border.color: "#6B778C"
                    border.width: Math.max(2, parent.width / 14)
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    width: parent.width * 0.5
                    height: Math.max(2, parent.width / 14)
                    color: "#6B778C"
                }
            }

            Rectangle {
                objectName: "ratingBadge"
                visible: tile.poster && tile.rating !== ""
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.margins: 6
                radius: 6
                color: "#FFC107"
                width: ratingText.implicitWidth + 10
                height: ratingText.implicitHeight + 4
                Label {
                    id: ratingText
                    anchors.centerIn: parent
                    text: "\u2605 " + tile.rating
                    color: "black"
                    font.pixelSize: Theme.px(12)
                    font.bold: true
                }
            }

            ToolButton {
                objectName: "heart"
                visible: tile.showHeart
                focusPolicy: Qt.NoFocus
                anchors.right: parent.right
                anchors.top: parent.top
                width: Theme.px(34)
                height: Theme.px(34)
                contentItem: Text {
                    text: tile.favorite ? "\u2665" : "\u2661"
                    color: tile.favorite ? "#FF3B4E" : "white"
                    style: Text.Outline
                    styleColor: "#80000000"
                    font.pixelSize: Theme.px(22)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: null
                onClicked: tile.heartClicked()
            }

            Rectangle {
                objectName: "progressBar"
                visible: tile.progress >= 0
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                height: 4
                width: parent.width * Math.max(0, tile.progress)
                color: Theme.primary
            }
        }

        Label {
            id: caption
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 6
            height: Math.ceil(fontMetrics.height * 2) + 2
            text: tile.name
            color: Theme.textOnSurface
            font.pixelSize: Theme.px(13)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignTop
            FontMetrics { id: fontMetrics; font: caption.font }
        }

        Rectangle {
            anchors.fill: parent
            radius: 8
            visible: tile.current || pointer.containsMouse
            color: tile.current ? Theme.focusFill : "#14FFFFFF"
            border.color: tile.current ? Theme.focusRing : Theme.outline
            border.width: tile.current ? 2 : 1
        }
    }

    MouseArea {
        id: pointer
        anchors.fill: parent
        z: -1
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => mouse.button === Qt.RightButton ? tile.menuRequested()
                                                               : tile.activated()
        onPressAndHold: tile.menuRequested()
    }
}
