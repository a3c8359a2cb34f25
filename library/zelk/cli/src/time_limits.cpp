// Test time limits: reading the per-kind thresholds from the environment.

#include "cli/time_limits.hpp"

#include <string>

#include "base/numbers.hpp"
#include "platform/env.hpp"
#include "zelk/panic.hpp"

namespace zelk::detail {

namespace {

// Supplies the real environment to the overloads that take no lookup.
std::optional<std::string> process_env(const char* name) {
    return platform::env_text(name);
}

// The panic names the whole variable but quotes just the part that failed: "100,abc" is reported
// with "abc".
std::uint64_t millis_or_raise(const char* name, std::string_view part) {
    const auto number = parse_decimal_u64(part);
    if (!number) {
        panic("Duration value in variable " + std::string(name) +
              " is expected to be a number, but got " + std::string(part));
    }
    return number.value();
}

} // namespace

// "100,250" gives a warn time of 100 ms and a critical time of 250 ms. Unset is an empty result
// and no error, which lets the caller keep its default.
std::optional<DurationThresholds> thresholds_from_variable(const char* name, const EnvLookup& env) {
    std::optional<std::string> value = env(name);
    if (!value) {
        return std::nullopt;
    }
    // A view into `value`, as are the parts cut from it, so `value` must stay alive and unchanged
    // until both are parsed.
    const std::string_view text = *value;
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        panic("Duration variable " + std::string(name) +
              " expected to have 2 numbers separated by comma, but got " + *value);
    }
    // Everything after the first comma is the critical part, so "1,2,3" fails on "2,3".
    const std::uint64_t warn = millis_or_raise(name, text.substr(0, comma));
    // With a trailing comma, comma + 1 equals the text's size, which substr accepts: the part is
    // empty, not out of range.
    const std::uint64_t critical = millis_or_raise(name, text.substr(comma + 1));
    // Equal times pass; "200,100" panics.
    if (warn > critical) {
        panic("Test execution warn time should be less or equal to the critical time");
    }
    return DurationThresholds{Duration::from_millis(warn), Duration::from_millis(critical)};
}

std::optional<DurationThresholds> thresholds_from_variable(const char* name) {
    return thresholds_from_variable(name, process_env);
}

// A variable replaces both thresholds of its kind together, and an unset one leaves that kind's
// defaults in place.
TestTimeLimits limits_from_environment(bool ensure_time, const EnvLookup& env) {
    TestTimeLimits limits; // starts from the defaults
    // The order of the reads decides which malformed variable is reported first.
    if (auto unit = thresholds_from_variable("ZELK_TEST_TIME_UNIT", env)) {
        limits.unit = *unit;
    }
    if (auto integration = thresholds_from_variable("ZELK_TEST_TIME_INTEGRATION", env)) {
        limits.integration = *integration;
    }
    if (auto documentation = thresholds_from_variable("ZELK_TEST_TIME_DOCTEST", env)) {
        limits.documentation = *documentation;
    }
    limits.ensure_time = ensure_time;
    return limits;
}

TestTimeLimits limits_from_environment(bool ensure_time) {
    return limits_from_environment(ensure_time, process_env);
}

} // namespace zelk::detail
