#pragma once
/// The run routine: selection, scheduling and reporting of one run.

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

/// Selects, orders, starts and collects the tests and benchmarks of `plan.settings`,
/// delivering every run event to the handler, running at most `plan.threads` tests at
/// once. Returns how the run ended, or the handler's first I/O error. A
/// test runs `plan.watch_period` before its Timeout event. A test still running
/// `plan.timeout_seconds` after it started (when given) is reported as failed with the
/// output it printed so far, and its thread is left behind. With `plan.reuse_threads`
/// the tests run one after another on `plan.threads` worker threads (worker_pool.hpp)
/// instead of a thread each; the events are the same.
IoResult<RunEnd> schedule_tests(const RunPlan& plan, std::vector<TestEntry> entries,
                                RunEventHandler& handler);

} // namespace zelk::detail
