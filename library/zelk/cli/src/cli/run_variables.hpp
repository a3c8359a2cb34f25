#pragma once
/// The variables only a run reads: how many tests run at once, the hard time limit,
/// reused threads and process isolation. A listing, the help screen and a child of the
/// process-per-test mode never look at them, so a malformed one shows only when a run
/// begins (cli/configuration.hpp keeps their rejection until then).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "base/records.hpp"
#include "cli/environment.hpp"

namespace zelk::detail {

/// What the four variables resolve to.
struct RunVariables {
    std::size_t threads = 1;
    std::optional<std::uint64_t> timeout_seconds{};
    bool reuse_threads = false;
    bool isolate_processes = false;
};

/// The --test-threads value `given`, else ZELK_TEST_THREADS (a positive decimal
/// integer), else `processors` (1 when none is reported).
FromEnvironment<std::size_t> thread_count_with(std::optional<std::uint64_t> given,
                                               const EnvLookup& env, std::size_t processors);

/// Whether tests run on reused worker threads: ZELK_TEST_REUSE_THREADS "1" yes, "0" no;
/// `fallback` when it is unset.
FromEnvironment<bool> reuse_test_threads_with(const EnvLookup& env, bool fallback);

/// Whether each test runs in a child process: ZELK_TEST_ISOLATION "process" yes,
/// "thread" no; `fallback` when it is unset.
FromEnvironment<bool> process_isolation_with(const EnvLookup& env, bool fallback);

/// How long a test may run before it is given up as hung: ZELK_TEST_TIMEOUT in whole
/// seconds (a positive decimal integer); nothing when unset.
FromEnvironment<std::optional<std::uint64_t>> test_timeout_seconds_with(const EnvLookup& env);

/// Checks ZELK_MIN_STACK as a user program does at start-up: unset, or a decimal byte
/// count without a sign that fits a size (the test threads read it themselves and leave
/// their default stack for anything else).
FromEnvironment<std::monostate> check_min_stack_variable(const EnvLookup& env);

/// The four, read in this order (threads, timeout, reuse, isolation), so that the first
/// malformed one is the one rejected; the program's defaults stand for unset variables.
FromEnvironment<RunVariables> run_variables_with(const RunSettings& settings, const EnvLookup& env,
                                                 std::size_t processors,
                                                 const ProgramDefaults& program);

} // namespace zelk::detail
