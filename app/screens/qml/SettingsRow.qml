import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelto

// One entry of the settings list: an icon, a title, an optional second line and whatever the
// entry shows at its end (a value, a switch, a delete button).
Button {
    id: control

    property string glyph
    property string subtitle
    property bool danger: false
    property bool current: false
    property bool busy: false
    // Items shown at the end of the row.
    default property alias trailing: trailingRow.data
    readonly property color tint: danger ? Theme.error : Theme.textOnSurface

    Layout.fillWidth: true
    implicitHeight: Math.max(Theme.px(56), content.implicitHeight + Theme.px(20))
    leftPadding: Theme.px(14)
    rightPadding: Theme.px(10)
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    Keys.onPressed: (event) => {
        if (KeyNav.activates(event.key) && !event.isAutoRepeat) {
            control.clicked()
            event.accepted = true
        }
    }

    contentItem: RowLayout {
        id: content
        spacing: 14
        Label {
            text: control.glyph
            color: control.danger ? Theme.error : Theme.primary
            font.pixelSize: Theme.px(22)
            Layout.preferredWidth: Theme.px(28)
            horizontalAlignment: Text.AlignHCenter
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                objectName: "rowTitle"
                text: control.text
                color: control.tint
                font.pixelSize: Theme.px(16)
                font.bold: control.current
                elide: Text.ElideRight
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
            }
            Label {
                objectName: "rowSubtitle"
                visible: text !== ""
                text: control.subtitle
                color: Theme.mutedText
                font.pixelSize: Theme.px(13)
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
            }
        }
        BusyIndicator {
            visible: control.busy
            running: visible
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
        }
        RowLayout {
            id: trailingRow
            spacing: 8
        }
    }

    background: Rectangle {
        radius: 12
        color: control.current ? Qt.rgba(0.18, 0.42, 1, 0.18)
             : control.down ? Theme.outline
             : control.activeFocus ? Theme.focusFill
             : control.hovered ? Theme.hoverFill : Theme.surface
        border.width: control.activeFocus ? 2 : control.hovered ? 1 : 0
        border.color: control.activeFocus ? Theme.focusRing : Theme.outline
    }
}
