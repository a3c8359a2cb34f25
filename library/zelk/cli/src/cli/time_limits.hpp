#pragma once
/// Test time limits: the thresholds from the environment (the checks against them
/// are with the records, in base/records.hpp).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/records.hpp"

namespace zelk::detail {

/// Looks up an environment variable: its value as UTF-8, or nothing when it is absent
/// or not valid Unicode. platform::env_text is the process's own; tests pass a table.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;

/// Reads ZELK_TEST_TIME_UNIT, ZELK_TEST_TIME_INTEGRATION and ZELK_TEST_TIME_DOCTEST
/// (in this order), falling back to the defaults.
TestTimeLimits limits_from_environment(bool ensure_time);
TestTimeLimits limits_from_environment(bool ensure_time, const EnvLookup& env);

/// The thresholds in the variable "WARN_MS,CRITICAL_MS", or nothing when it is absent
/// or not valid Unicode. Panics when the value is malformed.
std::optional<DurationThresholds> thresholds_from_variable(const char* name);
std::optional<DurationThresholds> thresholds_from_variable(const char* name, const EnvLookup& env);

} // namespace zelk::detail
