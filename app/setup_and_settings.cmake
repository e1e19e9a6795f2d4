# Parental control, the update dialog and the dialog frame they share.
target_sources(app PRIVATE
    screens/parental_control.h screens/parental_control.cpp
    screens/update_dialog.h screens/update_dialog.cpp)
qt_target_qml_sources(app
    QML_FILES
        qml/DialogFrame.qml
        screens/qml/PinDialogView.qml
        screens/qml/LockedCategoriesView.qml
        qml/UpdateNotice.qml
        screens/qml/UpdateDialogView.qml)
