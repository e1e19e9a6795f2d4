# Sources of this area are added here with target_sources / zelto_add_test.
target_sources(app PRIVATE
    services/device_id.h services/device_id.cpp
    services/service_api.h services/service_api.cpp
    services/remote_playlists.h services/remote_playlists.cpp
    services/tmdb.h services/tmdb.cpp
    services/updater.h services/updater.cpp)
