import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelto

Item {
    id: root

    property DashboardScreen screen
    property Navigator navigator

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 24

        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            Image {
                source: "qrc:/Zelto/assets/logo.png"
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                fillMode: Image.PreserveAspectFit
            }

            Tx {
                source: "ZELTO Player"
                font.pixelSize: 28
                font.bold: true
            }

            Item { Layout.fillWidth: true }

            RaisedButton {
                objectName: "addPlaylistButton"
                text: I18n.tr("Add playlist", AppState.lang)
                onClicked: root.screen.requestAddPlaylist()
            }
        }

        Tx {
            source: "Playlists"
            font.pixelSize: 20
            font.bold: true
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
        }

        ListView {
            id: list
            objectName: "profileList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8
            clip: true
            model: root.screen ? root.screen.profiles : []

            delegate: ItemDelegate {
                required property var modelData
                width: list.width
                height: 56
                highlighted: modelData.active
                onClicked: root.screen.selectProfile(modelData.id)

                background: Rectangle {
                    radius: Theme.fieldRadius
                    color: parent.highlighted ? Qt.darker(Theme.primary, 1.6) : Theme.surface
                    border.color: parent.visualFocus ? Theme.textOnSurface : Theme.outline
                }

                contentItem: RowLayout {
                    spacing: 12
                    Label {
                        text: modelData.name
                        color: Theme.textOnSurface
                        font.pixelSize: 18
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                    }
                    Label {
                        text: modelData.type === "xtream" ? "Xtream" : "M3U"
                        color: Theme.mutedText
                    }
                }
            }
        }
    }
}
