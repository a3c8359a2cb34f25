# Compares a program's JSON listing of its tests with an expected file.
#   cmake -D PROGRAM=<program> -D EXPECTED=<file> [-D LOOSE_POSITIONS=<regex>]
#         -P check_listing.cmake
# The positions of the tests whose names match LOOSE_POSITIONS are not compared
# (written as <N> in the expected file): compilers report the position of a macro
# used through another macro, or spread over lines, differently.
set(ENV{ZELKC_BOOTSTRAP} 1)
execute_process(COMMAND "${PROGRAM}" --list --format json -Z unstable-options
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "listing failed (${status}):\n${listing}${errors}")
endif()
if(LOOSE_POSITIONS)
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(listing "")
    foreach(line IN LISTS lines)
        if(line MATCHES "\"name\": \"(${LOOSE_POSITIONS})\"")
            string(REGEX REPLACE "\"(start|end)_(line|col)\": [0-9]+" "\"\\1_\\2\": <N>" line
                "${line}")
        endif()
        string(APPEND listing "${line}\n")
    endforeach()
    string(REGEX REPLACE "\n$" "" listing "${listing}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT listing STREQUAL expected)
    message(FATAL_ERROR "listing differs from ${EXPECTED}:\n${listing}")
endif()
