import QtQuick
import QtQuick.Controls
import Zelto

// A fixed label in the user's language; it follows every change of language by itself.
Label {
    property string source

    text: I18n.tr(source, AppState.lang)
    color: Theme.textOnSurface
}
