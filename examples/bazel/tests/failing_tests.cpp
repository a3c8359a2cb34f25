// A suite with one failing test: its Bazel target fails and the failure report is in
// the test log.

#include "zelk/declare.hpp"
#include "zelk/panic.hpp"

namespace checks {

ZELK_TEST(holds) {
    ZELK_ASSERT_EQ(1 + 1, 2);
}
ZELK_TEST(breaks_on_purpose) {
    ZELK_ASSERT_EQ(1 + 1, 3);
}
ZELK_TEST(also_holds) {
    ZELK_ASSERT(true);
}

} // namespace checks
