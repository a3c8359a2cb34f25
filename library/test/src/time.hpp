#pragma once
/// Test time limits: thresholds from the environment and the two comparisons.

#include <optional>
#include <string_view>

#include "test/types.hpp"

namespace test {

/// Reads ZELK_TEST_TIME_UNIT, ZELK_TEST_TIME_INTEGRATION and ZELK_TEST_TIME_DOCTEST
/// (in this order), falling back to the defaults.
TestTimeLimits limits_from_environment(bool ensure_time);

/// The thresholds in the variable "WARN_MS,CRITICAL_MS", or nothing when it is absent
/// or not valid Unicode. Raises a failure when the value is malformed.
std::optional<DurationThresholds> thresholds_from_variable(const char* name);

Duration warn_time(const TestTimeLimits& limits, TestKind kind);
Duration critical_time(const TestTimeLimits& limits, TestKind kind);
bool is_warn(const TestTimeLimits& limits, TestKind kind, Duration time);
bool is_critical(const TestTimeLimits& limits, TestKind kind, Duration time);

} // namespace test
