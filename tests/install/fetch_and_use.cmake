# Builds the project CONSUMER_DIR in WORK_DIR with the harness taken from its source
# tree SOURCE_DIR by FetchContent (FetchContent_Declare(zelk SOURCE_DIR ...), no
# download), and checks that its tests are listed, run and registered with CTest.

include("${CMAKE_CURRENT_LIST_DIR}/steps.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
configure_command(configure "${CONSUMER_DIR}" "${WORK_DIR}" "-DZELK_FETCH_SOURCE_DIR=${SOURCE_DIR}")
run_step("configuring the consumer" ${configure})
if(NOT step_output MATCHES "-- ZelkTest source: ([^\n]*)\n")
    message(FATAL_ERROR "the consumer did not take the harness's source tree:\n${step_output}")
endif()
expect_text("the source tree the consumer took" "${CMAKE_MATCH_1}" "${SOURCE_DIR}")
# A project that takes the harness's sources builds none of its tests or its
# application.
foreach(absent IN ITEMS app_tests unit_base fixture_outcomes)
    if(step_output MATCHES "${absent}")
        message(FATAL_ERROR "the harness's own ${absent} is part of the consumer:\n${step_output}")
    endif()
endforeach()
# The harness is compiled here too: three jobs, as the rest of the build keeps to.
run_step("building the consumer" "${CMAKE_COMMAND}" --build "${WORK_DIR}" --config Debug
         --parallel 3)

check_consumer("${WORK_DIR}")
# The harness's objects are the bulk of the folder: not kept once the check passed.
file(REMOVE_RECURSE "${WORK_DIR}")
