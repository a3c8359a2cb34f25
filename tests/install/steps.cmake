# Shared by the scripts that build a project against the harness package.

# The option that names the configuration CONFIG of a multi-configuration build of the
# harness (empty for a single-configuration one), for cmake --build and --install.
set(config_option "")
if(CONFIG)
    set(config_option --config "${CONFIG}")
endif()

# Runs a command; when it fails, ends the script with the command and its output.
# The output is left in step_output.
function(run_step what)
    execute_process(COMMAND ${ARGN}
        OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "${what} failed (${status}): ${command}\n${output}${errors}")
    endif()
    set(step_output "${output}" PARENT_SCOPE)
endfunction()

# The command that configures project SOURCE in BINARY with the generator, compiler and
# flags the harness was built with; more cache settings may follow in ARGN.
function(configure_command out source binary)
    set(command "${CMAKE_COMMAND}" -S "${source}" -B "${binary}" -G "${GENERATOR}"
        "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" -DCMAKE_BUILD_TYPE=Debug ${ARGN})
    if(FLAGS)
        list(APPEND command "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
    endif()
    if(MAKE_PROGRAM)
        list(APPEND command "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
    endif()
    set(${out} "${command}" PARENT_SCOPE)
endfunction()

# Ends the script unless `actual` is `expected`.
function(expect_text what actual expected)
    if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "${what}:\n${actual}\nexpected:\n${expected}")
    endif()
endfunction()

# Ends the script, saying `what`, unless `actual` matches the regular expression.
function(expect_match what actual regex)
    if(NOT actual MATCHES "${regex}")
        message(FATAL_ERROR "${what}:\n${actual}")
    endif()
endfunction()

# The Debug executable NAME built in folder BINARY, by a single- or a multi-configuration
# generator.
function(built_program out binary name)
    foreach(candidate IN ITEMS "${binary}/${name}" "${binary}/${name}.exe"
                               "${binary}/Debug/${name}" "${binary}/Debug/${name}.exe")
        if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
            set(${out} "${candidate}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "${name} was not built in ${binary}")
endfunction()

# The checks every way of taking the harness ends with: tests/install/consumer's
# program in folder BINARY lists its tests, runs them, and registers them with CTest.
function(check_consumer binary)
    built_program(program "${binary}" consumer_tests)
    run_step("listing the consumer's tests" "${program}" --list --format terse)
    expect_text("listing" "${step_output}"
        "consumer::joins_words: test\nconsumer::left_out: test\nconsumer::reports_both_sides: test\n")
    run_step("running the consumer's tests" "${program}" --test-threads 1)
    expect_match("unexpected report" "${step_output}"
                 "test result: ok\\. 2 passed; 0 failed; 1 ignored;")
    run_step("running the consumer's CTest tests" "${CTEST}" --test-dir "${binary}" -C Debug)
    expect_match("unexpected CTest summary" "${step_output}"
                 "tests passed, 0 tests failed out of 3")
    set(step_output "${step_output}" PARENT_SCOPE)
    set(program "${program}" PARENT_SCOPE)
endfunction()
