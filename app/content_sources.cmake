# Content records, sources (M3U, Xtream) and the library cache.
target_sources(models PRIVATE
    models/record.h models/record.cpp
    models/byte_scan.h models/json_reader.cpp
    models/content_item.h models/content_item.cpp)
target_sources(services PRIVATE
    services/source.h services/source.cpp
    services/load_error.h
    services/provider_limits.h services/provider_limits.cpp
    services/download_pool.h services/download_pool.cpp
    services/clean_link.h services/clean_link.cpp
    services/m3u_auto.h services/m3u_auto.cpp
    services/http_transport.h services/http_transport.cpp
    services/inflater.h
    services/m3u.h services/m3u.cpp
    services/xmltv.h services/xmltv.cpp
    services/m3u_guide.h services/m3u_guide.cpp
    services/xtream.h services/xtream.cpp
    services/library.h services/library.cpp
)
target_link_libraries(models PRIVATE simdjson::simdjson)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
target_link_libraries(services PRIVATE CURL::libcurl ZLIB::ZLIB PkgConfig::LIBXML2)
