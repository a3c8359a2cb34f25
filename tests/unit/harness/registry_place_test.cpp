// A test's place among the registry's records, as the parent of the process-per-test
// mode passes it to a child: every test of the program (plain, fixture, table row,
// typed, registered at run time) is found at its place exactly as the whole registry
// has it, and a place that is malformed, out of range or names another test finds
// nothing, so that the child falls back to the whole registry.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/registry_place.hpp"
#include "zelk/declare.hpp"
#include "zelk/registry.hpp"

namespace place {

ZELK_TEST(plain) {}

ZELK_IGNORE_BECAUSE(ignored_plain, "not here") {}

ZELK_SHOULD_FAIL_WITH(fails_with, "the text") {
    ZELK_FAIL("the text");
}

ZELK_TABLE(rows, (int n), zelk::row("one", 1), zelk::row("two", 2).ignore("later"),
           zelk::row("three", 3).should_fail_with("three")) {
    ZELK_ASSERT(n != 3) << "three";
}

ZELK_TYPED_TEST(typed, T, int, long) {
    ZELK_ASSERT_EQ(T{}, T{0});
}

} // namespace place

namespace {

using zelk::detail::registry_at_place;
using zelk::detail::registry_place_of;
using zelk::detail::registry_tests;

const bool registered = [] {
    zelk::TestRegistration r;
    r.name = "place::registered";
    r.source_path = "tests/registered.cpp";
    r.line = 12;
    r.column = 5;
    r.panic_expectation = zelk::PanicExpectation::Kind::Any;
    r.body = [] { return zelk::TestResult::success(); };
    zelk::register_test(std::move(r));
    return true;
}();

/// The place the parent passes for `name` (the whole registry built first, as the
/// parent's run has built it).
std::string place_of(std::string_view name) {
    (void)zelk::declared_tests();
    std::optional<std::string> place = registry_place_of(name);
    EXPECT_TRUE(place.has_value()) << name;
    return place.value_or("");
}

/// Whether `place` finds a test for `name`.
bool finds(std::string_view place, std::string_view name) {
    return registry_at_place(place, name) != nullptr;
}

void expect_same_test(const zelk::TestEntry& found, const zelk::TestEntry& whole) {
    const zelk::TestDescriptor& a = found.descriptor;
    const zelk::TestDescriptor& b = whole.descriptor;
    const std::string name(b.name.text());
    EXPECT_EQ(a.name.text(), b.name.text());
    EXPECT_EQ(a.ignore, b.ignore) << name;
    EXPECT_EQ(a.ignore_message, b.ignore_message) << name;
    EXPECT_EQ(a.source_path, b.source_path) << name;
    EXPECT_EQ(a.start_line, b.start_line) << name;
    EXPECT_EQ(a.start_col, b.start_col) << name;
    EXPECT_EQ(a.end_line, b.end_line) << name;
    EXPECT_EQ(a.end_col, b.end_col) << name;
    EXPECT_EQ(a.panic_expectation.kind, b.panic_expectation.kind) << name;
    EXPECT_EQ(a.panic_expectation.expected, b.panic_expectation.expected) << name;
    EXPECT_EQ(a.kind, b.kind) << name;
    EXPECT_EQ(found.body.kind, whole.body.kind) << name;
    EXPECT_EQ(found.body.test_fn, whole.body.test_fn) << name;
    EXPECT_EQ(found.body.slot_fn, whole.body.slot_fn) << name;
    EXPECT_EQ(found.body.context_fn, whole.body.context_fn) << name;
    EXPECT_EQ(found.body.context, whole.body.context) << name;
}

TEST(RegistryPlace, EveryTestIsFoundAtItsPlaceAsTheWholeRegistryHasIt) {
    ASSERT_TRUE(registered);
    const auto whole = zelk::declared_tests();
    ASSERT_GE(whole.size(), 9u);
    for (const zelk::TestEntry* entry : whole) {
        const std::string_view name = entry->descriptor.name.text();
        const std::string place = place_of(name);
        const zelk::detail::OwnedRegistry one = registry_at_place(place, name);
        ASSERT_NE(one, nullptr) << name << " at " << place;
        const auto tests = registry_tests(*one);
        ASSERT_EQ(tests.size(), 1u) << name;
        expect_same_test(*tests[0], *entry);
    }
}

TEST(RegistryPlace, RowsAndTypesHaveTheirOwnNumberAfterTheirDeclarations) {
    const std::string plain = place_of("place::plain");
    const std::string one = place_of("place::rows::one");
    const std::string three = place_of("place::rows::three");
    const std::string with_int = place_of("place::typed<int>");
    const std::string with_long = place_of("place::typed<long>");
    EXPECT_EQ(plain.find('.'), std::string::npos);
    ASSERT_NE(one.find('.'), std::string::npos);
    EXPECT_EQ(one.substr(0, one.find('.')), three.substr(0, three.find('.')));
    EXPECT_EQ(one.substr(one.find('.')), ".0");
    EXPECT_EQ(three.substr(three.find('.')), ".2");
    EXPECT_EQ(with_int.substr(with_int.find('.')), ".0");
    EXPECT_EQ(with_long.substr(with_long.find('.')), ".1");
    EXPECT_EQ(place_of("place::registered").find('.'), std::string::npos);
}

TEST(RegistryPlace, AnUnknownNameHasNoPlace) {
    ASSERT_FALSE(zelk::declared_tests().empty());
    EXPECT_FALSE(registry_place_of("place::no_such_test").has_value());
    EXPECT_FALSE(registry_place_of("place::rows").has_value());
    EXPECT_FALSE(registry_place_of("").has_value());
}

TEST(RegistryPlace, APlaceOfAnotherTestFindsNothing) {
    const std::string plain = place_of("place::plain");
    const std::string one = place_of("place::rows::one");
    const std::string with_int = place_of("place::typed<int>");
    const std::string registered_place = place_of("place::registered");
    struct Case {
        std::string place;
        std::string name;
    };
    const std::vector<Case> cases = {
        {plain, "place::ignored_plain"},    {plain, "place::plai"},
        {plain, "place::plain2"},           {plain, "plain"},
        {one, "place::rows::two"},          {one, "place::rows::on"},
        {one, "place::typed<int>"},         {with_int, "place::typed<long>"},
        {registered_place, "place::plain"}, {registered_place, "place::registered "},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(finds(c.place, c.name)) << c.place << " for " << c.name;
    }
}

TEST(RegistryPlace, APlaceOutOfRangeOrOfTheWrongFormFindsNothing) {
    const std::string plain = place_of("place::plain");
    const std::string one = place_of("place::rows::one");
    const std::string rows_record = one.substr(0, one.find('.'));
    const std::string registered_place = place_of("place::registered");
    struct Case {
        std::string place;
        std::string name;
    };
    const std::vector<Case> cases = {
        // Past the last record, and past the last row.
        {"4000000000", "place::plain"},
        {"18446744073709551615", "place::plain"},
        {rows_record + ".3", "place::rows::one"},
        {rows_record + ".18446744073709551615", "place::rows::one"},
        // A table's record without a row, and rows of a declaration of one test or of
        // a test registered at run time.
        {rows_record, "place::rows::one"},
        {plain + ".0", "place::plain"},
        {registered_place + ".0", "place::registered"},
        // Not a place at all.
        {"", "place::plain"},
        {".", "place::plain"},
        {plain + ".", "place::plain"},
        {"." + plain, "place::plain"},
        {"+" + plain, "place::plain"},
        {"-" + plain, "place::plain"},
        {plain + " ", "place::plain"},
        {"0x" + plain, "place::plain"},
        {rows_record + ".0.0", "place::rows::one"},
        {"18446744073709551616", "place::plain"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(finds(c.place, c.name)) << "'" << c.place << "' for " << c.name;
    }
    // The same names at their own places are found: the cases above fail for the place.
    EXPECT_TRUE(finds(plain, "place::plain"));
    EXPECT_TRUE(finds(one, "place::rows::one"));
    EXPECT_TRUE(finds(registered_place, "place::registered"));
}

} // namespace
