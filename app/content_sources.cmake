# Content records, sources (M3U, Xtream) and the library cache.
target_sources(app PRIVATE
    models/record.h models/record.cpp
    models/byte_scan.h models/json_reader.cpp
    models/content_item.h models/content_item.cpp
    services/source.h services/source.cpp
    services/http_transport.h services/http_transport.cpp
    services/inflater.h
    services/m3u.h services/m3u.cpp
    services/xmltv.h services/xmltv.cpp
    services/m3u_guide.h services/m3u_guide.cpp
    services/xtream.h services/xtream.cpp
    services/library.h services/library.cpp
)
target_link_libraries(app PRIVATE CURL::libcurl ZLIB::ZLIB simdjson::simdjson)
