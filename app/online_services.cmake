# The vendor's online services: device identity, service calls, attached playlists, metadata
# lookups and the update check.
target_sources(services PRIVATE
    services/device_id.h services/device_id.cpp
    services/service_api.h services/service_api.cpp
    services/remote_playlists.h services/remote_playlists.cpp
    services/tmdb.h services/tmdb.cpp
    services/updater.h services/updater.cpp)
