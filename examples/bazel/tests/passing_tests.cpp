// A small suite for the Bazel example: every test passes, and there are enough of
// them that each of three shards gets several.

#include <string>
#include <vector>

#include "zelk/declare.hpp"
#include "zelk/panic.hpp"

namespace arithmetic {

ZELK_TEST(adds) {
    ZELK_ASSERT_EQ(2 + 2, 4);
}
ZELK_TEST(subtracts) {
    ZELK_ASSERT_EQ(7 - 10, -3);
}
ZELK_TEST(multiplies) {
    ZELK_ASSERT_EQ(6 * 7, 42);
}
ZELK_TEST(divides_towards_zero) {
    ZELK_ASSERT_EQ(-7 / 2, -3);
}
ZELK_TEST(remainder_keeps_the_sign) {
    ZELK_ASSERT_EQ(-7 % 2, -1);
}

} // namespace arithmetic

namespace text {

ZELK_TEST(concatenates) {
    ZELK_ASSERT_EQ(std::string("ab") + "cd", "abcd");
}
ZELK_TEST(finds_a_piece) {
    ZELK_ASSERT_EQ(std::string("haystack").find("st"), 3u);
}
ZELK_TEST(compares_bytes) {
    ZELK_ASSERT(std::string("B") < std::string("a"));
}
ZELK_IGNORE_BECAUSE(waits_for_a_network, "needs the network") {
    ZELK_ASSERT(false);
}

} // namespace text

namespace lists {

ZELK_TEST(grows) {
    std::vector<int> v;
    v.push_back(1);
    v.push_back(2);
    ZELK_ASSERT_EQ(v.size(), 2u);
}
ZELK_SHOULD_FAIL_WITH(reports_both_sides, "right: 3") {
    const std::vector<int> two{1, 2};
    ZELK_ASSERT_EQ(two.size(), 3u);
}

} // namespace lists
