# Plants includes in the rooms of a copy of src/ and shows that the walls script and the compiler
# both stop those that cross a wall, and let through those the room's line of rooms.txt allows.
# Each planted file is compiled with the very command that builds its room's own files
# (compile_commands.json), checked for syntax only.
#
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -P tests/walls/Crossings.cmake

# room | file planted in it | what it includes | "crosses" or "allowed" | who stops it ("both" or
# "script": a room that an allowed room's headers show is on the compiler's path)
set(cases
    "view|Planted.cpp|preview/PreviewForm.h|crosses|both"
    "view|Planted.cpp|paint/SurfacePainter.h|allowed|both"
    "exchange|Planted.cpp|widgets/WhlSpin.h|crosses|both"
    "newdlg|Planted.cpp|document/PairDocument.h|crosses|both"
    "newdlg|Planted.cpp|widgets/WhlSpin.h|allowed|both"
    "core/model|Planted.cpp|core/stores/RegistryStore.h|crosses|both"
    "core/stores|Planted.cpp|core/io/AtomicFile.h|allowed|both"
    "core/text|Planted.cpp|QString|crosses|both"
    "cli|Planted.cpp|view/ScanForm.h|crosses|both"
    "cli|Planted.cpp|QWidget|crosses|both"
    "cli|Planted.cpp|paint/ScanPictures.h|allowed|both"
    "app|Planted.cpp|media/ClipRateDistortion.h|crosses|script"
    "widgets|Planted.h|platform/Prompter.h|crosses|script"
    "widgets|Planted.cpp|platform/Prompter.h|allowed|both"
    "preview|Planted.cpp|plot/ChartPlot.h|crosses|both"
    "widgets|Planted.cpp|plot/PlotFactory.h|allowed|both"
    "view|Planted.cpp|libavcodec/avcodec.h|crosses|script")

set(work ${BUILD_DIR}/walls-crossings)
file(REMOVE_RECURSE ${work})
file(READ ${BUILD_DIR}/compile_commands.json commands)
string(JSON command_count LENGTH "${commands}")
math(EXPR last "${command_count} - 1")

# The command that compiles a file of the room, as a list, and the folder it runs in.
function(room_command room command_var directory_var)
    foreach(index RANGE ${last})
        string(JSON file GET "${commands}" ${index} file)
        if(file MATCHES "/src/${room}/[^/]+\\.cpp$")
            string(JSON command GET "${commands}" ${index} command)
            string(JSON directory GET "${commands}" ${index} directory)
            separate_arguments(command UNIX_COMMAND "${command}")
            set(${command_var} "${command}" PARENT_SCOPE)
            set(${directory_var} "${directory}" PARENT_SCOPE)
            set(${command_var}_FILE "${file}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "no file of src/${room} in compile_commands.json")
endfunction()

# Whether the planted file compiles with its room's command (a header as the room's headers
# are: through a source that includes it).
function(planted_compiles room planted included result_var output_var)
    room_command(${room} command directory)
    set(folder ${work}/compile/${room})
    file(MAKE_DIRECTORY ${folder})
    set(source ${folder}/Planted.cpp)
    if(planted MATCHES "\\.h$")
        file(WRITE ${folder}/Planted.h "#pragma once\n#include \"${included}\"\n")
        file(WRITE ${source} "#include \"Planted.h\"\n")
    else()
        file(WRITE ${source} "#include \"${included}\"\n")
    endif()
    set(planted_command "")
    set(skip_next FALSE)
    foreach(word IN LISTS command)
        if(skip_next)
            set(skip_next FALSE)
        elseif(word STREQUAL "-o")
            set(skip_next TRUE)
        elseif(word STREQUAL "${command_FILE}")
            list(APPEND planted_command -fsyntax-only ${source})
        else()
            list(APPEND planted_command "${word}")
        endif()
    endforeach()
    execute_process(COMMAND ${planted_command} WORKING_DIRECTORY ${directory}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(status EQUAL 0)
        set(${result_var} TRUE PARENT_SCOPE)
    else()
        set(${result_var} FALSE PARENT_SCOPE)
    endif()
    set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

# Whether the walls script passes a copy of src/ with the planted file in it.
function(script_passes room planted included result_var output_var)
    set(copy ${work}/script)
    file(REMOVE_RECURSE ${copy})
    file(COPY ${SOURCE_DIR}/src ${SOURCE_DIR}/rooms.txt DESTINATION ${copy})
    file(WRITE ${copy}/src/${room}/${planted} "#include \"${included}\"\n")
    execute_process(COMMAND bash ${SOURCE_DIR}/scripts/check-walls.sh ${copy}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(status EQUAL 0)
        set(${result_var} TRUE PARENT_SCOPE)
    else()
        set(${result_var} FALSE PARENT_SCOPE)
        if(NOT output MATCHES "src/${room}/${planted}:1: ")
            set(${result_var} "failed for another reason" PARENT_SCOPE)
        endif()
    endif()
    set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

set(faults 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 room)
    list(GET case 1 planted)
    list(GET case 2 included)
    list(GET case 3 expected)
    list(GET case 4 stoppers)
    set(what "src/${room}/${planted} including ${included}")

    script_passes(${room} ${planted} ${included} passes output)
    if(expected STREQUAL "crosses" AND NOT passes STREQUAL "FALSE")
        message("FAULT: the walls script let ${what} through (${passes}):\n${output}")
        math(EXPR faults "${faults} + 1")
    elseif(expected STREQUAL "allowed" AND NOT passes STREQUAL "TRUE")
        message("FAULT: the walls script stopped ${what}:\n${output}")
        math(EXPR faults "${faults} + 1")
    endif()

    if(stoppers STREQUAL "script")
        continue()
    endif()
    planted_compiles(${room} ${planted} ${included} compiles output)
    if(expected STREQUAL "crosses" AND compiles)
        message("FAULT: the build let ${what} through")
        math(EXPR faults "${faults} + 1")
    elseif(expected STREQUAL "crosses" AND NOT output MATCHES "${included}")
        message("FAULT: ${what} failed to build for another reason:\n${output}")
        math(EXPR faults "${faults} + 1")
    elseif(expected STREQUAL "allowed" AND NOT compiles)
        message("FAULT: the build stopped ${what}:\n${output}")
        math(EXPR faults "${faults} + 1")
    endif()
endforeach()
file(REMOVE_RECURSE ${work})
if(faults)
    message(FATAL_ERROR "${faults} fault(s) in the walls")
endif()
message("every planted crossing was stopped, every allowed include let through")
