# Install rules: the harness library with its public headers, and the CMake package
# ZelkTest (the exported targets zelk::harness and zelk::main, and the declared-test
# functions), so that another project can use, installed or from this build
# folder,
#
#   find_package(ZelkTest REQUIRED)
#   zelk_add_test_executable(my_tests SOURCES my_tests.cpp)
#   target_link_libraries(other PRIVATE zelk::harness)
#   target_link_libraries(gtest_suite PRIVATE zelk::gtest zelk::gtest_main)
#   target_link_libraries(gmock_suite PRIVATE zelk::gmock zelk::gmock_main)

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZELK_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/ZelkTest"
    CACHE STRING "Where the ZelkTest CMake package is installed, relative to the prefix")

set_target_properties(zelk_harness PROPERTIES EXPORT_NAME harness)
set_target_properties(zelk_main PROPERTIES EXPORT_NAME main)
set_target_properties(zelk_gtest PROPERTIES EXPORT_NAME gtest)
set_target_properties(zelk_gtest_main PROPERTIES EXPORT_NAME gtest_main)
set_target_properties(zelk_gmock PROPERTIES EXPORT_NAME gmock)
set_target_properties(zelk_gmock_main PROPERTIES EXPORT_NAME gmock_main)
install(TARGETS zelk_harness zelk_main zelk_gtest zelk_gtest_main zelk_gmock zelk_gmock_main
    EXPORT ZelkTestTargets
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
    INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
# Each layer keeps its public headers in its own folder; installed, they are one.
install(DIRECTORY ${ZELK_PUBLIC_HEADER_DIRS}
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
    FILES_MATCHING PATTERN "*.hpp")
# The GoogleTest front end's headers go into a folder of their own, which only
# zelk::gtest puts on the include path: installing them beside other headers would
# hide a real <gtest/gtest.h> from every program built against that prefix.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/library/zelk/gtest/include/
    DESTINATION "include/zelk-gtest"
    FILES_MATCHING PATTERN "*.h")
# gMock's headers likewise, in a folder only zelk::gmock puts on the path.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/library/zelk/gmock/include/
    DESTINATION "include/zelk-gmock"
    FILES_MATCHING PATTERN "*.h")
install(EXPORT ZelkTestTargets
    NAMESPACE zelk::
    FILE ZelkTestTargets.cmake
    DESTINATION "${ZELK_INSTALL_CMAKEDIR}")

# The package's CMake files: ZelkTestConfig.cmake includes the functions from
# ZELK_PACKAGE_MODULE_DIR, which is the package folder once installed.
set(ZELK_PACKAGE_MODULE_DIR "${ZELK_INSTALL_CMAKEDIR}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/ZelkTestConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/zelk_install/ZelkTestConfig.cmake"
    INSTALL_DESTINATION "${ZELK_INSTALL_CMAKEDIR}"
    PATH_VARS ZELK_PACKAGE_MODULE_DIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/ZelkTestConfigVersion.cmake"
    VERSION "${PROJECT_VERSION}"
    COMPATIBILITY SameMinorVersion)
install(FILES
    "${PROJECT_BINARY_DIR}/zelk_install/ZelkTestConfig.cmake"
    "${PROJECT_BINARY_DIR}/ZelkTestConfigVersion.cmake"
    "${CMAKE_CURRENT_LIST_DIR}/ZelkTest.cmake"
    "${CMAKE_CURRENT_LIST_DIR}/ZelkTestDiscover.cmake"
    "${CMAKE_CURRENT_LIST_DIR}/ZelkBracket.cmake"
    "${CMAKE_CURRENT_LIST_DIR}/ZelkCheckRegistry.cmake"
    DESTINATION "${ZELK_INSTALL_CMAKEDIR}")

# The same package straight from the build tree, without installing:
#
#   cmake -S my_project -B my_build -DZelkTest_DIR=<this build folder>
#
# Its targets name the library where it is built and the public headers in the
# source tree; the functions come from this folder.
export(EXPORT ZelkTestTargets
    NAMESPACE zelk::
    FILE "${PROJECT_BINARY_DIR}/ZelkTestTargets.cmake")
set(ZELK_PACKAGE_MODULE_DIR "${CMAKE_CURRENT_LIST_DIR}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/ZelkTestConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/ZelkTestConfig.cmake"
    INSTALL_DESTINATION "${PROJECT_BINARY_DIR}"
    INSTALL_PREFIX "${PROJECT_BINARY_DIR}"
    PATH_VARS ZELK_PACKAGE_MODULE_DIR)
unset(ZELK_PACKAGE_MODULE_DIR)
