// Test time limits: reading the per-kind thresholds from the environment.

#include "cli/time_limits.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "base/numbers.hpp"

namespace zelk::detail {

namespace {

// What a user program's line says a threshold variable may be.
constexpr std::string_view kThresholdsAllowed =
    "WARN,CRITICAL: two whole numbers of milliseconds, WARN no greater than CRITICAL "
    "(e.g. 500,2000)";

// Parses one side of the pair. The message quotes only the part that failed, while the hint gets
// the whole value: for "500,abc" the text names abc and should_be receives "500,abc".
FromEnvironment<std::uint64_t> millis_of(const char* name, std::string_view value,
                                         std::string_view part) {
    const auto number = parse_decimal_u64(part);
    if (!number) {
        return reject_variable("Duration value in variable " + std::string(name) +
                                   " is expected to be a number, but got " + std::string(part),
                               should_be(name, value, kThresholdsAllowed));
    }
    return number.value();
}

} // namespace

FromEnvironment<std::optional<DurationThresholds>> thresholds_from_variable(const char* name,
                                                                            const EnvLookup& env) {
    std::optional<std::string> value = env(name);
    // An unset variable is a success holding no thresholds, not an error, so the caller can keep
    // its default for that kind.
    if (!value) {
        return std::optional<DurationThresholds>();
    }
    // A view into the local string, so it and the parts cut from it must not outlive this call.
    const std::string_view text = *value;
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        return reject_variable("Duration variable " + std::string(name) +
                                   " expected to have 2 numbers separated by comma, but got " +
                                   *value,
                               should_be(name, text, kThresholdsAllowed));
    }
    // Everything after the first comma is the critical part, so "1,2,3" fails on "2,3".
    const FromEnvironment<std::uint64_t> warn = millis_of(name, text, text.substr(0, comma));
    if (!warn) {
        return unexpected(warn.error());
    }
    // With "500,2000" the comma sits at 3, so the parts are "500" and "2000". A trailing comma is
    // no range error: comma + 1 then equals the size and substr yields an empty part.
    const FromEnvironment<std::uint64_t> critical = millis_of(name, text, text.substr(comma + 1));
    if (!critical) {
        return unexpected(critical.error());
    }
    // Equal thresholds pass: "500,500" is accepted, "2000,500" is refused.
    if (warn.value() > critical.value()) {
        return reject_variable(
            "Test execution warn time should be less or equal to the critical time",
            should_be(name, text, kThresholdsAllowed));
    }
    return std::optional<DurationThresholds>(DurationThresholds{
        Duration::from_millis(warn.value()), Duration::from_millis(critical.value())});
}

// Each variable overrides one field of the defaults, and the first malformed one ends the reading,
// so a caller gets either complete limits or an error, never a half-filled set.
FromEnvironment<TestTimeLimits> limits_from_environment(bool ensure_time, const EnvLookup& env) {
    TestTimeLimits limits; // starts from the defaults
    struct Variable {
        const char* name;
        DurationThresholds TestTimeLimits::*field;
    };
    // The order of the reads decides which malformed variable is reported first.
    for (const Variable& variable :
         {Variable{"ZELK_TEST_TIME_UNIT", &TestTimeLimits::unit},
          Variable{"ZELK_TEST_TIME_INTEGRATION", &TestTimeLimits::integration},
          Variable{"ZELK_TEST_TIME_DOCTEST", &TestTimeLimits::documentation}}) {
        FromEnvironment<std::optional<DurationThresholds>> read =
            thresholds_from_variable(variable.name, env);
        if (!read) {
            return unexpected(std::move(read).error());
        }
        // Two layers are checked: the outer one above for a malformed value, this one for an unset
        // variable, whose default then stays.
        if (read.value()) {
            limits.*variable.field = *read.value();
        }
    }
    limits.ensure_time = ensure_time;
    return limits;
}

} // namespace zelk::detail
