// The second declaration of orders::totals_match (see first.cpp).

#include "zelk/declare.hpp"

namespace orders {

ZELK_TEST(totals_match) {}
} // namespace orders
