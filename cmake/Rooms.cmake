# The rooms of the house as libraries, from the table in rooms.txt (scripts/check-walls.sh reads
# the same table). Each room's library links exactly what its line names.
#
#   pellavo_read_rooms(FILE)             reads the table
#   pellavo_add_rooms(KIND...)           makes the library of every room of these kinds
#   pellavo_use_rooms(TARGET ROOM)       gives TARGET what ROOM's line allows (main.cpp files)
#   pellavo_room_target(VAR ROOM)        the library that stands for ROOM
#
# Before pellavo_add_rooms, PELLAVO_ROOM_EXCLUDE_<id> may name a regular expression of the room's
# files left out of its library (PELLAVO_ROOMS_EXCLUDE of every room's), and PELLAVO_ROOM_TYPE_<id> a library type other than STATIC
# (<id> is the room with "/" as "_").

function(pellavo_read_rooms file)
    file(STRINGS ${file} lines REGEX "^[^#]")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    set(rooms "")
    foreach(line IN LISTS lines)
        string(REPLACE "|" ";" fields "${line}")
        list(LENGTH fields count)
        if(NOT count EQUAL 4)
            message(FATAL_ERROR "${file}: not four columns: ${line}")
        endif()
        list(GET fields 0 room)
        list(GET fields 1 kind)
        list(GET fields 2 headers_use)
        list(GET fields 3 sources_use)
        string(STRIP "${room}" room)
        string(STRIP "${kind}" kind)
        separate_arguments(headers_use UNIX_COMMAND "${headers_use}")
        separate_arguments(sources_use UNIX_COMMAND "${sources_use}")
        string(REPLACE "/" "_" id ${room})
        list(APPEND rooms ${room})
        set(PELLAVO_ROOM_KIND_${id} ${kind} PARENT_SCOPE)
        set(PELLAVO_ROOM_HEADERS_USE_${id} ${headers_use} PARENT_SCOPE)
        set(PELLAVO_ROOM_SOURCES_USE_${id} ${sources_use} PARENT_SCOPE)
    endforeach()
    set(PELLAVO_ROOMS ${rooms} PARENT_SCOPE)
    # "core" stands for every room of the core, which may be built where nothing else is.
    add_library(pellavo_core INTERFACE)
endfunction()

# The windows use the media layer through pellavo_media_interface (CMakeLists.txt), which the
# editor answers with its gate.
function(pellavo_room_target var room)
    if(room MATCHES "::")
        set(${var} ${room} PARENT_SCOPE)
    elseif(room STREQUAL "media" AND TARGET pellavo_media_interface)
        set(${var} pellavo_media_interface PARENT_SCOPE)
    else()
        string(REPLACE "/" "_" id ${room})
        set(${var} pellavo_${id} PARENT_SCOPE)
    endif()
endfunction()

function(pellavo_use_rooms target room)
    string(REPLACE "/" "_" id ${room})
    foreach(scope_use IN ITEMS PUBLIC:HEADERS_USE PRIVATE:SOURCES_USE)
        string(REPLACE ":" ";" scope_use ${scope_use})
        list(GET scope_use 0 scope)
        list(GET scope_use 1 use)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE" OR type MATCHES "MODULE")
            set(scope PRIVATE)
        endif()
        foreach(used IN LISTS PELLAVO_ROOM_${use}_${id})
            pellavo_room_target(used_target ${used})
            target_link_libraries(${target} ${scope} ${used_target})
        endforeach()
    endforeach()
endfunction()

# The folder that shows a room's headers as room/File.h.
function(pellavo_room_include_dir var room)
    set(${var} ${PROJECT_SOURCE_DIR}/src PARENT_SCOPE)
endfunction()

function(pellavo_add_rooms)
    foreach(room IN LISTS PELLAVO_ROOMS)
        string(REPLACE "/" "_" id ${room})
        if(NOT PELLAVO_ROOM_KIND_${id} IN_LIST ARGN)
            continue()
        endif()
        file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${room}/*.cpp
                                            ${PROJECT_SOURCE_DIR}/src/${room}/*.h)
        list(FILTER sources EXCLUDE REGEX "src/${room}/main\\.cpp$")
        foreach(exclude IN ITEMS PELLAVO_ROOMS_EXCLUDE PELLAVO_ROOM_EXCLUDE_${id})
            if(DEFINED ${exclude})
                list(FILTER sources EXCLUDE REGEX "${${exclude}}")
            endif()
        endforeach()
        set(type STATIC)
        if(DEFINED PELLAVO_ROOM_TYPE_${id})
            set(type ${PELLAVO_ROOM_TYPE_${id}})
        endif()
        add_library(pellavo_${id} ${type} ${sources})
        pellavo_room_include_dir(include_dir ${room})
        target_include_directories(pellavo_${id} PUBLIC $<BUILD_INTERFACE:${include_dir}>)
        pellavo_use_rooms(pellavo_${id} ${room})
        if(room MATCHES "^core/")
            target_link_libraries(pellavo_core INTERFACE pellavo_${id})
        endif()
    endforeach()
endfunction()
