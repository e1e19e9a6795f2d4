import QtQuick
import QtQuick.Controls
import Zelto

// The PIN prompt, and the entry of a new PIN.
DialogFrame {
    id: root

    property PinDialog screen
    readonly property bool ready: screen !== null

    // The prompt's title reads the same in every language; a new PIN's title is looked up.
    title: ready ? (screen.checking ? screen.title : I18n.tr(screen.title, AppState.lang)) : ""
    preferredWidth: 380
    onDismissed: screen.cancel()

    TvTextField {
        id: field
        objectName: "pinField"
        width: parent.width
        focus: true
        label: I18n.tr("PIN", AppState.lang)
        obscureText: true
        keyboardType: "number"
        maximumLength: root.ready ? root.screen.maximumLength : 6
        errorText: root.ready ? root.screen.error : ""
        text: root.ready ? root.screen.text : ""
        onEdited: (value) => root.screen.text = value
        onSubmitted: root.screen.submit()
        // Down leads to the button that goes on, which is what a user who has typed wants.
        KeyNavigation.down: confirmButton
    }

    // The next try is typed at once, even after OK was pressed with the mouse.
    Connections {
        target: root.screen
        function onErrorChanged() { field.forceActiveFocus() }
    }

    actions: [
        RaisedButton {
            objectName: "pinCancel"
            flat: true
            text: I18n.tr("CANCEL", AppState.lang)
            onClicked: root.screen.cancel()
        },
        RaisedButton {
            id: confirmButton
            objectName: "pinConfirm"
            text: root.ready ? I18n.tr(root.screen.confirmKey, AppState.lang) : ""
            onClicked: root.screen.confirm()
        }
    ]

    Component.onCompleted: field.forceActiveFocus()
}
