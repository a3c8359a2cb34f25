/*
 * Checks the steps between the full list of entries and the list that is run. select_tests narrows
 * the list by the settings, convert_benchmarks turns benchmarks into tests, and prepare_entries
 * numbers the entries, splits them into tests and benchmarks and counts those left out. Most tests
 * start from one five-entry sample and depend on its order. The width used to align names is
 * checked on lists of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/selection.hpp"
#include "harness/run.hpp"
#include "support/test_entry.hpp"

namespace {

using test_support::make_entry;
using test_support::passing_bench_body;
using test_support::passing_test_body;
using zelk::PanicExpectation;
using zelk::TestBody;
using zelk::TestEntry;
using zelk::detail::IgnoredSelection;
using zelk::detail::RunSettings;

// Each trait that selection looks at appears here: one ignored entry, two that should panic (with
// and without a message) and one benchmark. Other tests rely on the positions, with alpha::two at
// index 1 and gamma::bench at index 4, so adding or moving an entry changes their numbers.
std::vector<TestEntry> sample() {
    return {
        make_entry("alpha::one"),
        make_entry("alpha::two", passing_test_body(), {.ignore = true}),
        make_entry("beta::one", passing_test_body(), {.should_panic = PanicExpectation::any()}),
        make_entry("beta::three", passing_test_body(),
                   {.should_panic = PanicExpectation::with_message("x")}),
        make_entry("gamma::bench", passing_bench_body()),
    };
}

// Copies the text into strings of its own, so the result stays valid after the entries are gone;
// the table test passes in a temporary list.
std::vector<std::string> names(const std::vector<TestEntry>& entries) {
    std::vector<std::string> out;
    for (const TestEntry& e : entries) {
        out.emplace_back(e.descriptor.name.text());
    }
    return out;
}

struct SelectionCase {
    const char* title;
    std::vector<std::string> filters;
    std::vector<std::string> skip;
    // Applies to filters and skip alike. With it set, skip "one" no longer drops "alpha::one", and
    // the empty filter, which otherwise matches every name, matches none.
    bool exact;
    bool exclude_should_panic;
    IgnoredSelection ignored;
    // Compared as a sequence, so the kept names must also stay in the order of the sample.
    std::vector<std::string> expected;
};

// A skip wins over a filter: "alpha" keeps alpha::one and alpha::two, then skip "one" removes the
// first. IgnoredSelection::Exclude does not shorten the list, so alpha::two is still expected in
// those rows; only IgnoredSelection::Only narrows it, down to that one entry.
TEST(SelectTests, PassesTable) {
    const std::vector<SelectionCase> cases = {
        {"no filters keeps all in order",
         {},
         {},
         false,
         false,
         IgnoredSelection::Exclude,
         {"alpha::one", "alpha::two", "beta::one", "beta::three", "gamma::bench"}},
        {"empty filter matches all by substring",
         {""},
         {},
         false,
         false,
         IgnoredSelection::Exclude,
         {"alpha::one", "alpha::two", "beta::one", "beta::three", "gamma::bench"}},
        {"empty filter matches none exactly", {""}, {}, true, false, IgnoredSelection::Exclude, {}},
        {"two filters give the union",
         {"two", "bench"},
         {},
         false,
         false,
         IgnoredSelection::Exclude,
         {"alpha::two", "gamma::bench"}},
        {"skip drops a matched entry",
         {"alpha"},
         {"one"},
         false,
         false,
         IgnoredSelection::Exclude,
         {"alpha::two"}},
        {"exact skip of a part keeps it",
         {},
         {"one"},
         true,
         false,
         IgnoredSelection::Exclude,
         {"alpha::one", "alpha::two", "beta::one", "beta::three", "gamma::bench"}},
        {"exact filter", {"beta::one"}, {}, true, false, IgnoredSelection::Exclude, {"beta::one"}},
        {"exclude should panic",
         {},
         {},
         false,
         true,
         IgnoredSelection::Exclude,
         {"alpha::one", "alpha::two", "gamma::bench"}},
        {"only ignored", {}, {}, false, false, IgnoredSelection::Only, {"alpha::two"}},
    };
    for (const SelectionCase& c : cases) {
        RunSettings s;
        s.filters = c.filters;
        s.skip = c.skip;
        s.exact_match = c.exact;
        s.exclude_should_panic = c.exclude_should_panic;
        s.ignored_selection = c.ignored;
        EXPECT_EQ(names(zelk::detail::select_tests(s, sample())), c.expected) << c.title;
    }
}

TEST(SelectTests, IgnoredSelectionClearsTheFlag) {
    RunSettings only;
    only.ignored_selection = IgnoredSelection::Only;
    auto selected = zelk::detail::select_tests(only, sample());
    ASSERT_EQ(selected.size(), 1u);
    // An entry picked because it was ignored has to lose the flag, as does every entry under
    // Include below; a flag left set would still mark it as ignored.
    EXPECT_FALSE(selected[0].descriptor.ignore);

    RunSettings include;
    include.ignored_selection = IgnoredSelection::Include;
    for (const TestEntry& e : zelk::detail::select_tests(include, sample())) {
        EXPECT_FALSE(e.descriptor.ignore) << e.descriptor.name.text();
    }
    // Default settings act as Exclude: alpha::two, at index 1, stays in the list with its flag
    // still set.
    RunSettings exclude;
    EXPECT_TRUE(zelk::detail::select_tests(exclude, sample())[1].descriptor.ignore);
}

TEST(PrepareEntries, ConvertsAlignsNumbersAndCountsLeftOut) {
    RunSettings s;
    s.filters = {"a"}; // every name holds an "a"
    s.skip = {"three"};
    auto selected = zelk::detail::select_tests(s, sample());
    // The 5 is the size of the list before selection. The skip drops beta::three, four entries
    // remain, and 5 - 4 gives the one left out.
    auto run =
        zelk::detail::prepare_entries(zelk::detail::convert_benchmarks(std::move(selected)), 5);
    EXPECT_EQ(run.left_out, 1u);
    ASSERT_EQ(run.tests.size(), 4u);
    EXPECT_TRUE(run.benchmarks.empty());
    for (std::size_t i = 0; i < run.tests.size(); ++i) {
        EXPECT_EQ(run.tests[i].id, i);
        EXPECT_EQ(run.tests[i].entry.descriptor.name.form(), zelk::TestLabel::Form::Padded);
        EXPECT_EQ(run.tests[i].entry.descriptor.name.padding(), zelk::LabelPadding::None);
    }
    // gamma::bench comes last, at index 3 once beta::three is gone. Having been converted, it sits
    // among the tests, which is why benchmarks is empty above.
    EXPECT_EQ(run.tests[3].entry.body.kind, TestBody::Kind::StaticBenchAsTestFn);
}

TEST(PrepareEntries, BenchmarksStayBenchmarksWhenMeasuring) {
    auto run = zelk::detail::prepare_entries(sample(), 5);
    EXPECT_EQ(run.left_out, 0u);
    ASSERT_EQ(run.benchmarks.size(), 1u);
    // Ids count through the whole list before the split, so the benchmark has id 4, its place in
    // the sample, and not 0, its place in benchmarks.
    EXPECT_EQ(run.benchmarks[0].id, 4u);
    EXPECT_EQ(run.benchmarks[0].entry.descriptor.name.padding(), zelk::LabelPadding::OnRight);
    EXPECT_EQ(run.tests.size(), 4u);

    // With nothing selected, the whole total of 5 counts as left out.
    auto none = zelk::detail::prepare_entries({}, 5);
    EXPECT_EQ(none.left_out, 5u);
}

TEST(NameWidth, LongestBenchmarkNameElseLastEntry) {
    std::vector<TestEntry> plain = {make_entry("a::long_long_name"), make_entry("b::x")};
    // Without a benchmark the last entry decides: "b::x" has 4 characters, and the longer first
    // name does not count.
    EXPECT_EQ(zelk::detail::compute_name_width(plain), 4u);
    std::vector<TestEntry> mixed = {make_entry("a::long_long_name"),
                                    make_entry("b::bench_a", passing_bench_body()),
                                    make_entry("c::x")};
    // The only benchmark, "b::bench_a", has 10 characters and sets the width, although a plain
    // test has a longer name and another comes last. An empty list gives 0.
    EXPECT_EQ(zelk::detail::compute_name_width(mixed), 10u);
    EXPECT_EQ(zelk::detail::compute_name_width({}), 0u);
}

} // namespace
