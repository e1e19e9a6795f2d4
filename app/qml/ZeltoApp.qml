import QtQuick
import QtQuick.Controls
import Zelto

// The root view: theme, text direction of the language, and the gate, which is replaced
// whole whenever the restart counter is raised.
Page {
    id: root

    title: I18n.tr("ZELTO Player", AppState.lang)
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
    font.pixelSize: Theme.px(16)

    Binding { target: Theme; property: "windowWidth"; value: root.width }
    Binding { target: Theme; property: "windowHeight"; value: root.height }

    background: Rectangle { color: Theme.background }

    Navigator { id: appNavigator }

    // What the keyboard and the remote do wherever the focused control leaves a key alone:
    // arrows move to the nearest control that way, OK presses the focused button, and Escape,
    // Back and (outside text) Backspace go back.
    function handleKey(event) {
        const focused = root.Window.activeFocusItem
        const view = navigatorView.topView()
        const sideways = event.key === Qt.Key_Left || event.key === Qt.Key_Right
        // In a text field the side arrows move the cursor; only where the cursor cannot go
        // further that way do they leave the field, so a remote is never caught in it.
        if (sideways && KeyNav.editsText(focused) && !root.cursorAtEdge(focused, event.key)) {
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
        } else if (KeyNav.pages(event.key)) {
            event.accepted = focused && focused !== root && KeyNav.page(focused, event.key)
        } else if (KeyNav.goesBack(event.key, focused)) {
            event.accepted = root.goBackFrom(focused && focused !== root ? focused : view)
        }
    }

    function cursorAtEdge(field, key) {
        const text = field.text || ""
        if (text.length === 0)
            return true
        // The arrow moves the cursor the way the text reads on screen.
        const rightToLeft = /^[^A-Za-z\u0590-\u08FF]*[\u0590-\u08FF]/.test(text)
        const towardsEnd = (key === Qt.Key_Right) !== rightToLeft
        return towardsEnd ? field.cursorPosition >= text.length : field.cursorPosition <= 0
    }

    // The page or dialog on top, where a focus left on nothing goes back to.
    function topView() {
        return navigatorView.topView()
    }
    Component.onCompleted: KeyNav.keepFocus(root)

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
