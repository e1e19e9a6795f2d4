# The video engine on libmpv, its output item and the player core.
target_sources(playback PRIVATE
    playback/engine.h playback/engine.cpp
    playback/core_clock.h
    playback/mpv_engine.h playback/mpv_engine.cpp
    playback/mpv_render.h playback/mpv_render.cpp
    playback/player_core.h playback/player_core.cpp
    playback/screen_awake.h playback/screen_awake.cpp
    playback/video_output.h playback/video_output.cpp)
target_link_libraries(playback PUBLIC Qt6::Quick PRIVATE PkgConfig::MPV Qt6::OpenGL Qt6::DBus)
