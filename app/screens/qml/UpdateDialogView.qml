import QtQuick
import QtQuick.Controls
import Zelto

// A newer version: its notes, "Later" and the download, which leaves the dialog open.
DialogFrame {
    id: root

    property UpdateDialog screen
    readonly property bool ready: screen !== null

    title: ready ? I18n.tr("Version %1", AppState.lang).arg(I18n.ltr(screen.version)) : ""
    preferredWidth: 520
    onDismissed: screen.later()

    Label {
        objectName: "updateNotes"
        width: parent.width
        // The notes come from the feed: shown as plain text, never as markup.
        textFormat: Text.PlainText
        text: !root.ready ? ""
              : root.screen.notes !== "" ? root.screen.notes
              : I18n.tr("A new version is available.", AppState.lang)
        color: Theme.textOnSurface
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }

    actions: [
        RaisedButton {
            objectName: "updateLater"
            flat: true
            text: I18n.tr("Later", AppState.lang)
            onClicked: root.screen.later()
        },
        RaisedButton {
            id: download
            objectName: "updateDownload"
            text: I18n.tr("DOWNLOAD UPDATE", AppState.lang)
            onClicked: root.screen.download()
        }
    ]

    Component.onCompleted: download.forceActiveFocus(Qt.TabFocusReason)
}
