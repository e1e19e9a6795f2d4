import QtQuick
import Zelto

// A bare page that shows one player's picture; the player screen replaces it.
Rectangle {
    id: page
    property QtObject player: null
    color: "black"

    VideoOutput {
        objectName: "video"
        anchors.fill: parent
        player: page.player
    }
}
