# Checks that the TIMEOUT property given to zelk_discover_tests reaches the CTest
# tests it registers: a test told to sleep 30 seconds under TIMEOUT 2 must end as a
# time-out after about two seconds, and the same test without the sleep must pass.
#   cmake -D CTEST=<ctest> -D DIR=<binary dir of tests/declare> -P check_timeout.cmake

function(run_slow seconds out_status out_text)
    set(ENV{ZELK_SLOW_SAMPLE_SECONDS} "${seconds}")
    string(TIMESTAMP start "%s")
    execute_process(COMMAND "${CTEST}" --test-dir "${DIR}" -R "^slow:" --output-on-failure
        OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
    string(TIMESTAMP end "%s")
    math(EXPR elapsed "${end} - ${start}")
    if(elapsed GREATER 20)
        message(FATAL_ERROR "ctest took ${elapsed} s: the TIMEOUT of 2 s was not applied\n"
                            "${text}${errors}")
    endif()
    set(${out_status} "${status}" PARENT_SCOPE)
    set(${out_text} "${text}${errors}" PARENT_SCOPE)
endfunction()

run_slow(30 status text)
if(status EQUAL 0 OR NOT text MATCHES "slow:slow::sleeps_as_told[^\n]*Timeout")
    message(FATAL_ERROR "a test past its TIMEOUT did not time out (${status}):\n${text}")
endif()

run_slow(0 status text)
if(NOT status EQUAL 0 OR NOT text MATCHES "100% tests passed, 0 tests failed out of 1")
    message(FATAL_ERROR "the quick run of the same test did not pass (${status}):\n${text}")
endif()
