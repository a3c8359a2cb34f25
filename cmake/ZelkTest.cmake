# Test executables whose tests are declared with the macros of zelk/declare.hpp.
#
#   zelk_add_test_executable(<target> SOURCES <source>... [NO_MAIN] [REUSE_THREADS]
#                            [ISOLATION thread|process] [PROCESS_ISOLATION]
#                            [BASE_DIR <dir>])
#
# Creates the executable <target> from the sources, linked with zelk::harness and,
# unless NO_MAIN is given, with zelk::main, whose main() runs the declared tests (a
# program with a main() of its own calls `zelk::run_main(zelk::declared_tests())`).
# The compiler registers the tests it compiles; nothing scans the sources. Source
# paths are recorded and failure reports show them relative to BASE_DIR (default:
# PROJECT_SOURCE_DIR), as zelk_relative_source_paths below does. After
# linking, the build runs the program's registry check, so two tests with the same
# name fail the build, naming both places (not when cross-compiling without an
# emulator: the program then stops before running any test). With REUSE_THREADS the
# executable runs its tests one after another on reused worker threads unless
# ZELK_TEST_REUSE_THREADS says otherwise (README, "Reused test threads"); without it,
# each test gets a thread of its own unless ZELK_TEST_REUSE_THREADS=1. With
# ISOLATION process (or PROCESS_ISOLATION) each test runs in a child process of its own
# unless ZELK_TEST_ISOLATION says otherwise (README, "Process per test"); ISOLATION
# thread is the default.
#
#   zelk_relative_source_paths(<target> [BASE_DIR <dir>])
#
# Makes the source paths <target> compiles into its failure reports and registry
# relative to BASE_DIR (default: PROJECT_SOURCE_DIR), as the author wrote them:
# `tests/parser_test.cpp` rather than the build machine's absolute path. With GCC and
# Clang the compiler rewrites the paths of __FILE__ and of the source positions the
# checks record (-fmacro-prefix-map), leaving the debug information's paths whole;
# MSVC has no such option, so there only the registry's paths are relative.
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

function(zelk_relative_source_paths target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "BASE_DIR" "")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zelk_relative_source_paths: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_BASE_DIR)
        set(arg_BASE_DIR "${PROJECT_SOURCE_DIR}")
    endif()
    cmake_path(ABSOLUTE_PATH arg_BASE_DIR BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    cmake_path(APPEND arg_BASE_DIR "")
    # The registry shows the paths of declarations relative to the base folder
    # whatever the compiler (zelk/declare.hpp).
    target_compile_definitions(${target} PRIVATE "ZELK_SOURCE_BASE_DIR=\"${arg_BASE_DIR}\"")
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
        target_compile_options(${target} PRIVATE "-fmacro-prefix-map=${arg_BASE_DIR}=")
    endif()
endfunction()

function(zelk_add_test_executable target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_MAIN;REUSE_THREADS;PROCESS_ISOLATION"
                          "BASE_DIR;ISOLATION" "SOURCES")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zelk_add_test_executable: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_SOURCES)
        message(FATAL_ERROR "zelk_add_test_executable: ${target} needs SOURCES")
    endif()
    get_property(module_dir GLOBAL PROPERTY ZELK_TEST_MODULE_DIR)

    if(arg_PROCESS_ISOLATION)
        if(arg_ISOLATION AND NOT arg_ISOLATION STREQUAL "process")
            message(FATAL_ERROR "zelk_add_test_executable: ${target} has both PROCESS_ISOLATION "
                                "and ISOLATION ${arg_ISOLATION}")
        endif()
        set(arg_ISOLATION process)
    endif()
    if(arg_ISOLATION AND NOT arg_ISOLATION MATCHES "^(thread|process)$")
        message(FATAL_ERROR "zelk_add_test_executable: ISOLATION is `${arg_ISOLATION}`, "
                            "should be thread or process")
    endif()

    add_executable(${target} ${arg_SOURCES})
    if(arg_ISOLATION STREQUAL "process")
        # As for REUSE_THREADS: set while the program starts.
        set(isolation_source "${CMAKE_CURRENT_BINARY_DIR}/zelk_process_isolation/${target}.cpp")
        file(CONFIGURE OUTPUT "${isolation_source}" CONTENT [=[
// Generated by zelk_add_test_executable(ISOLATION process); do not edit.
#include "zelk/runtime.hpp"

namespace {

/// The executable runs each test in a child process unless ZELK_TEST_ISOLATION says
/// otherwise.
[[maybe_unused]] const bool kProcessIsolation = [] {
    ::zelk::set_test_process_isolation_default(true);
    return true;
}();

} // namespace
]=])
        target_sources(${target} PRIVATE "${isolation_source}")
    endif()
    if(arg_REUSE_THREADS)
        # Set while the program starts, so that a program with its own main() gets it
        # too.
        set(reuse_source "${CMAKE_CURRENT_BINARY_DIR}/zelk_reuse_threads/${target}.cpp")
        file(CONFIGURE OUTPUT "${reuse_source}" CONTENT [=[
// Generated by zelk_add_test_executable(REUSE_THREADS); do not edit.
#include "zelk/runtime.hpp"

namespace {

/// The executable runs its tests on reused threads unless ZELK_TEST_REUSE_THREADS
/// says otherwise.
[[maybe_unused]] const bool kReuseThreads = [] {
    ::zelk::set_test_thread_reuse_default(true);
    return true;
}();

} // namespace
]=])
        target_sources(${target} PRIVATE "${reuse_source}")
    endif()
    target_link_libraries(${target} PRIVATE zelk::harness)
    if(NOT arg_NO_MAIN)
        target_link_libraries(${target} PRIVATE zelk::main)
    endif()
    zelk_relative_source_paths(${target} BASE_DIR "${arg_BASE_DIR}")

    # The registry check: the program lists its tests, which fails on a name declared
    # twice.
    get_target_property(emulator ${target} CROSSCOMPILING_EMULATOR)
    if(NOT CMAKE_CROSSCOMPILING OR emulator)
        set(runner "$<TARGET_FILE:${target}>")
        if(emulator)
            set(runner "${emulator};${runner}")
        endif()
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND "${CMAKE_COMMAND}" "-DPROGRAM=${runner}"
                    -P "${module_dir}/ZelkCheckRegistry.cmake"
            VERBATIM)
    endif()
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
