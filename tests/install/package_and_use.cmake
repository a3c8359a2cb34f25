# Makes the Debian package of the harness from BUILD_DIR with cpack (DEB generator),
# checks what it holds, installs it and builds the project CONSUMER_DIR against it with
# find_package(ZelkTest), GoogleTest front end included, then runs what it built.
#
# The package is unpacked into WORK_DIR/root (dpkg -x: no root needed, nothing on the
# machine changes) and the consumer finds it through CMAKE_PREFIX_PATH=WORK_DIR/root/usr.
# With SYSTEM_INSTALL=ON (the CMake option ZELK_PACKAGE_SYSTEM_INSTALL) or the variable
# ZELK_PACKAGE_SYSTEM_INSTALL=1 (.ci/run sets it), run as root, it is installed for real
# with dpkg -i, the consumer finds it with no hint, and it is removed again (dpkg -r)
# whatever the steps did; a machine that already has the package installed is left
# alone. Not the default: on a shared machine another run's dpkg may hold its lock.

include("${CMAKE_CURRENT_LIST_DIR}/steps.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
set(package_name libzelk-test-dev)

run_step("building the harness" "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target zelk_harness
         zelk_main zelk_gtest zelk_gtest_main ${config_option})
set(cpack_config_option "")
if(CONFIG)
    set(cpack_config_option -C "${CONFIG}")
endif()
run_step("making the package" "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake"
         -B "${WORK_DIR}/package" ${cpack_config_option})
file(GLOB packages "${WORK_DIR}/package/${package_name}_*.deb")
list(LENGTH packages package_count)
if(NOT package_count EQUAL 1)
    message(FATAL_ERROR "cpack made ${package_count} packages: ${packages}\n${step_output}")
endif()
set(package "${packages}")

run_step("reading the package's control fields" dpkg-deb --field "${package}" Package Version
         Section Architecture)
expect_match("the package's control fields" "${step_output}"
    "Package: ${package_name}\nVersion: [0-9]+\\.[0-9]+\\.[0-9]+\nSection: libdevel\nArchitecture: [a-z0-9]+\n")
run_step("listing the package" dpkg-deb --contents "${package}")
foreach(held IN ITEMS
        usr/include/zelk/declare.hpp usr/include/zelk/harness.hpp usr/include/zelk/assertions.hpp
        usr/include/zelk-gtest/gtest/gtest.h usr/include/zelk-gmock/gmock/gmock.h usr/lib/libzelk_gmock.a
        usr/lib/libzelk_harness.a usr/lib/libzelk_main.a usr/lib/libzelk_gtest.a
        usr/lib/libzelk_gtest_main.a
        usr/lib/cmake/ZelkTest/ZelkTestConfig.cmake
        usr/lib/cmake/ZelkTest/ZelkTestConfigVersion.cmake
        usr/lib/cmake/ZelkTest/ZelkTestTargets.cmake usr/lib/cmake/ZelkTest/ZelkTest.cmake
        usr/lib/cmake/ZelkTest/ZelkTestDiscover.cmake)
    string(FIND "${step_output}" "./${held}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the package does not hold /${held}:\n${step_output}")
    endif()
endforeach()
# The front end's headers stay in their own folder, and the package holds nothing of
# the build or of the tests.
foreach(forbidden IN ITEMS "./usr/include/gtest/" "./usr/include/gmock/" "fixture_" "app_tests"
                           "unit_" "/bin/")
    string(FIND "${step_output}" "${forbidden}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the package holds ${forbidden}:\n${step_output}")
    endif()
endforeach()

set(system_install OFF)
if(SYSTEM_INSTALL OR "$ENV{ZELK_PACKAGE_SYSTEM_INSTALL}" STREQUAL "1")
    execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND dpkg-query --show --showformat=\${Status} ${package_name}
                    OUTPUT_VARIABLE status ERROR_QUIET)
    if(NOT user STREQUAL "0")
        message(STATUS "not root: the package is unpacked into a folder instead")
    elseif(status MATCHES "installed")
        message(STATUS "${package_name} is installed already: unpacked into a folder instead")
    else()
        set(system_install ON)
    endif()
endif()

set(build "${WORK_DIR}/consumer")
if(system_install)
    execute_process(COMMAND dpkg -i "${package}" RESULT_VARIABLE installed
                    OUTPUT_VARIABLE install_output ERROR_VARIABLE install_output)
    if(NOT installed EQUAL 0)
        # A package dpkg could not configure (a dependency missing) is removed again.
        execute_process(COMMAND dpkg -r ${package_name} OUTPUT_QUIET ERROR_QUIET)
        message(FATAL_ERROR "installing the package failed:\n${install_output}")
    endif()
    set(prefix_option "")
    set(expected_config "/usr/lib/cmake/ZelkTest/ZelkTestConfig.cmake")
else()
    run_step("unpacking the package" dpkg -x "${package}" "${WORK_DIR}/root")
    set(prefix_option "-DCMAKE_PREFIX_PATH=${WORK_DIR}/root/usr")
    set(expected_config "${WORK_DIR}/root/usr/lib/cmake/ZelkTest/ZelkTestConfig.cmake")
endif()

# Every step from here on runs in a child CMake, so that a failing one still lets the
# real installation be removed.
set(use_script "${WORK_DIR}/use_package.cmake")
file(WRITE "${use_script}" "
include(\"${CMAKE_CURRENT_LIST_DIR}/steps.cmake\")
set(GENERATOR \"${GENERATOR}\")
set(MAKE_PROGRAM \"${MAKE_PROGRAM}\")
set(CXX_COMPILER \"${CXX_COMPILER}\")
set(FLAGS \"${FLAGS}\")
configure_command(configure \"${CONSUMER_DIR}\" \"${build}\" ${prefix_option} -DCONSUMER_GTEST=ON)
run_step(\"configuring the consumer\" \${configure})
if(NOT step_output MATCHES \"-- ZelkTest package: ([^\\n]*)\\n\")
    message(FATAL_ERROR \"the consumer did not name its package:\\n\${step_output}\")
endif()
expect_text(\"the package the consumer found\" \"\${CMAKE_MATCH_1}\" \"${expected_config}\")
run_step(\"building the consumer\" \"${CMAKE_COMMAND}\" --build \"${build}\" --config Debug)
set(CTEST \"${CTEST}\")
check_consumer(\"${build}\")
built_program(gtest_program \"${build}\" consumer_gtest)
run_step(\"running the GoogleTest suite\" \"\${gtest_program}\")
expect_match(\"unexpected GoogleTest report\" \"\${step_output}\" \"\\\\[  PASSED  \\\\] 2 tests\\\\.\")
")
execute_process(COMMAND "${CMAKE_COMMAND}" -P "${use_script}" RESULT_VARIABLE used
                OUTPUT_VARIABLE use_output ERROR_VARIABLE use_errors)
if(system_install)
    execute_process(COMMAND dpkg -r ${package_name} RESULT_VARIABLE removed
                    OUTPUT_VARIABLE remove_output ERROR_VARIABLE remove_output)
    if(NOT removed EQUAL 0)
        message(FATAL_ERROR "removing the package failed:\n${remove_output}")
    endif()
endif()
if(NOT used EQUAL 0)
    message(FATAL_ERROR "building against the package failed:\n${use_output}${use_errors}")
endif()
# The package and its unpacked copy are large (the libraries carry debug information).
file(REMOVE_RECURSE "${WORK_DIR}/package" "${WORK_DIR}/root")
