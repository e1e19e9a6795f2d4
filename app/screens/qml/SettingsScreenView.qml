import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelto

// The settings: one centred, scrolling list of entries under their section headings.
Page {
    id: root

    property SettingsScreen screen
    property Navigator navigator
    readonly property bool ready: screen !== null
    readonly property bool focusLayer: true

    function goBack() { root.screen.goBack() }
    function busy(id) { return root.ready && root.screen.busy.indexOf(id) >= 0 }

    onScreenChanged: if (screen) screen.start()

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        background: Rectangle { color: Theme.surface }
        RowLayout {
            anchors.fill: parent
            BackButton {
                objectName: "settingsBack"
                onClicked: root.goBack()
            }
            Tx {
                objectName: "settingsTitle"
                source: "Settings"
                font.pixelSize: 20
                font.bold: true
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
            }
        }
    }

    // Headings are the English words in small faint capitals, in every language.
    component Heading: Label {
        Layout.fillWidth: true
        Layout.topMargin: 18
        font.pixelSize: 12
        font.bold: true
        font.letterSpacing: 1.2
        font.capitalization: Font.AllUppercase
        color: Theme.mutedText
        horizontalAlignment: Text.AlignLeft
    }

    // A small choice button of a row of options.
    component Choice: RaisedButton {
        property bool chosen: false
        flat: !chosen
        implicitWidth: Math.max(72, implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: 38
        leftPadding: 12
        rightPadding: 12
        font.pixelSize: 14
    }

    // A titled entry with a row of choices under it.
    component ChoiceEntry: Rectangle {
        id: entry
        property string title
        property string subtitle
        property string glyph
        default property alias choices: choiceFlow.data
        Layout.fillWidth: true
        implicitHeight: entryColumn.implicitHeight + 24
        radius: 12
        color: Theme.surface
        ColumnLayout {
            id: entryColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            spacing: 8
            RowLayout {
                spacing: 14
                Layout.fillWidth: true
                Label {
                    text: entry.glyph
                    color: Theme.primary
                    font.pixelSize: 22
                    Layout.preferredWidth: 28
                    horizontalAlignment: Text.AlignHCenter
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Label {
                        text: entry.title
                        color: Theme.textOnSurface
                        font.pixelSize: 16
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                    }
                    Label {
                        visible: entry.subtitle !== ""
                        text: entry.subtitle
                        color: Theme.mutedText
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }
            Flow {
                id: choiceFlow
                Layout.fillWidth: true
                Layout.leftMargin: 42
                spacing: 8
            }
        }
    }

    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: list.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: list
            width: Math.min(Theme.px(640), flick.width - 32)
            x: (flick.width - width) / 2
            y: 16
            spacing: 8

            Heading { text: "Playlists" }
            Repeater {
                model: root.ready ? root.screen.profiles : []
                RowLayout {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 6
                    SettingsRow {
                        objectName: "profile_" + index
                        glyph: modelData.xtream ? "\uD83D\uDDA5" : "\uD83D\uDD17"
                        text: modelData.name
                        subtitle: modelData.line
                        current: modelData.active
                        busy: root.busy("delete:" + modelData.id)
                        onClicked: root.screen.switchTo(modelData.id)
                    }
                    ToolButton {
                        objectName: "deleteProfile_" + index
                        text: "\uD83D\uDDD1"
                        font.pixelSize: 18
                        implicitWidth: 48
                        Layout.fillHeight: true
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: I18n.tr("Delete", AppState.lang)
                        onClicked: root.screen.deletePlaylist(modelData.id)
                        Keys.onPressed: (event) => {
                            if (KeyNav.activates(event.key) && !event.isAutoRepeat) {
                                clicked()
                                event.accepted = true
                            }
                        }
                        background: Rectangle {
                            radius: 12
                            color: parent.hovered || parent.activeFocus ? Theme.outline : Theme.surface
                            border.width: parent.activeFocus ? 2 : 0
                            border.color: "#8FB0FF"
                        }
                    }
                }
            }
            SettingsRow {
                objectName: "addPlaylistRow"
                glyph: "+"
                text: I18n.tr("Add playlist", AppState.lang)
                onClicked: root.screen.addPlaylist()
            }

            Heading { text: "Parental control" }
            SettingsRow {
                objectName: "setPinRow"
                glyph: "\uD83D\uDD12"
                text: root.ready && root.screen.hasPin ? "Change PIN" : "Set PIN"
                onClicked: root.screen.setPin()
            }
            SettingsRow {
                objectName: "removePinRow"
                visible: root.ready && root.screen.hasPin
                glyph: "\uD83D\uDD13"
                text: I18n.tr("Remove PIN", AppState.lang)
                onClicked: root.screen.removePin()
            }
            SettingsRow {
                objectName: "lockedRow"
                glyph: "\u2298"
                text: I18n.tr("Locked categories", AppState.lang)
                subtitle: I18n.tr("Hidden until the PIN is entered", AppState.lang)
                onClicked: root.screen.lockCategories()
            }

            Heading { text: "Player" }
            ChoiceEntry {
                glyph: "\u26F6"
                title: I18n.tr("Default picture size", AppState.lang)
                Repeater {
                    model: [{ key: "fit", label: QT_TRANSLATE_NOOP("zelto", "Fit") },
                            { key: "cover", label: QT_TRANSLATE_NOOP("zelto", "Zoom") },
                            { key: "fill", label: QT_TRANSLATE_NOOP("zelto", "Stretch") }]
                    Choice {
                        required property var modelData
                        objectName: "aspect_" + modelData.key
                        text: I18n.tr(modelData.label, AppState.lang)
                        chosen: root.ready && root.screen.aspect === modelData.key
                        onClicked: root.screen.chooseAspect(modelData.key)
                    }
                }
            }
            ChoiceEntry {
                glyph: "\uD83D\uDCE1"
                title: I18n.tr("Live TV stream format", AppState.lang)
                subtitle: I18n.tr("Try TS for the best picture; use HLS if some channels do not play", AppState.lang)
                Repeater {
                    model: [{ key: "ts", label: QT_TRANSLATE_NOOP("zelto", "TS") },
                            { key: "m3u8", label: QT_TRANSLATE_NOOP("zelto", "HLS") }]
                    Choice {
                        required property var modelData
                        objectName: "format_" + modelData.key
                        text: I18n.tr(modelData.label, AppState.lang)
                        chosen: root.ready && root.screen.liveFormat === modelData.key
                        onClicked: root.screen.chooseLiveFormat(modelData.key)
                    }
                }
            }
            ChoiceEntry {
                glyph: "\uD83C\uDF10"
                title: I18n.tr("Language", AppState.lang)
                Repeater {
                    model: root.ready ? root.screen.languages : []
                    Choice {
                        required property var modelData
                        objectName: "lang_" + modelData.code
                        text: modelData.name
                        chosen: AppState.lang === modelData.code
                        onClicked: root.screen.chooseLanguage(modelData.code)
                    }
                }
            }
            SettingsRow {
                id: hwRow
                objectName: "hwAccelRow"
                glyph: "\u2699"
                text: I18n.tr("Hardware decoding", AppState.lang)
                subtitle: "Turn ON only if your device plays video smoothly with it. OFF is safest (always shows picture)."
                focusPolicy: Qt.NoFocus
                activeFocusOnTab: false
                onClicked: {
                    hwSwitch.toggle()
                    hwSwitch.toggled()
                }
                Switch {
                    id: hwSwitch
                    objectName: "hwAccelSwitch"
                    checked: root.ready && root.screen.hwAccel
                    focusPolicy: Qt.StrongFocus
                    onToggled: root.screen.setHardwareDecoding(checked)
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -4
                        radius: 10
                        color: "transparent"
                        border.width: parent.activeFocus ? 2 : 0
                        border.color: "#8FB0FF"
                    }
                }
            }

            Heading { text: "Subscription" }
            SettingsRow {
                objectName: "macRow"
                glyph: "\uD83D\uDCCB"
                text: root.ready ? root.screen.macLine : ""
                onClicked: root.screen.copyMac()
            }
            SettingsRow {
                objectName: "planRow"
                glyph: "\uD83D\uDCC5"
                text: root.ready ? root.screen.subscriptionLine : ""
                subtitle: root.ready ? root.screen.profileName : ""
                focusPolicy: Qt.NoFocus
                activeFocusOnTab: false
            }

            Heading { text: "About" }
            SettingsRow {
                objectName: "clearCacheRow"
                glyph: "\uD83E\uDDF9"
                text: I18n.tr("Clear cache", AppState.lang)
                subtitle: I18n.tr("Removes temporary images and files. Your playlists and settings stay.", AppState.lang)
                busy: root.busy("cache")
                onClicked: root.screen.clearCache()
                Label {
                    objectName: "cacheSize"
                    text: root.ready ? root.screen.cacheSize : ""
                    color: Theme.mutedText
                    font.pixelSize: 13
                }
            }
            SettingsRow {
                objectName: "reportRow"
                glyph: "\u2691"
                text: I18n.tr("Report a problem", AppState.lang)
                onClicked: root.screen.reportProblem()
            }
            SettingsRow {
                objectName: "updateRow"
                glyph: "\u21BB"
                text: I18n.tr("Check for updates", AppState.lang)
                busy: root.busy("update")
                onClicked: root.screen.checkForUpdates()
            }

            Heading { text: "Privacy" }
            Repeater {
                model: root.ready ? root.screen.privacyTiles : []
                SettingsRow {
                    required property var modelData
                    required property int index
                    objectName: "privacy_" + modelData.id
                    glyph: ({ shield: "\uD83D\uDEE1", document: "\uD83D\uDCC4", delete: "\uD83D\uDDD1" })[modelData.icon] || ""
                    text: I18n.tr(modelData.title, AppState.lang)
                    subtitle: modelData.subtitle
                    danger: modelData.danger
                    busy: root.busy(modelData.id)
                    onClicked: root.screen.activatePrivacy(index)
                }
            }
        }
    }
}
