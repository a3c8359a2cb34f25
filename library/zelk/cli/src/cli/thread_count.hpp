#pragma once
/// How many tests may run at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/records.hpp"

namespace zelk::detail {

/// The --test-threads value, else ZELK_TEST_THREADS (a positive decimal integer, or a
/// panic), else the number of logical processors (1 when none is reported).
std::size_t thread_count(const RunSettings& settings);

/// As thread_count, with the environment lookup and processor count given.
std::size_t thread_count_with(const RunSettings& settings,
                              const std::function<std::optional<std::string>(const char*)>& env,
                              std::size_t processors);

/// How long a test may run before it is given up as hung: ZELK_TEST_TIMEOUT in whole
/// seconds (a positive decimal integer, or a raised failure); nothing when unset.
std::optional<std::uint64_t> test_timeout_seconds();

/// As test_timeout_seconds, with the environment lookup given.
std::optional<std::uint64_t>
test_timeout_seconds_with(const std::function<std::optional<std::string>(const char*)>& env);

} // namespace zelk::detail
