// Declarations in the forms a project writes them; expected_listing.json holds what
// the registry makes of them (names, positions, marks). The layout is part of what is
// checked (positions, a declaration split over lines).
// clang-format off

#include "zelk/declare.hpp"

#include "shared_tests.hpp"

// ZELK_TEST(in_a_comment) {}
#define DECLARE(name) ZELK_TEST(name) {}
#define DECLARE_IGNORED(name, why) ZELK_IGNORE_BECAUSE(name, why) {}

ZELK_TEST(in_the_global_namespace) {}

namespace {
ZELK_TEST(in_an_anonymous_namespace) {}
} // namespace

namespace wrapped {
DECLARE(through_a_macro)
DECLARE_IGNORED(ignored_through_a_macro, "wrapped")
} // namespace wrapped

namespace conditional {
#if 0
ZELK_TEST(compiled_out) { int missing_function(); missing_function(); }
#endif
#if 1
ZELK_TEST(compiled_in) {}
#endif
#define ZELK_FORMS_NEVER_DEFINED 0
#if ZELK_FORMS_NEVER_DEFINED
ZELK_TEST(also_compiled_out) {}
#else
ZELK_TEST(the_else_branch) {}
#endif
} // namespace conditional

namespace shop {

ZELK_TEST(adds_an_item) {}

ZELK_IGNORE(talks_to_the_network) {}

ZELK_IGNORE_BECAUSE(prints_a_receipt, "needs a " "printer") {}

ZELK_SHOULD_FAIL(rejects_a_negative_price) {}

ZELK_SHOULD_FAIL_WITH(names_the_missing_item, R"(no item "tea")") {}

ZELK_TEST_KIND(checks_out_against_the_stock, Integration) {}

ZELK_BENCH(totals_a_large_basket, bencher) { bencher.iter([] { return 0; }); }

[[maybe_unused]] const char* const kNotATest = "ZELK_TEST(in_a_string) {}";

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

namespace legacy {
ZELK_TEST(still_counted) {}
} // namespace legacy
