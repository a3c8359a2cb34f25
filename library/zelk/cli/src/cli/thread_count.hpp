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

/// Whether tests run on reused worker threads: ZELK_TEST_REUSE_THREADS "1" yes, "0" no
/// (anything else is a raised failure); `fallback` when it is unset.
bool reuse_test_threads(bool fallback);

/// As reuse_test_threads, with the environment lookup given.
bool reuse_test_threads_with(const std::function<std::optional<std::string>(const char*)>& env,
                             bool fallback);

/// Whether each test runs in a child process: ZELK_TEST_ISOLATION "process" yes,
/// "thread" no (anything else is a raised failure); `fallback` when it is unset.
bool process_isolation(bool fallback);

/// As process_isolation, with the environment lookup given.
bool process_isolation_with(const std::function<std::optional<std::string>(const char*)>& env,
                            bool fallback);

/// How long a test may run before it is given up as hung: ZELK_TEST_TIMEOUT in whole
/// seconds (a positive decimal integer, or a raised failure); nothing when unset.
std::optional<std::uint64_t> test_timeout_seconds();

/// As test_timeout_seconds, with the environment lookup given.
std::optional<std::uint64_t>
test_timeout_seconds_with(const std::function<std::optional<std::string>(const char*)>& env);

} // namespace zelk::detail
