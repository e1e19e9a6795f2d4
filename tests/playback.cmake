# Sources of this area are added here with target_sources / zelto_add_test.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv)
target_sources(zelto_fakes PRIVATE
    support/fake_engine.h support/fake_engine.cpp
    support/manual_clock.h support/manual_clock.cpp
    support/test_streams.h support/test_streams.cpp)

zelto_add_test(player_core_test playback/player_core_test.cpp)
zelto_add_test(mpv_playback_test playback/mpv_playback_test.cpp)
target_link_libraries(mpv_playback_test PRIVATE PkgConfig::MPV)
zelto_add_test(video_output_test playback/video_output_test.cpp)
target_link_libraries(video_output_test PRIVATE PkgConfig::MPV Qt6::Quick Qt6::DBus)
zelto_add_test(player_screen_test screens/player_screen_test.cpp)
zelto_add_test(player_view_test views/player_view_test.cpp)
target_link_libraries(player_view_test PRIVATE zelto_view_driver PkgConfig::MPV Qt6::Quick Qt6::QuickControls2)
zelto_add_test(multi_screen_test screens/multi_screen_test.cpp)
zelto_add_test(multi_view_test views/multi_view_test.cpp)
target_link_libraries(multi_view_test PRIVATE zelto_view_driver PkgConfig::MPV Qt6::Quick Qt6::QuickControls2)
