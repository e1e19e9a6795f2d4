# Programme guides: the request queue, the guide grid, the live split view and the programme
# dialog.
target_sources(services PRIVATE
    services/guide_queue.h services/guide_queue.cpp)
target_sources(screens PRIVATE
    screens/guide_time.h screens/guide_time.cpp
    screens/guide_grid_screen.h screens/guide_grid_screen.cpp
    screens/live_split.h screens/live_split.cpp
    screens/epg_dialog.h screens/epg_dialog.cpp)
qt_target_qml_sources(app
    QML_FILES
        screens/qml/GuideGridScreenView.qml
        screens/qml/LiveSplitView.qml
        screens/qml/EpgDialogView.qml)
