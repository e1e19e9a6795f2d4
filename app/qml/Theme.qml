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

    readonly property int fieldRadius: 10
    readonly property int buttonRadius: 10
    readonly property color buttonColor: "#2F6BFF"
    readonly property color buttonText: "#FFFFFF"
    readonly property int buttonMinWidth: 140
    readonly property int buttonMinHeight: 48
}
