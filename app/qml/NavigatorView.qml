import QtQuick
import QtQuick.Controls
import Zelto

// Mirrors the navigator: pages on a stack, dialogs and sheets above them, and the short
// message at the bottom.
Item {
    id: root

    required property Navigator navigator
    property Component firstPage
    property var overlays: []
    // The control that had the focus before each page or dialog opened, to give it back.
    property var focusMemory: []

    // The page or dialog on top, which the keyboard works in.
    function topView() {
        if (overlays.length > 0)
            return overlays[overlays.length - 1].item
        return stack.currentItem
    }

    // Gives the focus back to the control that had it, unless another page or dialog has
    // come up on top meanwhile.
    function restoreFocus(previous) {
        const top = topView()
        let inside = false
        for (let p = previous; p && !inside; p = p.parent)
            inside = p === top
        if (inside && previous.visible && previous.enabled)
            previous.forceActiveFocus(Qt.TabFocusReason)
        else
            KeyNav.restoreFocus(top)
    }

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: root.firstPage
        // A page that opens gives its first control the focus once it has slid in.
        onBusyChanged: {
            if (!busy && currentItem && root.overlays.length === 0)
                KeyNav.focusFirst(currentItem)
        }
    }

    Item {
        id: overlayLayer
        anchors.fill: parent
        z: 10
    }

    Connections {
        target: root.navigator

        function onOpened(screen, view, kind) {
            root.focusMemory.push({ screen: screen, item: root.Window.activeFocusItem })
            if (kind === Navigator.Page) {
                // While a page still slides, the next one comes and goes without sliding: the
                // stack deletes closed pages only once no slide runs, so quick comings and goings
                // would otherwise keep every closed page (and its pictures) alive.
                stack.push(view, { screen: screen, navigator: root.navigator },
                           stack.busy ? StackView.Immediate : StackView.PushTransition)
                return
            }
            const component = Qt.createComponent(view)
            // A view that cannot be made closes at once, so its opener is not left waiting.
            if (component.status !== Component.Ready) {
                root.navigator.close(screen)
                return
            }
            const item = component.createObject(overlayLayer, {
                screen: screen, navigator: root.navigator, sheet: kind === Navigator.Sheet
            })
            root.overlays.push({ screen: screen, item: item })
        }

        function onClosed(screen, result) {
            let previous = null
            for (let j = root.focusMemory.length - 1; j >= 0; --j) {
                if (root.focusMemory[j].screen === screen) {
                    previous = root.focusMemory[j].item
                    root.focusMemory.splice(j, 1)
                    break
                }
            }
            Qt.callLater(root.restoreFocus, previous)
            for (let i = root.overlays.length - 1; i >= 0; --i) {
                if (root.overlays[i].screen === screen) {
                    root.overlays[i].item.destroy()
                    root.overlays.splice(i, 1)
                    return
                }
            }
            if (stack.depth > 1 && stack.currentItem && stack.currentItem.screen === screen)
                stack.pop(stack.busy ? StackView.Immediate : StackView.PopTransition)
        }

        function onMessage(text, ms) {
            toastText.text = text
            toast.opacity = 1
            toastTimer.interval = ms
            toastTimer.restart()
        }
    }

    Rectangle {
        id: toast
        objectName: "toast"
        z: 20
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        width: Math.min(parent.width - 48, toastText.implicitWidth + 40)
        height: toastText.implicitHeight + 24
        radius: 10
        color: "#E6222C40"
        opacity: 0
        visible: opacity > 0

        Behavior on opacity { NumberAnimation { duration: 150 } }

        Label {
            id: toastText
            objectName: "toastText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 88)
            wrapMode: Text.Wrap
            color: Theme.textOnSurface
            horizontalAlignment: Text.AlignHCenter
        }

        Timer {
            id: toastTimer
            onTriggered: toast.opacity = 0
        }
    }
}
