# Builds the project CONSUMER_DIR in WORK_DIR against the ZelkTest package of the
# harness's build folder BUILD_DIR (nothing installed), and checks that the package
# came from there and that the consumer's tests are listed, run and registered with
# CTest, and that its failure reports name its sources relative to the project.

include("${CMAKE_CURRENT_LIST_DIR}/steps.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
run_step("building the harness" "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target zelk_harness
         ${config_option})

configure_command(configure "${CONSUMER_DIR}" "${WORK_DIR}" "-DZelkTest_DIR=${BUILD_DIR}")
run_step("configuring the consumer" ${configure})

# The consumer says which package file it read.
if(NOT step_output MATCHES "-- ZelkTest package: ([^\n]*)\n")
    message(FATAL_ERROR "the consumer did not name its package:\n${step_output}")
endif()
expect_text("the package the consumer found" "${CMAKE_MATCH_1}"
            "${BUILD_DIR}/ZelkTestConfig.cmake")
run_step("building the consumer" "${CMAKE_COMMAND}" --build "${WORK_DIR}" --config Debug)

# Listed, run and registered with CTest; the CTest run's output is checked once more.
check_consumer("${WORK_DIR}")
expect_match("the ignored test was not reported as skipped" "${step_output}" "consumer:consumer::left_out [.]* *\\*\\*\\*Skipped")

# The failure report names the consumer's source relative to its project, as the
# author wrote it, not by the folder it was built in.
run_step("showing a failure report" "${program}" --exact consumer::reports_both_sides
         --show-output --test-threads 1)
expect_match("the report does not name the source relative to the project" "${step_output}"
    "panicked at consumer_tests\\.cpp:[0-9]+:[0-9]+:\nassertion `left == right` failed")
string(FIND "${step_output}" "${CONSUMER_DIR}" absolute_at)
if(NOT absolute_at EQUAL -1)
    message(FATAL_ERROR "the report names the build machine's folder:\n${step_output}")
endif()
