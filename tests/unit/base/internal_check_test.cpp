// The check of the harness's own invariants: silent when they hold, an abort naming
// the place and the condition when one is broken.

#include <gtest/gtest.h>

#include "base/check.hpp"

namespace {

TEST(InternalCheckDeathTest, BrokenInvariantAbortsNamingPlaceAndCondition) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int running = 2;
    EXPECT_DEATH(ZELK_INTERNAL_CHECK(running == 3),
                 "zelk: internal check failed at .*internal_check_test\\.cpp:.*: running == 3");
}

TEST(InternalCheck, HoldingInvariantDoesNothing) {
    int evaluated = 0;
    ZELK_INTERNAL_CHECK(++evaluated == 1);
    EXPECT_EQ(evaluated, 1); // the condition is evaluated exactly once
}

} // namespace
