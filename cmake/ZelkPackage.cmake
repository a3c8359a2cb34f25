# The Debian package of the harness (CPack's DEB generator): what the install rules of
# ZelkInstall.cmake put under the prefix, that is the libraries (zelk::harness,
# zelk::main, the GoogleTest front end zelk::gtest and zelk::gtest_main), the public
# headers, the front end's headers in include/zelk-gtest, and the CMake package
# ZelkTest with its functions. From a configured build folder:
#
#   cpack -G DEB --config <build>/CPackConfig.cmake -B <output folder>
#
# gives libzelk-test-dev_<version>_<architecture>.deb, installed under /usr, where
# find_package(ZelkTest) finds it with no hint. The libraries are static, so the
# package needs nothing at run time; a project that uses it needs a C++20 compiler and
# CMake 3.25.

set(CPACK_PACKAGE_NAME "libzelk-test-dev")
set(CPACK_PACKAGE_VENDOR "zelk")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "C++20 test harness: declared tests, benchmarks, a GoogleTest front end, CMake package")
set(CPACK_PACKAGE_DESCRIPTION
    "The zelk test harness as a static library with its headers and the CMake package "
    "ZelkTest (find_package(ZelkTest), zelk_add_test_executable, zelk_discover_tests), "
    "and the GoogleTest front end (zelk::gtest, zelk::gtest_main) for suites written "
    "against GoogleTest's headers.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "zelk maintainers <zelk-maintainers@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "libdevel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# What a project that links the static libraries builds with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "cmake (>= 3.25), g++ (>= 4:12) | clang (>= 1:14)")
# Nothing but the install rules' files: no source package, no folder of the build.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
