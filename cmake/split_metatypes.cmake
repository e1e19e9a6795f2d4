# Writes the moc description of each header in HEADERS, taken from a layer's collected metatypes
# (METATYPES), to OUT_DIR/<header>.json, the form a QML module's type registration reads.
# cmake -DMETATYPES=... -DOUT_DIR=... -DHEADERS="a.h;b.h" -P split_metatypes.cmake

cmake_minimum_required(VERSION 3.24)

file(READ ${METATYPES} all)
string(JSON count LENGTH "${all}")
file(MAKE_DIRECTORY ${OUT_DIR})
set(found "")
if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON entry GET "${all}" ${index})
        string(JSON input GET "${entry}" inputFile)
        if(input IN_LIST HEADERS)
            file(WRITE ${OUT_DIR}/${input}.json "${entry}\n")
            list(APPEND found ${input})
        elseif(entry MATCHES "\"QML\\.[A-Za-z]+\"")
            # A header that gained a QML declaration after the build was configured.
            message(FATAL_ERROR "${input} declares QML types the build does not know of yet: "
                                "run cmake again so the QML module registers them.")
        endif()
    endforeach()
endif()
foreach(header IN LISTS HEADERS)
    if(NOT header IN_LIST found)
        message(FATAL_ERROR "moc described no type of ${header}; does it still declare one?")
    endif()
endforeach()
