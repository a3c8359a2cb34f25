// Catch2's runner, compiled once for every Catch2 suite (like gtest_main).
#define CATCH_CONFIG_MAIN
#include <catch2/catch.hpp>
