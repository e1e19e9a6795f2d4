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

    // What the keyboard and the remote do wherever the focused control leaves a key alone:
    // arrows move to the nearest control that way, OK presses the focused button, and Escape,
    // Back and (outside text) Backspace go back.
    function handleKey(event) {
        const focused = root.Window.activeFocusItem
        const view = navigatorView.topView()
        const sideways = event.key === Qt.Key_Left || event.key === Qt.Key_Right
        // In a text field the side arrows move the cursor, even past its ends.
        if (sideways && KeyNav.editsText(focused)) {
            event.accepted = true
        } else if (sideways || event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            event.accepted = focused && focused !== root && focused.visible
                    ? KeyNav.move(focused, event.key) : KeyNav.focusFirst(view)
        } else if (KeyNav.activates(event.key)) {
            if (focused && typeof focused.clicked === "function" && focused.enabled) {
                if (focused.checkable && typeof focused.toggle === "function") {
                    focused.toggle()
                    if (typeof focused.toggled === "function")
                        focused.toggled()
                }
                focused.clicked()
                event.accepted = true
            }
        } else if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back
                   || (event.key === Qt.Key_Backspace && !KeyNav.editsText(focused))) {
            event.accepted = root.goBackFrom(focused && focused !== root ? focused : view)
        }
    }

    function goBackFrom(item) {
        for (let p = item; p && p !== root; p = p.parent) {
            if (typeof p.goBack === "function") {
                p.goBack()
                return true
            }
        }
        return appNavigator.closeTop()
    }

    Keys.onPressed: (event) => root.handleKey(event)

    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const item = root.Window.window.activeFocusItem
            if (item)
                KeyNav.reveal(item)
        }
    }

    NavigatorView {
        id: navigatorView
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
