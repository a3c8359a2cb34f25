// doctest's runner, compiled once for every doctest suite (like gtest_main).
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
