import QtQuick
import QtQuick.Controls
import Zelto

// The root view: theme, text direction of the language, and the gate, which is replaced
// whole whenever the restart counter is raised.
Page {
    id: root

    title: "ZELTO Player"
    readonly property alias navigator: appNavigator

    LayoutMirroring.enabled: AppState.rightToLeft
    LayoutMirroring.childrenInherit: true

    palette.window: Theme.background
    palette.windowText: Theme.textOnSurface
    palette.base: Theme.fieldFill
    palette.alternateBase: Theme.surface
    palette.text: Theme.textOnSurface
    palette.button: Theme.buttonColor
    palette.buttonText: Theme.buttonText
    palette.highlight: Theme.primary
    palette.highlightedText: Theme.textOnSurface
    palette.brightText: Theme.textOnSurface
    palette.dark: Theme.primary
    palette.mid: Theme.outline
    palette.light: Theme.surface
    palette.placeholderText: Theme.mutedText
    palette.toolTipBase: Theme.surface
    palette.toolTipText: Theme.textOnSurface
    font.pixelSize: 16

    background: Rectangle { color: Theme.background }

    Navigator { id: appNavigator }

    NavigatorView {
        anchors.fill: parent
        navigator: appNavigator
        firstPage: Component { Item {
            Loader {
                id: gateLoader
                objectName: "gateLoader"
                anchors.fill: parent
                sourceComponent: Component { GateView { navigator: appNavigator } }
            }
            Connections {
                target: AppState
                function onRestartChanged() {
                    gateLoader.active = false
                    gateLoader.active = true
                }
            }
        } }
    }
}
