# Checks the CTest tests that zelk_discover_tests registered for declare_sample:
# the listed names and their order, and that `ctest -R` runs exactly the one test
# it names, through --exact, with ignored tests shown as skipped.
#   cmake -D CTEST=<ctest> -D DIR=<binary dir of tests/declare> -P check_discovery.cmake

set(expected
    "sample:numbers::addition::adds_small_numbers"
    "sample:numbers::addition::every_pair"
    "sample:numbers::addition::overflow_is_refused"
    "sample:text::tests::Upper_round_trip"
    "sample:text::tests::status_zero_is_success"
    "sample:text::tests::upper_keeps_other_bytes"
    "sample:text::tests::upper_of_a_line")

execute_process(COMMAND "${CTEST}" --test-dir "${DIR}" -N -R "^sample:"
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest -N failed (${status}):\n${listing}${errors}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" lines "${listing}")
set(listed "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^Test +#[0-9]+: " "" name "${line}")
    list(APPEND listed "${name}")
endforeach()
if(NOT listed STREQUAL expected)
    string(REPLACE ";" "\n  " listed_lines "${listed}")
    string(REPLACE ";" "\n  " expected_lines "${expected}")
    message(FATAL_ERROR "discovered tests:\n  ${listed_lines}\nexpected:\n  ${expected_lines}")
endif()

# Each case: the one test to run, and a pattern its verbose output must show.
set(cases
    "numbers::addition::adds_small_numbers|Passed"
    "numbers::addition::overflow_is_refused|Passed"
    "numbers::addition::every_pair|Skipped"
    "text::tests::upper_of_a_line|Passed")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 verdict)
    string(REPLACE "." "\\." pattern "^sample:${name}$")
    execute_process(COMMAND "${CTEST}" --test-dir "${DIR}" -V -R "${pattern}"
        OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "ctest -R ${pattern} failed (${status}):\n${output}${errors}")
    endif()
    # The program may run through an emulator and carry a suffix (Wine, .exe).
    set(command_pattern
        "declare_sample(\\.exe)?\"? \"--exact\" \"${name}\" \"--test-threads\" \"1\"")
    if(NOT output MATCHES "tests failed out of 1\n")
        message(FATAL_ERROR "ctest -R ${pattern} did not run exactly one test:\n${output}")
    endif()
    if(NOT output MATCHES "${command_pattern}")
        message(FATAL_ERROR "ctest -R ${pattern} did not run `${command_pattern}`:\n${output}")
    endif()
    if(NOT output MATCHES "sample:${name} [.]*[* ]*${verdict}")
        message(FATAL_ERROR "ctest -R ${pattern}: expected ${verdict}:\n${output}")
    endif()
endforeach()
