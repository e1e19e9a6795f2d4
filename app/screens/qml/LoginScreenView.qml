import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelto

Item {
    id: root

    property LoginScreen screen
    property Navigator navigator
    readonly property bool ready: screen !== null

    // Escape, Back and Backspace outside a field: from the form to the welcome view, else out.
    function goBack() {
        if (root.ready && root.screen.showBack)
            root.screen.back()
    }

    BackButton {
        objectName: "backButton"
        z: 2
        visible: root.ready && root.screen.showBack
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 12
        onClicked: root.screen.back()
    }

    // ---- welcome view -------------------------------------------------------------------

    Item {
        id: welcome
        objectName: "welcomeView"
        anchors.fill: parent
        visible: root.ready && !root.screen.formShown

        // Laid out for 900 logical pixels and scaled down, never up, to fit the window.
        Column {
            id: welcomeContent
            objectName: "welcomeContent"
            width: 900
            spacing: 18
            anchors.centerIn: parent
            scale: Math.min(1, welcome.width / width, (welcome.height - 16) / implicitHeight)

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 92
                height: 92
                radius: 20
                color: "transparent"
                clip: true
                Image {
                    anchors.fill: parent
                    source: "qrc:/Zelto/assets/logo.png"
                    fillMode: Image.PreserveAspectFit
                    mipmap: true
                }
            }

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Tx {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: "ZELTO Player"
                    font.pixelSize: 34
                    font.bold: true
                }
                Tx {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: "Your media, your library"
                    color: Theme.mutedText
                    font.pixelSize: 17
                }
            }

            RowLayout {
                id: choices
                anchors.horizontalCenter: parent.horizontalCenter
                width: 780
                spacing: 14

                RaisedButton {
                    objectName: "xtreamButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: I18n.tr("Sign in with Xtream", AppState.lang)
                    onClicked: root.screen.openForm(true)
                }
                RaisedButton {
                    objectName: "m3uButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: I18n.tr("Add M3U link", AppState.lang)
                    onClicked: root.screen.openForm(false)
                }
                Button {
                    id: demo
                    objectName: "demoButton"
                    visible: root.ready && !root.screen.hasProfiles
                    // Kept enabled while busy: a disabled button drops the focus, and with it
                    // the keys that go back.
                    enabled: root.ready
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: Theme.buttonMinHeight
                    focusPolicy: Qt.StrongFocus
                    onClicked: if (!root.screen.busy) root.screen.startDemo()
                    contentItem: Item {
                    implicitHeight: demoRow.implicitHeight
                    Row {
                        id: demoRow
                        spacing: 8
                        anchors.centerIn: parent
                        BusyIndicator {
                            visible: root.ready && root.screen.busy
                            running: visible
                            width: 22
                            height: 22
                        }
                        Text {
                            visible: !(root.ready && root.screen.busy)
                            text: "\u25B6"
                            color: "white"
                            font.pixelSize: 16
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: I18n.tr("Continue demo", AppState.lang)
                            color: "white"
                            font.pixelSize: 16
                            font.bold: true
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    }
                    background: Rectangle {
                        radius: Theme.buttonRadius
                        color: demo.enabled ? (demo.down ? "#1E8E4A" : "#22A356") : "#2E5A3E"
                        border.width: demo.activeFocus ? 2 : 0
                        border.color: "white"
                    }
                }
            }

            Label {
                objectName: "welcomeError"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 780
                visible: root.ready && root.screen.showError
                text: root.ready ? root.screen.error : ""
                color: Theme.error
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }

            Rectangle {
                id: attach
                objectName: "attachPanel"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 780
                height: attachRow.implicitHeight + 40
                radius: 16
                color: Theme.surface
                border.color: Theme.outline

                RowLayout {
                    id: attachRow
                    anchors.fill: parent
                    anchors.margins: 20
                    spacing: 24

                    Rectangle {
                        objectName: "qrBox"
                        visible: root.ready && root.screen.deviceId !== ""
                        Layout.preferredWidth: 124
                        Layout.preferredHeight: 124
                        Layout.alignment: Qt.AlignVCenter
                        radius: 10
                        color: "white"
                        QrCode {
                            objectName: "qrCode"
                            anchors.fill: parent
                            anchors.margins: 4
                            text: root.ready ? root.screen.qrText : ""
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        Tx {
                            source: "Add from your phone or PC"
                            font.pixelSize: 20
                            font.bold: true
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                        }
                        Label {
                            objectName: "goToLine"
                            text: root.ready
                                  ? I18n.tr("Go to %1 and enter", AppState.lang).arg(I18n.ltr(root.screen.playlistPage))
                                  : ""
                            color: Theme.mutedText
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.Wrap
                        }
                        CopyRow {
                            objectName: "deviceIdRow"
                            label: I18n.tr("Device ID", AppState.lang)
                            value: root.ready ? root.screen.deviceId : ""
                            onCopied: root.screen.copy(value)
                        }
                        CopyRow {
                            objectName: "deviceKeyRow"
                            label: I18n.tr("Device Key", AppState.lang)
                            value: root.ready ? root.screen.deviceKey : ""
                            onCopied: root.screen.copy(value)
                        }
                        Tx {
                            source: "Tap to copy"
                            color: Theme.mutedText
                            font.pixelSize: 13
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                        }
                        Label {
                            objectName: "keyMismatch"
                            visible: root.ready && root.screen.keyMismatch
                            text: I18n.tr("This device key was set by another install. Ask support to reset it.", AppState.lang)
                            color: "#FFB300"
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                }
            }

            AgreeLine {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 780
                navigator: root.navigator
            }
        }
    }

    // ---- form view ----------------------------------------------------------------------

    Flickable {
        id: form
        objectName: "formView"
        anchors.fill: parent
        visible: root.ready && root.screen.formShown
        contentHeight: formColumn.implicitHeight + 64
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: formColumn
            width: Math.min(420, form.width - 48)
            x: (form.width - width) / 2
            y: 32
            spacing: 14

            Tx {
                source: "ZELTO Player"
                font.pixelSize: 28
                font.bold: true
                Layout.alignment: Qt.AlignHCenter
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                Repeater {
                    model: [{ key: QT_TRANSLATE_NOOP("zelto", "Xtream login"), xtream: true },
                            { key: QT_TRANSLATE_NOOP("zelto", "M3U link"), xtream: false }]
                    delegate: Button {
                        required property var modelData
                        objectName: modelData.xtream ? "xtreamMode" : "m3uMode"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: 44
                        // Shown as checked from the mode, never toggled by a press.
                        focusPolicy: Qt.StrongFocus
                        checked: root.ready && root.screen.xtreamMode === modelData.xtream
                        onClicked: root.screen.xtreamMode = modelData.xtream
                        contentItem: Text {
                            text: I18n.tr(parent.modelData.key, AppState.lang)
                            color: parent.checked ? "white" : Theme.mutedText
                            font.bold: parent.checked
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: Theme.fieldRadius
                            color: parent.checked ? Theme.primary : Theme.surface
                            border.color: parent.activeFocus ? "white" : Theme.outline
                            border.width: parent.activeFocus ? 2 : 1
                        }
                    }
                }
            }

            TvTextField {
                id: fName
                objectName: "fName"
                Layout.fillWidth: true
                label: I18n.tr("Name (optional)", AppState.lang)
                inputAction: "next"
                text: root.ready ? root.screen.name : ""
                onEdited: (value) => root.screen.name = value
            }
            TvTextField {
                id: fServer
                objectName: "fServer"
                visible: root.ready && root.screen.xtreamMode
                Layout.fillWidth: true
                label: I18n.tr("Server URL (http://host:port)", AppState.lang)
                inputAction: "next"
                text: root.ready ? root.screen.server : ""
                onEdited: (value) => root.screen.server = value
            }
            TvTextField {
                id: fUser
                objectName: "fUser"
                visible: root.ready && root.screen.xtreamMode
                Layout.fillWidth: true
                label: I18n.tr("Username", AppState.lang)
                inputAction: "next"
                text: root.ready ? root.screen.username : ""
                onEdited: (value) => root.screen.username = value
            }
            TvTextField {
                id: fPass
                objectName: "fPass"
                visible: root.ready && root.screen.xtreamMode
                Layout.fillWidth: true
                label: I18n.tr("Password", AppState.lang)
                obscureText: true
                text: root.ready ? root.screen.password : ""
                onEdited: (value) => root.screen.password = value
                onSubmitted: root.screen.save()
            }
            TvTextField {
                id: fM3u
                objectName: "fM3u"
                visible: root.ready && !root.screen.xtreamMode
                Layout.fillWidth: true
                label: I18n.tr("M3U / M3U8 link", AppState.lang)
                text: root.ready ? root.screen.link : ""
                onEdited: (value) => root.screen.link = value
                onSubmitted: root.screen.save()
            }

            Label {
                objectName: "formError"
                visible: root.ready && root.screen.error !== ""
                text: root.ready ? root.screen.error : ""
                color: Theme.error
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
            }

            RaisedButton {
                objectName: "saveButton"
                Layout.fillWidth: true
                // Kept enabled while busy, so that the focus and Back stay on the form.
                enabled: root.ready
                text: root.ready && root.screen.busy ? "" : I18n.tr("SAVE AND SIGN IN", AppState.lang)
                onClicked: if (!root.screen.busy) root.screen.save()
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    visible: root.ready && root.screen.busy
                    running: visible
                }
            }

            AgreeLine {
                Layout.fillWidth: true
                navigator: root.navigator
            }
        }
    }

    // The name field takes the focus when the form opens, not on every later change.
    property bool formWasShown: false
    Connections {
        target: root.screen
        function onChanged() {
            if (root.screen.formShown && !root.formWasShown)
                fName.forceActiveFocus()
            else if (!root.screen.formShown && root.formWasShown)
                Qt.callLater(KeyNav.focusFirst, welcome)
            root.formWasShown = root.screen.formShown
        }
    }
}
