#pragma once
/// The run routine: selection, scheduling and reporting of one run.

#include <chrono>
#include <cstddef>
#include <vector>

#include "events.hpp"
#include "test/io.hpp"
#include "test/types.hpp"

namespace test {

/// Runs the entries and reports them; true when no test failed, or an I/O error.
IoResult<bool> run_suite(const RunSettings& settings, std::vector<TestEntry> entries);

/// The width for right-padded names: the byte length of the name of the entry with the
/// greatest key (name length for benchmark bodies, 0 otherwise; the last one wins ties).
std::size_t compute_name_width(const std::vector<TestEntry>& entries);

/// Selects, orders, starts and collects the tests and benchmarks, delivering every run
/// event to the handler. Returns whether fail-fast stopped the run, or the handler's
/// first I/O error. `watch_period` is how long a test runs before its Timeout event.
IoResult<bool> schedule_tests(const RunSettings& settings, std::vector<TestEntry> entries,
                              RunEventHandler& handler, std::chrono::nanoseconds watch_period);

/// The period after which a running test is reported as long-running (60 s unless a
/// test program of the harness itself changed it).
std::chrono::nanoseconds long_running_watch_period();

} // namespace test
