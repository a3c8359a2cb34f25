/*
 * Works out from two environment variables, read through the caller's lookup, which shard of the
 * tests to run. With neither set the result is an empty optional, which is not an error; one
 * without the other, or a value out of range, is rejected with a message that quotes what was
 * found. The total is checked before the index, because the index is then compared with it.
 */
#include "cli/shard_variables.hpp"

#include "base/numbers.hpp"

#include <string>

namespace zelk::detail {

namespace {

constexpr const char* kTotalVariable = "TEST_TOTAL_SHARDS";
constexpr const char* kIndexVariable = "TEST_SHARD_INDEX";

std::string shown(const char* name, const std::string& value) {
    return std::string(name) + " is `" + value + "`";
}

} // namespace

FromEnvironment<std::optional<ShardSpec>> shard_from_environment(const EnvLookup& env) {
    const std::optional<std::string> total = env(kTotalVariable);
    const std::optional<std::string> index = env(kIndexVariable);
    if (!total && !index) {
        return std::optional<ShardSpec>();
    }
    // At least one variable is set from here on, so a missing index means that the total can be
    // read.
    if (!index) {
        const std::string text = shown(kTotalVariable, *total) + ", but " + kIndexVariable;
        return reject_variable(text + " is not set.", text + " is not set: set both or neither.");
    }
    if (!total) {
        const std::string text = shown(kIndexVariable, *index) + ", but " + kTotalVariable;
        return reject_variable(text + " is not set.", text + " is not set: set both or neither.");
    }
    const Expected<std::uint64_t, DecimalError> parsed_total = parse_decimal_u64(*total);
    if (!parsed_total || parsed_total.value() == 0) {
        return reject_variable(shown(kTotalVariable, *total) + ", should be a positive integer.");
    }
    const Expected<std::uint64_t, DecimalError> parsed_index = parse_decimal_u64(*index);
    if (!parsed_index) {
        return reject_variable(shown(kIndexVariable, *index) + ", should be a number.");
    }
    // Shards count from 0: with a total of 3, the indexes 0, 1 and 2 pass and 3 is refused.
    if (parsed_index.value() >= parsed_total.value()) {
        return reject_variable(shown(kIndexVariable, *index) + ", should be less than " +
                               kTotalVariable + " (" + *total + ").");
    }
    return std::optional<ShardSpec>(ShardSpec{parsed_index.value(), parsed_total.value()});
}

} // namespace zelk::detail
