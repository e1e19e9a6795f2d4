import QtQuick
import QtQuick.Controls
import Zelto

// The one text field of the application: filled and outlined, usable with a TV remote.
FocusScope {
    id: root

    property string text
    property string label
    property string hint
    property bool obscureText: false
    property int maximumLength: -1
    property int maximumLines: 1
    // "next" moves the focus on with Enter; anything else submits.
    property string inputAction
    // "number" takes digits only and asks for the numeric on-screen keyboard.
    property string keyboardType
    // Shown under the field in the error colour while it is not empty.
    property string errorText
    readonly property Item input: loader.item
    readonly property bool revealWhole: true

    signal edited(string text)
    signal submitted(string text)

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    function moveFocus(forward) {
        const next = loader.item.nextItemInFocusChain(forward)
        if (next && next !== loader.item)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    // Remote keys: up and down move to the control above or below (the next or previous one
    // in a form), Select brings up the on-screen keyboard.
    function handleKey(event) {
        if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
            // A form may name where an arrow leads, such as a dialog's confirming button.
            const named = event.key === Qt.Key_Down ? root.KeyNavigation.down : root.KeyNavigation.up
            if (named && named.visible && named.enabled)
                named.forceActiveFocus(Qt.TabFocusReason)
            else if (!KeyNav.move(loader.item, event.key))
                moveFocus(event.key === Qt.Key_Down)
            event.accepted = true
        } else if (event.key === Qt.Key_Select) {
            Qt.inputMethod.show()
            event.accepted = true
        }
    }

    function accept() {
        if (inputAction === "next")
            moveFocus(true)
        else
            submitted(text)
    }

    function take(value) {
        if (value === root.text)
            return
        root.text = value
        root.edited(value)
    }

    Column {
        id: column
        width: parent.width
        spacing: 4

        Label {
            visible: root.label !== ""
            text: root.label
            color: Theme.mutedText
            font.pixelSize: 13
            width: parent.width
            horizontalAlignment: Text.AlignLeft
        }

        Loader {
            id: loader
            width: parent.width
            focus: true
            sourceComponent: root.maximumLines > 1 ? areaField : lineField
        }

        Label {
            objectName: "tvTextFieldError"
            visible: root.errorText !== ""
            text: root.errorText
            color: Theme.error
            font.pixelSize: 13
            width: parent.width
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }

        Label {
            visible: root.maximumLength >= 0
            text: root.text.length + "/" + root.maximumLength
            color: Theme.mutedText
            font.pixelSize: 12
            width: parent.width
            horizontalAlignment: Text.AlignRight
        }
    }

    RegularExpressionValidator {
        id: digitsOnly
        regularExpression: /[0-9]*/
    }

    Component {
        id: lineField

        TextField {
            objectName: "tvTextFieldInput"
            focus: true
            text: root.text
            placeholderText: root.hint
            placeholderTextColor: Theme.mutedText
            color: Theme.textOnSurface
            selectionColor: Theme.primary
            selectedTextColor: Theme.textOnSurface
            selectByMouse: true
            echoMode: root.obscureText ? TextInput.Password : TextInput.Normal
            passwordCharacter: "\u2022"
            maximumLength: root.maximumLength >= 0 ? root.maximumLength : 32767
            inputMethodHints: (root.obscureText
                               ? Qt.ImhHiddenText | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                               : Qt.ImhNone)
                              | (root.keyboardType === "number" ? Qt.ImhDigitsOnly : Qt.ImhNone)
            validator: root.keyboardType === "number" ? digitsOnly : null
            cursorDelegate: Rectangle { width: 2; color: Theme.primary; visible: parent.cursorVisible }
            leftPadding: 14
            rightPadding: 14
            topPadding: 12
            bottomPadding: 12
            font.pixelSize: 16
            background: Rectangle {
                radius: Theme.fieldRadius
                color: Theme.fieldFill
                border.width: parent.activeFocus || root.errorText !== "" ? 2 : 1
                border.color: root.errorText !== "" ? Theme.error
                            : parent.activeFocus ? Theme.primary : Theme.outline
            }
            onTextChanged: root.take(text)
            onAccepted: root.accept()
            Keys.onPressed: (event) => root.handleKey(event)
        }
    }

    Component {
        id: areaField

        TextArea {
            objectName: "tvTextFieldInput"
            focus: true
            text: root.text
            placeholderText: root.hint
            placeholderTextColor: Theme.mutedText
            color: Theme.textOnSurface
            selectionColor: Theme.primary
            selectedTextColor: Theme.textOnSurface
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            cursorDelegate: Rectangle { width: 2; color: Theme.primary; visible: parent.cursorVisible }
            leftPadding: 14
            rightPadding: 14
            topPadding: 12
            bottomPadding: 12
            font.pixelSize: 16
            background: Rectangle {
                radius: Theme.fieldRadius
                color: Theme.fieldFill
                border.width: parent.activeFocus ? 2 : 1
                border.color: parent.activeFocus ? Theme.primary : Theme.outline
            }
            onTextChanged: {
                if (root.maximumLength >= 0 && text.length > root.maximumLength) {
                    text = text.substring(0, root.maximumLength)
                    return
                }
                const lines = text.split("\n")
                if (lines.length > root.maximumLines) {
                    text = lines.slice(0, root.maximumLines).join("\n")
                    return
                }
                root.take(text)
            }
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Select)
                    root.handleKey(event)
            }
        }
    }
}
