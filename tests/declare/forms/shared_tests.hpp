#pragma once
// Tests declared in a header that two files of the program include: each is one test.

#include "zelk/declare.hpp"

namespace shared {
ZELK_TEST(declared_in_a_header) {
    ZELK_ASSERT_EQ(1 + 1, 2);
}
} // namespace shared

namespace {
ZELK_TEST(anonymous_in_a_header) {}
} // namespace

namespace shared {
ZELK_TYPED_TEST(typed_in_a_header, T, int, long) {
    ZELK_ASSERT_EQ(T{}, T{0});
}
ZELK_TABLE(table_in_a_header, (int n), zelk::row("zero", 0)) {
    ZELK_ASSERT_EQ(n, 0);
}
} // namespace shared
