import QtQuick
import QtQuick.Controls
import Zelto

// The category list as a sheet over the browser, on windows too narrow for its column.
BottomSheet {
    id: root

    property bool sheet: true

    panelHeight: height * 0.7
    initialFocus: list

    CategoryList {
        id: list
        anchors.fill: parent
        anchors.margins: 12
        screen: root.screen ? root.screen.home : null
        focus: true
    }

}
