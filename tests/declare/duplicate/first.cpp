// Two files declaring a test of the same full name: the build must stop, naming both.

#include "zelk/declare.hpp"

namespace orders {
ZELK_TEST(totals_match) {}
} // namespace orders
