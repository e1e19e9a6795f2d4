import QtQuick
import QtQuick.Controls
import Zelto

// A question with a cancelling and a confirming button.
DialogFrame {
    id: root

    property ConfirmDialog screen
    readonly property bool ready: screen !== null

    title: !ready ? "" : screen.translateTitle ? I18n.tr(screen.title, AppState.lang) : screen.title
    onDismissed: screen.answer(false)

    Label {
        objectName: "confirmText"
        width: parent.width
        text: root.ready ? I18n.tr(root.screen.text, AppState.lang) : ""
        color: Theme.mutedText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }

    actions: [
        RaisedButton {
            id: cancelButton
            objectName: "confirmCancel"
            flat: true
            text: root.ready ? I18n.tr(root.screen.cancelKey, AppState.lang) : ""
            onClicked: root.screen.answer(false)
        },
        RaisedButton {
            objectName: "confirmAccept"
            text: root.ready ? I18n.tr(root.screen.confirmKey, AppState.lang) : ""
            background: Rectangle {
                radius: Theme.buttonRadius
                color: root.ready && root.screen.danger
                       ? (parent.activeFocus ? Qt.lighter(Theme.error, 1.15) : Theme.error)
                       : (parent.activeFocus ? Qt.lighter(Theme.buttonColor, 1.12) : Theme.buttonColor)
                border.width: parent.activeFocus ? 2 : 0
                border.color: Theme.textOnSurface
            }
            onClicked: root.screen.answer(true)
        }
    ]

    // The harmless answer is the one under the finger.
    Component.onCompleted: cancelButton.forceActiveFocus()
}
