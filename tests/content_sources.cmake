# Tests of the content records, sources and library cache, and the fake providers they use.
target_sources(zelto_fakes PRIVATE
    support/fake_m3u_server.h support/fake_m3u_server.cpp
    support/fake_xtream_panel.h support/fake_xtream_panel.cpp)
target_sources(zelto_test_support PRIVATE support/load_result.h)

# The real-world material beside the repository; tests that need all of it skip without it.
set(ZELTO_CORPUS_DIR "${CMAKE_SOURCE_DIR}/../shared/corpus")

zelto_add_test(record_test models/record_test.cpp)
zelto_add_test(m3u_test services/m3u_test.cpp)
target_compile_definitions(m3u_test PRIVATE ZELTO_CORPUS_DIR="${ZELTO_CORPUS_DIR}")
zelto_add_test(xtream_test services/xtream_test.cpp)
target_compile_definitions(xtream_test PRIVATE ZELTO_CORPUS_DIR="${ZELTO_CORPUS_DIR}")
zelto_add_test(source_test services/source_test.cpp)
zelto_add_test(http_transport_test services/http_transport_test.cpp)
target_link_libraries(http_transport_test PRIVATE ZLIB::ZLIB)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    qt_add_executable(memory_bound_child services/memory_bound_child.cpp)
    target_link_libraries(memory_bound_child PRIVATE zelto_test_support zelto_warnings)
    add_dependencies(http_transport_test memory_bound_child)
    target_compile_definitions(http_transport_test PRIVATE
        ZELTO_MEMORY_BOUND_CHILD="$<TARGET_FILE:memory_bound_child>")
endif()
zelto_add_test(library_test services/library_test.cpp)
zelto_add_test(guide_queue_test services/guide_queue_test.cpp)
zelto_add_test(xmltv_test services/xmltv_test.cpp)
# A worktree sits one folder deeper than the repository beside the corpus.
set(ZELTO_GUIDE_CORPUS_DIR "${ZELTO_CORPUS_DIR}")
if(NOT EXISTS "${ZELTO_GUIDE_CORPUS_DIR}" AND EXISTS "${CMAKE_SOURCE_DIR}/../../shared/corpus")
    set(ZELTO_GUIDE_CORPUS_DIR "${CMAKE_SOURCE_DIR}/../../shared/corpus")
endif()
target_compile_definitions(xmltv_test PRIVATE ZELTO_CORPUS_DIR="${ZELTO_GUIDE_CORPUS_DIR}")
target_link_libraries(xmltv_test PRIVATE ZLIB::ZLIB)
