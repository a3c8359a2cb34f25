/*
 * Checks how the shard variables become an optional shard specification or a rejection message.
 * The tests put variables in a FakeEnvironment and pass its lookup to shard_from_environment. An
 * accepted call yields either no shard or a total with an index below it; a refused one goes
 * through rejection_of, and its text is compared in full.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/shard_variables.hpp"
#include "cli_support.hpp"

namespace {

using cli_support::FakeEnvironment;
using cli_support::rejection_of;

TEST(ShardVariables, AbsentMeansNoSharding) {
    // The status file variable on its own must not turn sharding on: the call succeeds and its
    // value is an empty optional.
    FakeEnvironment env{{"TEST_SHARD_STATUS_FILE", "/tmp/x"}};
    EXPECT_FALSE(zelk::detail::shard_from_environment(env.lookup()).value().has_value());
}

TEST(ShardVariables, WellFormedPairs) {
    // Leading zeros and a plus sign are accepted, so `007` and `+6` read as 7 and 6. The last pair
    // is the largest total 64 bits can hold with the largest index below it.
    const struct {
        const char* total;
        const char* index;
        std::uint64_t expected_total;
        std::uint64_t expected_index;
    } cases[] = {
        {"1", "0", 1, 0},
        {"3", "2", 3, 2},
        {"007", "+6", 7, 6},
        {"18446744073709551615", "18446744073709551614", 18446744073709551615ull,
         18446744073709551614ull},
    };
    for (const auto& c : cases) {
        FakeEnvironment env{{"TEST_TOTAL_SHARDS", c.total}, {"TEST_SHARD_INDEX", c.index}};
        std::optional<zelk::detail::ShardSpec> shard =
            zelk::detail::shard_from_environment(env.lookup()).value();
        ASSERT_TRUE(shard.has_value()) << c.total << " " << c.index;
        EXPECT_EQ(shard->total, c.expected_total);
        EXPECT_EQ(shard->index, c.expected_index);
    }
}

TEST(ShardVariables, MalformedCombinationsRaiseAFailureNamingTheVariable) {
    // An unset variable (nullopt) and an empty one differ: an empty total without an index is
    // reported as lacking its partner, but with index `0` as not a positive integer.
    const struct {
        std::optional<std::string> total;
        std::optional<std::string> index;
        std::string message;
    } cases[] = {
        {"3", std::nullopt, "TEST_TOTAL_SHARDS is `3`, but TEST_SHARD_INDEX is not set."},
        {std::nullopt, "0", "TEST_SHARD_INDEX is `0`, but TEST_TOTAL_SHARDS is not set."},
        {"", std::nullopt, "TEST_TOTAL_SHARDS is ``, but TEST_SHARD_INDEX is not set."},
        {"0", "0", "TEST_TOTAL_SHARDS is `0`, should be a positive integer."},
        {"three", "0", "TEST_TOTAL_SHARDS is `three`, should be a positive integer."},
        {"", "0", "TEST_TOTAL_SHARDS is ``, should be a positive integer."},
        {"-1", "0", "TEST_TOTAL_SHARDS is `-1`, should be a positive integer."},
        {" 3", "0", "TEST_TOTAL_SHARDS is ` 3`, should be a positive integer."},
        {"18446744073709551616", "0",
         "TEST_TOTAL_SHARDS is `18446744073709551616`, should be a positive integer."},
        {"3", "one", "TEST_SHARD_INDEX is `one`, should be a number."},
        {"3", "", "TEST_SHARD_INDEX is ``, should be a number."},
        {"3", "1.0", "TEST_SHARD_INDEX is `1.0`, should be a number."},
        {"3", "-0", "TEST_SHARD_INDEX is `-0`, should be a number."},
        {"3", "3", "TEST_SHARD_INDEX is `3`, should be less than TEST_TOTAL_SHARDS (3)."},
        {"+2", "17", "TEST_SHARD_INDEX is `17`, should be less than TEST_TOTAL_SHARDS (+2)."},
        // The total is checked first when both are malformed.
        {"0", "x", "TEST_TOTAL_SHARDS is `0`, should be a positive integer."},
    };
    for (const auto& c : cases) {
        FakeEnvironment env;
        // Every case must set at least one variable, because the last branch dereferences the
        // index without checking it.
        if (c.total && c.index) {
            env = FakeEnvironment{{"TEST_TOTAL_SHARDS", *c.total}, {"TEST_SHARD_INDEX", *c.index}};
        } else if (c.total) {
            env = FakeEnvironment{{"TEST_TOTAL_SHARDS", *c.total}};
        } else {
            env = FakeEnvironment{{"TEST_SHARD_INDEX", *c.index}};
        }
        EXPECT_EQ(rejection_of(zelk::detail::shard_from_environment(env.lookup())), c.message);
    }
}

} // namespace
