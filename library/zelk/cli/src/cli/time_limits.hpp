#pragma once
/// Test time limits: the thresholds from the environment (the checks against them
/// are with the records, in base/records.hpp).

#include <optional>

#include "base/records.hpp"
#include "cli/environment.hpp"

namespace zelk::detail {

/// Reads ZELK_TEST_TIME_UNIT, ZELK_TEST_TIME_INTEGRATION and ZELK_TEST_TIME_DOCTEST
/// (in this order, so the first malformed one is the one rejected), falling back to
/// the defaults.
FromEnvironment<TestTimeLimits> limits_from_environment(bool ensure_time, const EnvLookup& env);

/// The thresholds in the variable "WARN_MS,CRITICAL_MS", or nothing when it is absent
/// or not valid Unicode; a rejection when the value is malformed.
FromEnvironment<std::optional<DurationThresholds>> thresholds_from_variable(const char* name,
                                                                            const EnvLookup& env);

} // namespace zelk::detail
