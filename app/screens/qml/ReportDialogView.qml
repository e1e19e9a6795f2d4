import QtQuick
import QtQuick.Controls
import Zelto

// The problem report: a category, the description, the note and SEND.
DialogFrame {
    id: root

    property ReportDialog screen
    readonly property bool ready: screen !== null

    title: I18n.tr("Report a problem", AppState.lang)
    preferredWidth: 520
    onDismissed: screen.close()

    Row {
        objectName: "reportCategories"
        width: parent.width
        spacing: 8
        Repeater {
            model: root.ready ? root.screen.categories : []
            RaisedButton {
                required property var modelData
                objectName: "category_" + modelData.key
                flat: !root.ready || root.screen.category !== modelData.key
                enabled: root.ready && !root.screen.sending
                text: I18n.tr(modelData.label, AppState.lang)
                width: (parent.width - 16) / 3
                leftPadding: 8
                rightPadding: 8
                onClicked: root.screen.category = modelData.key
            }
        }
    }

    TvTextField {
        id: field
        objectName: "reportText"
        width: parent.width
        hint: I18n.tr("Describe the problem", AppState.lang)
        maximumLength: root.ready ? root.screen.maximumLength : 500
        maximumLines: root.ready ? root.screen.maximumLines : 4
        enabled: root.ready && !root.screen.sending
        text: root.ready ? root.screen.text : ""
        onEdited: (value) => root.screen.text = value
    }

    Label {
        objectName: "reportNote"
        width: parent.width
        text: I18n.tr("Do not write passwords or links. Your device ID is sent with the report.", AppState.lang)
        color: Theme.mutedText
        font.pixelSize: 13
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }

    actions: [
        BusyIndicator {
            visible: root.ready && root.screen.sending
            running: visible
            width: 40
            height: 40
        },
        RaisedButton {
            objectName: "reportClose"
            flat: true
            enabled: root.ready && !root.screen.sending
            text: I18n.tr("Close", AppState.lang)
            onClicked: root.screen.close()
        },
        RaisedButton {
            objectName: "reportSend"
            enabled: root.ready && !root.screen.sending
            text: I18n.tr("SEND", AppState.lang)
            onClicked: root.screen.send()
        }
    ]

    Component.onCompleted: Qt.callLater(() => KeyNav.focusFirst(root))
}
