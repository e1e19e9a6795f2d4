# The application's code is built as one static library per layer, lowest first; each layer's code
# may include its own headers and those of the layers below it, never those above.
#
# Headers are included by their folder ("services/store.h"), so every layer sees the folder
# above the layers; what keeps it honest is a fence: an include folder, searched first, that
# holds a stand-in for every header of the layers above, each one an #error naming the rule.

set(ZELTO_LAYER_ORDER "" CACHE INTERNAL "")

# zelto_add_layer(name FOLDERS folder... [BELOW layer]): a static library for the code in the
# given folders of app/, linked (whole, since the shared library hands every symbol on) to the
# layer below it. Layers are added lowest first.
function(zelto_add_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "BELOW" "FOLDERS")
    qt_add_library(${name} STATIC)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
                                             ZELTO_LAYER_FOLDERS "${arg_FOLDERS}")
    target_include_directories(${name} PUBLIC ${ZELTO_APP_DIR})
    target_include_directories(${name} BEFORE PRIVATE ${CMAKE_BINARY_DIR}/layer_fences/${name})
    if(arg_BELOW)
        target_link_libraries(${name} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${arg_BELOW}>")
    endif()
    target_link_libraries(${name} PRIVATE zelto_warnings)
    # Nothing replaces these functions from outside the shared library, so calls between them
    # go straight to them (and may be inlined): the list readers call their record builder
    # once per field.
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${name} PRIVATE -fno-semantic-interposition)
    endif()
    set(order ${ZELTO_LAYER_ORDER} ${name})
    set(ZELTO_LAYER_ORDER "${order}" CACHE INTERNAL "")
endfunction()

# zelto_fence_layers(TOP folder...): writes every layer's fence once all layers exist; TOP names
# the folders above every layer (the application library's own files; "." for app/ itself).
function(zelto_fence_layers)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "TOP")
    set(root ${CMAKE_BINARY_DIR}/layer_fences)
    file(REMOVE_RECURSE ${root})
    set(below "")
    set(layers ${ZELTO_LAYER_ORDER})
    list(LENGTH layers count)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        list(GET layers ${index} layer)
        list(APPEND below ${layer})
        string(REPLACE ";" ", " seen "${below}")
        # The folders of every layer above this one, each with the layer it belongs to.
        set(above_folders "")
        set(above_owners "")
        math(EXPR next "${index} + 1")
        if(next LESS_EQUAL last)
            foreach(upper_index RANGE ${next} ${last})
                list(GET layers ${upper_index} upper)
                get_target_property(folders ${upper} ZELTO_LAYER_FOLDERS)
                foreach(folder IN LISTS folders)
                    list(APPEND above_folders ${folder})
                    list(APPEND above_owners ${upper})
                endforeach()
            endforeach()
        endif()
        foreach(folder IN LISTS arg_TOP)
            list(APPEND above_folders ${folder})
            list(APPEND above_owners "the application library")
        endforeach()
        list(LENGTH above_folders folder_count)
        if(folder_count EQUAL 0)
            continue()
        endif()
        math(EXPR folder_last "${folder_count} - 1")
        foreach(folder_index RANGE ${folder_last})
            list(GET above_folders ${folder_index} folder)
            list(GET above_owners ${folder_index} owner)
            file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${ZELTO_APP_DIR}
                 ${ZELTO_APP_DIR}/${folder}/*.h)
            foreach(header IN LISTS headers)
                string(REGEX REPLACE "^\\./" "" header "${header}")
                file(WRITE ${root}/${layer}/${header}
                     "#error \"${layer} code may not include ${header}: it belongs to ${owner}, "
                     "above ${layer}. Code includes only its own layer and those below it "
                     "(${seen}).\"\n")
            endforeach()
        endforeach()
    endforeach()
endfunction()

# zelto_collect_qml_types(layer INTO target): hands the QML types declared in the layer's headers
# to the QML module of `target`, whose type registration reads them from its own metatypes (the
# list is the target's ZELTO_QML_TYPE_FILES, which its metatypes take in at generation time).
function(zelto_collect_qml_types layer)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "INTO" "")
    qt_extract_metatypes(${layer} OUTPUT_FILES metatypes)
    get_target_property(sources ${layer} SOURCES)
    set(headers "")
    set(outputs "")
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/qml_types/${layer})
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.h$")
            continue()
        endif()
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        file(STRINGS ${path} declarations REGEX "^[ \t]*QML_[A-Z_]+")
        if(declarations)
            get_filename_component(name ${path} NAME)
            list(APPEND headers ${name})
            list(APPEND outputs ${out_dir}/${name}.json)
        endif()
    endforeach()
    if(NOT outputs)
        return()
    endif()
    add_custom_command(OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -DMETATYPES=${metatypes} -DOUT_DIR=${out_dir}
                "-DHEADERS=${headers}" -P ${PROJECT_SOURCE_DIR}/cmake/split_metatypes.cmake
        DEPENDS ${metatypes} ${PROJECT_SOURCE_DIR}/cmake/split_metatypes.cmake
        COMMENT "Taking the QML types of ${layer} to ${arg_INTO}"
        VERBATIM)
    set_property(TARGET ${arg_INTO} APPEND PROPERTY ZELTO_QML_TYPE_FILES ${outputs})
endfunction()
