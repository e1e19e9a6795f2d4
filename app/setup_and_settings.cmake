# The multi-screen view and its channel picker.
target_sources(screens PRIVATE
    screens/multi_screen.h screens/multi_screen.cpp)
qt_target_qml_sources(app
    QML_FILES
        screens/qml/MultiScreenView.qml
        screens/qml/ChannelPickerView.qml)
# Parental control, the update dialog and the dialog frame they share.
target_sources(screens PRIVATE
    screens/parental_control.h screens/parental_control.cpp
    screens/update_dialog.h screens/update_dialog.cpp
    screens/confirm_dialog.h screens/confirm_dialog.cpp
    screens/report_dialog.h screens/report_dialog.cpp
    screens/settings_screen.h screens/settings_screen.cpp)
qt_target_qml_sources(app
    QML_FILES
        qml/DialogFrame.qml
        screens/qml/PinDialogView.qml
        screens/qml/LockedCategoriesView.qml
        qml/UpdateNotice.qml
        screens/qml/UpdateDialogView.qml
        screens/qml/ConfirmDialogView.qml
        screens/qml/ReportDialogView.qml
        screens/qml/SettingsRow.qml
        screens/qml/SettingsScreenView.qml)
