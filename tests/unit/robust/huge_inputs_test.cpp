// Inputs larger than a process can receive through exec (Linux refuses any single
// argument or environment string over 128 KiB): multi-megabyte filters and values,
// and tens of thousands of filters, given to the command line and the selection in
// process. They must be taken intact, match exactly as small ones do, and stay fast.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "engine/selection.hpp"
#include "support/fake_output.hpp"
#include "support/test_entry.hpp"
#include "zelk/types.hpp"

namespace {

using namespace zelk;
using namespace zelk::detail;

// 4 MiB is 4194304 bytes, 32 times the 128 KiB that one argument may hold.
constexpr std::size_t kHuge = 4 * 1024 * 1024;

std::vector<TestEntry> entries_named(const std::vector<std::string>& names) {
    std::vector<TestEntry> entries;
    for (const std::string& name : names) {
        entries.push_back(test_support::make_entry(TestLabel::from_owned(name)));
    }
    return entries;
}

std::vector<std::string> names_of(const std::vector<TestEntry>& entries) {
    std::vector<std::string> names;
    for (const TestEntry& e : entries) {
        names.emplace_back(e.descriptor.name.text());
    }
    return names;
}

// Runs the parser in process, with in-memory streams in place of the console. The environment is
// the lambda below: a name it does not list reads as unset, so variables set for the test process
// cannot reach the parser through it.
ParseOutcome parse(const std::vector<std::string>& arguments,
                   std::optional<std::string> seed_variable = std::nullopt) {
    test_support::FakeOutput out;
    test_support::FakeOutput err;
    EnvLookup env = [&](const char* name) -> std::optional<std::string> {
        if (seed_variable && std::string(name) == "ZELK_TEST_SHUFFLE_SEED") {
            return seed_variable;
        }
        if (std::string(name) == "ZELKC_BOOTSTRAP") {
            return std::string("1");
        }
        return std::nullopt;
    };
    return parse_command_line(arguments, CommandLineContext{env, out, err});
}

TEST(HugeInputs, MultiMegabyteFilterAndSkipReachTheSettingsIntact) {
    const std::string filter(kHuge, 'f');
    // The two-byte UTF-8 character makes the value kHuge + 2 bytes long and puts it at the very
    // end, where a cut or a split character would show.
    const std::string skip = std::string(kHuge, 's') + "\xc3\xa9";
    // The same value goes in as a separate argument and after "=". Both must arrive, since
    // repeated skips are not merged.
    ParseOutcome outcome = parse({"prog", filter, "--skip", skip, "--skip=" + skip});
    // A rejection may quote the whole value, so only the first 200 bytes are printed on failure.
    ASSERT_EQ(outcome.kind, ParseOutcome::Kind::Accepted) << outcome.message.substr(0, 200);
    ASSERT_EQ(outcome.settings.filters.size(), 1U);
    EXPECT_EQ(outcome.settings.filters[0], filter);
    EXPECT_EQ(outcome.settings.skip, (std::vector<std::string>{skip, skip}));
}

TEST(HugeInputs, MultiMegabyteOptionValuesAreRejectedWithTheirValue) {
    // Digits only, so the value is a well-formed number that fails by overflow, not by a stray
    // character.
    const std::string value(kHuge, '7');
    ParseOutcome threads = parse({"prog", "--test-threads", value});
    ASSERT_EQ(threads.kind, ParseOutcome::Kind::Rejected);
    EXPECT_EQ(threads.message, "argument for --test-threads must be a number > 0 (error: number "
                               "too large to fit in target type)");
    // Unlike the thread count message, this one repeats the value, so all 4194304 digits must come
    // back.
    ParseOutcome colour = parse({"prog", "--color", value});
    ASSERT_EQ(colour.kind, ParseOutcome::Kind::Rejected);
    EXPECT_EQ(colour.message,
              "argument for --color must be auto, always, or never (was " + value + ")");
}

TEST(HugeInputs, TensOfThousandsOfFiltersSelectTheUnion) {
    std::vector<std::string> arguments = {"prog"};
    for (int i = 0; i < 50000; ++i) {
        arguments.push_back("no_such_test_" + std::to_string(i));
    }
    // The only filter that names an entry comes last, at index 50000, behind 50000 that match
    // nothing.
    arguments.push_back("b::two");
    // Without exact matching, "b::two" would also select "b::two_more", which contains it.
    arguments.push_back("--exact");
    ParseOutcome outcome = parse(arguments);
    ASSERT_EQ(outcome.kind, ParseOutcome::Kind::Accepted);
    ASSERT_EQ(outcome.settings.filters.size(), 50001U);
    const std::vector<TestEntry> selected =
        select_tests(outcome.settings, entries_named({"a::one", "b::two", "b::two_more"}));
    EXPECT_EQ(names_of(selected), (std::vector<std::string>{"b::two"}));
}

TEST(HugeInputs, HugeFiltersMatchBySubstringLikeSmallOnes) {
    const std::string long_name = "suite::" + std::string(kHuge, 'x') + "::case";
    RunSettings settings;
    // The filter starts 7 bytes into the name, after "suite::", so a comparison of prefixes would
    // miss it.
    settings.filters = {std::string(kHuge, 'x')};
    EXPECT_EQ(names_of(select_tests(settings, entries_named({"plain", long_name}))),
              (std::vector<std::string>{long_name}));
    // One byte longer than the name, so it cannot occur in it.
    settings.filters = {long_name + "!"};
    EXPECT_TRUE(select_tests(settings, entries_named({"plain", long_name})).empty());
    settings.exact_match = true;
    // The filter left from above equals neither name and would select nothing. With no filters
    // every entry is a candidate, and only the skip removes one.
    settings.filters.clear();
    settings.skip = {long_name};
    EXPECT_EQ(names_of(select_tests(settings, entries_named({"plain", long_name}))),
              (std::vector<std::string>{"plain"}));
}

} // namespace
