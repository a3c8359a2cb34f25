# Run by CTest (through the include file that zelk_discover_tests writes): lists the
# tests of a test executable and registers one CTest test per listed test. The list
# is kept in TESTS_FILE and made again only when the executable (or this script, its
# quoting helper, or the file that calls it) is newer than it.

include("${CMAKE_CURRENT_LIST_DIR}/ZelkBracket.cmake")

function(zelk_test_discover)
    # Every keyword takes exactly one argument, and the lists (EMULATOR, EXTRA_ARGS,
    # PROPERTIES) arrive whole, each as one bracket argument: spread over several
    # arguments, a property such as TIMEOUT would be taken for this function's own
    # keyword of that name. PARSE_ARGV keeps the semicolons inside an argument.
    cmake_parse_arguments(PARSE_ARGV 0 arg ""
        "TARGET;EXECUTABLE;TESTS_FILE;PREFIX;SUFFIX;WORKING_DIRECTORY;TIMEOUT;EMULATOR;EXTRA_ARGS;PROPERTIES"
        "")

    if(NOT EXISTS "${arg_EXECUTABLE}")
        # Not built yet: a test that says so fails instead of silently running nothing.
        _zelk_bracket(name "${arg_TARGET}_NOT_BUILT")
        _zelk_bracket(exe "${arg_EXECUTABLE}")
        file(WRITE "${arg_TESTS_FILE}" "add_test(${name} ${exe})\n")
        include("${arg_TESTS_FILE}")
        return()
    endif()

    if(EXISTS "${arg_TESTS_FILE}" AND NOT "${arg_EXECUTABLE}" IS_NEWER_THAN "${arg_TESTS_FILE}"
       AND NOT "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${arg_TESTS_FILE}"
       AND NOT "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" IS_NEWER_THAN "${arg_TESTS_FILE}"
       AND NOT "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ZelkBracket.cmake" IS_NEWER_THAN
               "${arg_TESTS_FILE}")
        include("${arg_TESTS_FILE}")
        return()
    endif()

    execute_process(
        COMMAND ${arg_EMULATOR} "${arg_EXECUTABLE}" --list --format terse
        WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}"
        TIMEOUT ${arg_TIMEOUT}
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        file(REMOVE "${arg_TESTS_FILE}")
        message(FATAL_ERROR
            "Listing the tests of ${arg_TARGET} failed (${status}):\n"
            "  ${arg_EXECUTABLE} --list --format terse\n${listing}${errors}")
    endif()

    # A semicolon would split the lines below, so it travels as a unit separator.
    string(ASCII 31 unit_separator)
    string(REPLACE "\r" "" listing "${listing}")
    string(REPLACE ";" "${unit_separator}" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")

    set(command "")
    foreach(word IN LISTS arg_EMULATOR ITEMS "${arg_EXECUTABLE}")
        _zelk_bracket(word "${word}")
        string(APPEND command " ${word}")
    endforeach()
    set(extra "")
    foreach(word IN LISTS arg_EXTRA_ARGS)
        _zelk_bracket(word "${word}")
        string(APPEND extra " ${word}")
    endforeach()
    set(properties "")
    foreach(word IN LISTS arg_PROPERTIES)
        _zelk_bracket(word "${word}")
        string(APPEND properties " ${word}")
    endforeach()
    _zelk_bracket(directory "${arg_WORKING_DIRECTORY}")
    # The pretty report marks a test that was not run "... ignored".
    _zelk_bracket(skip "\\.\\.\\. ignored")

    set(script "# Tests of ${arg_TARGET}, listed from ${arg_EXECUTABLE}.\n")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^(.+): (test|benchmark)$")
            continue()
        endif()
        string(REPLACE "${unit_separator}" ";" name "${CMAKE_MATCH_1}")
        _zelk_bracket(test_name "${arg_PREFIX}${name}${arg_SUFFIX}")
        _zelk_bracket(exact_name "${name}")
        string(APPEND script
            "add_test(${test_name}${command} --exact ${exact_name} --test-threads 1${extra})\n"
            "set_tests_properties(${test_name} PROPERTIES WORKING_DIRECTORY ${directory}"
            " SKIP_REGULAR_EXPRESSION ${skip}${properties})\n")
    endforeach()
    file(WRITE "${arg_TESTS_FILE}" "${script}")
    include("${arg_TESTS_FILE}")
endfunction()
