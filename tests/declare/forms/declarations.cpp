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

// Fixture tests, tables and typed tests in the same places.
struct Till {
    int coins = 3;
};

ZELK_TEST_F(Till, fixture_in_the_global_namespace) { ZELK_ASSERT_EQ(coins, 3); }

namespace {
ZELK_TABLE(table_in_an_anonymous_namespace, (int n), zelk::row("one", 1), zelk::row("two", 2)) { ZELK_CHECK_GT(n, 0); }
} // namespace

ZELK_TYPED_TEST(typed_in_the_global_namespace, T, int, char) {}

namespace wrapped {
#define DECLARE_TABLE(name, ...) ZELK_TABLE(name, (int n), __VA_ARGS__) { ZELK_CHECK_GT(n, 0); }
#define DECLARE_WITH_FIXTURE(name) ZELK_TEST_F(Till, name) { ZELK_CHECK_EQ(coins, 3); }
DECLARE_TABLE(table_through_a_macro, zelk::row("a", 1), zelk::row("b", 2))
DECLARE_WITH_FIXTURE(fixture_through_a_macro)
} // namespace wrapped

namespace conditional {
#if 0
ZELK_TABLE(table_compiled_out, (int n), zelk::row("x", n)) {}
#endif
} // namespace conditional

namespace shop::tills {
ZELK_TEST_F(Till, counts_coins) { ZELK_ASSERT_EQ(coins, 3); }
ZELK_TABLE(pays, (int price, int paid), zelk::row("exact", 3, 3),
           zelk::row("with_change", 2, 3)) {
    ZELK_CHECK_LE(price, paid);
}
} // namespace shop::tills

// Marks on table rows, on whole tables and on typed tests; a table whose rows each get
// a fixture; tests that share a suite fixture.
namespace marks {
ZELK_TABLE(rows, (int n), zelk::row("plain", 1), zelk::row("ignored", 2).ignore(), zelk::row("ignored_because", 3).ignore("needs a printer"), zelk::row("must_fail", 4).should_fail()) { ZELK_ASSERT_LT(n, 4); }
ZELK_IGNORE_TABLE(whole_table, "not yet", (int n), zelk::row("a", 1), zelk::row("b", 2)) { ZELK_CHECK_GT(n, 0); }
ZELK_IGNORE_TYPED_TEST(ignored_types, "", T, int, long) {}
ZELK_SHOULD_FAIL_TYPED_TEST(failing_types, T, int) { ZELK_ASSERT(false); }
ZELK_SHOULD_FAIL_TYPED_TEST_WITH(failing_with, "boom", T, int) { zelk::panic("boom"); }
ZELK_TABLE_F(Till, table_with_a_fixture, (int n), zelk::row("three", 3)) { ZELK_CHECK_EQ(coins, n); }
struct Printer {};
ZELK_TEST_F(zelk::SuiteFixture<Printer>, shares_a_suite) {}
} // namespace marks
