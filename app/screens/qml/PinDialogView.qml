import QtQuick
import QtQuick.Controls
import Zelto

// The PIN prompt, and the entry of a new PIN.
DialogFrame {
    id: root

    property PinDialog screen
    readonly property bool ready: screen !== null

    title: ready ? I18n.tr(screen.title, AppState.lang) : ""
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
        errorText: root.ready && root.screen.error !== "" ? I18n.tr(root.screen.error, AppState.lang) : ""
        text: root.ready ? root.screen.text : ""
        onEdited: (value) => root.screen.text = value
        onSubmitted: root.screen.submit()
    }

    actions: [
        RaisedButton {
            objectName: "pinCancel"
            flat: true
            text: I18n.tr("CANCEL", AppState.lang)
            onClicked: root.screen.cancel()
        },
        RaisedButton {
            objectName: "pinConfirm"
            text: root.ready ? I18n.tr(root.screen.confirmKey, AppState.lang) : ""
            onClicked: root.screen.confirm()
        }
    ]

    Component.onCompleted: field.forceActiveFocus()
}
