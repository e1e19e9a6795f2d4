pragma Singleton
import QtQuick

QtObject {
    readonly property color background: "#0B1220"
    readonly property color primary: "#2F6BFF"
    readonly property color secondary: "#03DAC6"
    readonly property color surface: "#131C2E"
    readonly property color fieldFill: "#131C2E"
    readonly property color error: "#CF6679"
    readonly property color textOnPrimary: "#000000"
    readonly property color textOnSecondary: "#000000"
    readonly property color textOnError: "#000000"
    readonly property color textOnSurface: "#FFFFFF"
    readonly property color mutedText: "#9AA6BF"
    readonly property color outline: "#2A3650"

    // The root view keeps these at the window's size. Sizes are laid out for 1280x720 and grow
    // with a larger window, so text and controls keep their share of a big screen instead of
    // standing small in wide empty space; smaller windows keep the base sizes and rearrange.
    property real windowWidth: 1280
    property real windowHeight: 720
    readonly property real scale: Math.min(3, Math.max(1, Math.min(windowWidth / 1280, windowHeight / 720)))
    function px(size) {
        return Math.round(size * scale)
    }

    // Keyboard focus stands out from across a room; the mouse pointer's hover only lightens.
    readonly property color focusRing: "#8FB0FF"
    readonly property color focusFill: "#402F6BFF"
    readonly property color hoverFill: "#1E2A42"

    readonly property int fieldRadius: 10
    readonly property int buttonRadius: 10
    readonly property color buttonColor: "#2F6BFF"
    readonly property color buttonText: "#FFFFFF"
    readonly property int buttonMinWidth: px(140)
    readonly property int buttonMinHeight: px(48)
}
