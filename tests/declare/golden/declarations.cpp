// Declarations the registry generator reads, in the forms a project writes them. The
// model it builds from this file is kept in declarations.model beside it. Not built.
// The layout is part of what is read (positions, a declaration split over lines).
// clang-format off

#include "zelk/declare.hpp"

// ZELK_TEST(in_a_comment) {}
#define DECLARE(name) ZELK_TEST(name) {}

namespace shop {

ZELK_TEST(adds_an_item) {}

ZELK_IGNORE(talks_to_the_network) {}

ZELK_IGNORE_BECAUSE(prints_a_receipt, "needs a " "printer") {}

ZELK_SHOULD_FAIL(rejects_a_negative_price) {}

ZELK_SHOULD_FAIL_WITH(names_the_missing_item, R"(no item "tea")") {}

ZELK_TEST_KIND(checks_out_against_the_stock, Integration) {}

ZELK_BENCH(totals_a_large_basket, bencher) {}

const char* const kNotATest = "ZELK_TEST(in_a_string) {}";

struct Basket {
    int size() const { return 0; }
};

namespace tax {
ZELK_TEST(rounds_half_up) {}
} // namespace tax

inline namespace v2 {
ZELK_TEST(größe_of_a_box) {}
} // namespace v2

ZELK_TEST(
    declared_over_two_lines) {}

} // namespace shop

namespace shop::inline v3::returns {
ZELK_TEST_KIND(refunds_in_full, Documentation) {}
} // namespace shop::inline v3::returns

namespace [[deprecated]] legacy {
ZELK_TEST(still_counted) {}
} // namespace legacy
