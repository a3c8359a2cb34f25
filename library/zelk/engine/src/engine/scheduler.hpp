#pragma once
/// The run routine: selection, scheduling and reporting of one run.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/events.hpp"
#include "base/io.hpp"
#include "base/records.hpp"

namespace zelk::detail {

/// How a run of the scheduler ended.
enum class RunEnd {
    /// Every selected test and benchmark was started and its result delivered.
    Completed,
    /// Fail-fast, a crash report or a test that ended the process stopped the run.
    StoppedEarly,
};

/// Selects, orders, starts and collects the tests and benchmarks, delivering every run
/// event to the handler, running at most `threads` tests at once. Returns how the run
/// ended, or the handler's first I/O error. `watch_period` is how long a test runs before its
/// Timeout event. A test still running `timeout_seconds` after it started (when given) is
/// reported as failed with the output it printed so far, and its thread is left behind.
/// With `reuse_threads` the tests run one after another on `threads` worker threads
/// (worker_pool.hpp) instead of a thread each; the events are the same.
IoResult<RunEnd> schedule_tests(const RunSettings& settings, std::size_t threads,
                                std::vector<TestEntry> entries, RunEventHandler& handler,
                                std::chrono::nanoseconds watch_period,
                                std::optional<std::uint64_t> timeout_seconds = std::nullopt,
                                bool reuse_threads = false);

/// The thread mode a test program chose for itself (set_test_thread_reuse_default).
bool test_thread_reuse_default();

/// The period after which a running test is reported as long-running (60 s unless a
/// test program of the harness itself changed it).
std::chrono::nanoseconds long_running_watch_period();

} // namespace zelk::detail
