import QtQuick
import QtQuick.Controls
import Zelto

Item {
    id: root

    required property Navigator navigator
    readonly property alias gate: gate

    Gate {
        id: gate
        navigator: root.navigator
    }

    BusyIndicator {
        objectName: "gateSpinner"
        anchors.centerIn: parent
        running: gate.loading
        visible: gate.loading
    }

    Component {
        id: dashboardView
        DashboardScreenView {}
    }

    Component {
        id: loginView
        LoginScreenView {}
    }

    Loader {
        id: content
        objectName: "gateContent"
        anchors.fill: parent
    }

    function show() {
        if (gate.loading || !gate.screen) {
            content.sourceComponent = undefined
            return
        }
        if (content.item && content.item.screen === gate.screen)
            return
        content.sourceComponent = undefined
        content.sourceComponent = gate.page === "dashboard" ? dashboardView : loginView
        content.item.navigator = root.navigator
        content.item.screen = gate.screen
        Qt.callLater(root.focusContent)
    }

    function focusContent() {
        if (content.item)
            KeyNav.focusFirst(content.item)
    }

    Connections {
        target: gate
        function onChanged() { root.show() }
    }

    Component.onCompleted: show()
}
