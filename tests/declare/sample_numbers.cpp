// Declared tests of a small piece of arithmetic, in nested namespace blocks; with
// sample_text.cpp it makes the executable whose tests CTest discovers.

#include <climits>
#include <stdexcept>

#include "zelk/declare.hpp"
#include "zelk/panic.hpp"

namespace numbers {

/// The code under test: addition that refuses to overflow.
int checked_add(int a, int b) {
    if ((b > 0 && a > INT_MAX - b) || (b < 0 && a < INT_MIN - b)) {
        throw std::overflow_error("overflow in checked_add");
    }
    return a + b;
}

namespace addition {

ZELK_TEST(adds_small_numbers) {
    ZELK_ASSERT_EQ(checked_add(2, 3), 5);
}

ZELK_SHOULD_FAIL_WITH(overflow_is_refused, "overflow") {
    checked_add(INT_MAX, 1);
}

ZELK_IGNORE_BECAUSE(every_pair, "takes hours") {
    for (int a = INT_MIN; a < INT_MAX; ++a) {
        ZELK_ASSERT_EQ(checked_add(a, 0), a);
    }
}

} // namespace addition
} // namespace numbers
