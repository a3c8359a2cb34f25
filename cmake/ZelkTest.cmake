# Test executables whose tests are declared with the macros of zelk/declare.hpp.
#
#   zelk_add_test_executable(<target> SOURCES <source>... [NO_MAIN] [REUSE_THREADS]
#                            [BASE_DIR <dir>])
#
# Creates the executable <target> from the sources and a registry source generated
# from the tests they declare (regenerated whenever a source changes), linked with
# zelk::harness. The registry records each source's path relative to BASE_DIR
# (default: PROJECT_SOURCE_DIR). The generated source defines main(), which runs the
# tests, unless NO_MAIN is given: the program's own main() then calls
# `zelk::run_main(zelk::declared_tests())`. With REUSE_THREADS the executable runs its
# tests one after another on reused worker threads unless ZELK_TEST_REUSE_THREADS says
# otherwise (README, "Reused test threads"); without it, each test gets a thread of its
# own unless ZELK_TEST_REUSE_THREADS=1.
#
#   zelk_discover_tests(<target> [TEST_PREFIX <prefix>] [TEST_SUFFIX <suffix>]
#                       [EXTRA_ARGS <arg>...] [WORKING_DIRECTORY <dir>]
#                       [DISCOVERY_TIMEOUT <seconds>] [PROPERTIES <name> <value>...])
#
# Registers every test of <target> with CTest. The tests are listed when CTest runs
# (`<target> --list --format terse`, again whenever the executable is newer than the
# list), so adding a test needs no new CMake run. Each CTest test runs
# `<target> --exact <name> --test-threads 1 <EXTRA_ARGS>`; a test the harness
# reports as ignored is shown as skipped.

include_guard(GLOBAL)

# The functions below may be called from any directory, so the module's location is
# kept where every directory sees it.
set_property(GLOBAL PROPERTY ZELK_TEST_MODULE_DIR "${CMAKE_CURRENT_LIST_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/ZelkBracket.cmake")

function(zelk_add_test_executable target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_MAIN;REUSE_THREADS" "BASE_DIR" "SOURCES")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zelk_add_test_executable: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_SOURCES)
        message(FATAL_ERROR "zelk_add_test_executable: ${target} needs SOURCES")
    endif()
    if(NOT arg_BASE_DIR)
        set(arg_BASE_DIR "${PROJECT_SOURCE_DIR}")
    endif()
    if(NOT Python3_EXECUTABLE)
        find_package(Python3 REQUIRED COMPONENTS Interpreter)
    endif()
    get_property(module_dir GLOBAL PROPERTY ZELK_TEST_MODULE_DIR)
    set(generator "${module_dir}/zelk_test_registry.py")

    set(scanned "")
    foreach(source IN LISTS arg_SOURCES)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
                   OUTPUT_VARIABLE absolute)
        list(APPEND scanned "${absolute}")
    endforeach()

    set(registry "${CMAKE_CURRENT_BINARY_DIR}/zelk_registry/${target}.cpp")
    set(generator_options "")
    if(arg_NO_MAIN)
        set(generator_options "--no-main")
    endif()
    if(arg_REUSE_THREADS)
        list(APPEND generator_options "--reuse-threads")
    endif()
    add_custom_command(
        OUTPUT "${registry}"
        COMMAND "${Python3_EXECUTABLE}" "${generator}" --output "${registry}"
                --base-dir "${arg_BASE_DIR}" ${generator_options} ${scanned}
        DEPENDS ${scanned} "${generator}"
        COMMENT "Generating the test registry of ${target}"
        VERBATIM)
    add_executable(${target} ${arg_SOURCES} "${registry}")
    target_link_libraries(${target} PRIVATE zelk::harness)
endfunction()

function(zelk_discover_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg ""
        "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;DISCOVERY_TIMEOUT" "EXTRA_ARGS;PROPERTIES")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zelk_discover_tests: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_WORKING_DIRECTORY)
        set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    endif()
    if(NOT arg_DISCOVERY_TIMEOUT)
        set(arg_DISCOVERY_TIMEOUT 30)
    endif()
    get_property(module_dir GLOBAL PROPERTY ZELK_TEST_MODULE_DIR)

    # The script CTest includes names the executable of one configuration; with a
    # multi-configuration generator there is one per configuration.
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_zelk")
    set(value_TARGET "${target}")
    set(value_EXECUTABLE "$<TARGET_FILE:${target}>")
    set(value_EMULATOR "$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>")
    set(value_TESTS_FILE "${base}_tests-$<CONFIG>.cmake")
    set(value_PREFIX "${arg_TEST_PREFIX}")
    set(value_SUFFIX "${arg_TEST_SUFFIX}")
    set(value_WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
    set(value_TIMEOUT "${arg_DISCOVERY_TIMEOUT}")
    set(value_EXTRA_ARGS "${arg_EXTRA_ARGS}")
    set(value_PROPERTIES "${arg_PROPERTIES}")
    _zelk_bracket(script "${module_dir}/ZelkTestDiscover.cmake")
    set(content "include(${script})\nzelk_test_discover(\n")
    foreach(key IN ITEMS TARGET EXECUTABLE EMULATOR TESTS_FILE PREFIX SUFFIX WORKING_DIRECTORY
                         TIMEOUT EXTRA_ARGS PROPERTIES)
        _zelk_bracket(value "${value_${key}}")
        string(APPEND content "    ${key} ${value}\n")
    endforeach()
    string(APPEND content ")\n")
    file(GENERATE OUTPUT "${base}_include-$<CONFIG>.cmake" CONTENT "${content}")

    _zelk_bracket(quoted_base "${base}")
    get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
    if(multi_config)
        file(WRITE "${base}_include.cmake"
            "set(zelk_base ${quoted_base})\n"
            "if(CTEST_CONFIGURATION_TYPE)\n"
            "    include(\"\${zelk_base}_include-\${CTEST_CONFIGURATION_TYPE}.cmake\")\n"
            "else()\n"
            "    message(WARNING \"${target}: choose a configuration (ctest -C) to list its tests\")\n"
            "endif()\n")
    else()
        _zelk_bracket(single "${base}_include-${CMAKE_BUILD_TYPE}.cmake")
        file(WRITE "${base}_include.cmake" "include(${single})\n")
    endif()
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
