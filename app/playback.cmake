# Sources of this area are added here with target_sources / zelto_add_test.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv)
find_package(Qt6 REQUIRED COMPONENTS OpenGL DBus)

# video_output.h is listed with the QML module's sources, where its type is registered.
target_sources(app PRIVATE
    playback/engine.h playback/engine.cpp
    playback/core_clock.h playback/core_clock.cpp
    playback/mpv_engine.h playback/mpv_engine.cpp
    playback/mpv_render.h playback/mpv_render.cpp
    playback/player_core.h playback/player_core.cpp
    playback/screen_awake.h playback/screen_awake.cpp
    playback/video_output.cpp)
target_link_libraries(app PRIVATE PkgConfig::MPV Qt6::OpenGL Qt6::DBus)
target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/playback)

# The multi-screen view and its channel picker.
target_sources(app PRIVATE
    screens/multi_screen.h screens/multi_screen.cpp)
qt_target_qml_sources(app
    QML_FILES
        screens/qml/MultiScreenView.qml
        screens/qml/ChannelPickerView.qml)
