/*
 * Declares one passing test, one that must fail with a given text, and one ignored test, using
 * zelk's headers.
 */
#include <string>

#include "zelk/declare.hpp"
#include "zelk/panic.hpp"

namespace consumer {

ZELK_TEST(joins_words) {
    ZELK_ASSERT_EQ(std::string("build") + "-tree", std::string("build-tree"));
}

ZELK_SHOULD_FAIL_WITH(reports_both_sides, "right: 5") {
    ZELK_ASSERT_EQ(2 + 2, 5);
}

ZELK_IGNORE(left_out) {
    ZELK_ASSERT(false);
}

} // namespace consumer
