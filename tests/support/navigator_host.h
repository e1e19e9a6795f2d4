#pragma once

namespace zelto::test {

// A 1280x720 window that shows a navigator's pages, mirrored in Arabic as the root view is,
// for tests that open pages straight on it: the window's `navigator` property is the
// navigator, and "home" names the page under the first one opened.
inline constexpr char kNavigatorHost[] = R"(
import QtQuick
import Zelto

Window {
    width: 1280
    height: 720
    visible: true
    color: "black"
    property alias navigator: nav
    Navigator { id: nav }
    Item {
        anchors.fill: parent
        LayoutMirroring.enabled: AppState.rightToLeft
        LayoutMirroring.childrenInherit: true
        NavigatorView {
            anchors.fill: parent
            navigator: nav
            firstPage: Component { Item { objectName: "home" } }
        }
    }
}
)";

} // namespace zelto::test
