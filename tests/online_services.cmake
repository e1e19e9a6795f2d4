# Sources of this area are added here with target_sources / zelto_add_test.
target_sources(zelto_fakes PRIVATE
    support/fake_vendor_service.h support/fake_vendor_service.cpp)

zelto_add_test(device_id_test services/device_id_test.cpp)
zelto_add_test(service_api_test services/service_api_test.cpp)
zelto_add_test(remote_playlists_test services/remote_playlists_test.cpp)
zelto_add_test(tmdb_test services/tmdb_test.cpp)
zelto_add_test(updater_test services/updater_test.cpp)
