#pragma once
/// The harness's entry points: what a test executable's main() calls.

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "test/types.hpp"

namespace test {

/// Turns a test function's termination status into a test result: 0 is success,
/// anything else the error text "the test returned a termination value with a
/// non-zero status code ({status}) which indicates a failure".
TestResult check_test_status(int status);

/// Runs a test function that returns nothing (status 0) or an integer status.
template <class F>
TestResult run_test_function(F&& function) {
    if constexpr (std::is_void_v<decltype(function())>) {
        function();
        return check_test_status(0);
    } else {
        return check_test_status(static_cast<int>(function()));
    }
}

/// Registers a callback that runs on the current test's thread after its result has
/// been sent, for checks of a test's lingering work. A failure raised in it is a late
/// failure: a test that had passed is then reported as "panicked after reporting success".
void at_test_thread_exit(std::function<void()> callback);

/// Changes the period after which a running test is reported as long-running
/// (60 seconds by default). Meant for test programs of the harness itself.
void set_long_running_watch_period(std::chrono::milliseconds period);

/// Collects the process arguments as UTF-8, copies the static registry into owned
/// entries and calls harness_main. An argument that is not valid Unicode raises a
/// failure; only static test and benchmark bodies may appear in the registry.
void test_main_static(std::span<const TestEntry* const> registry);

/// Parses the command line, then lists or runs the entries. Returns on success (exit
/// status 0); ends the process with status 101 itself on every failure path.
void harness_main(std::vector<std::string> arguments, std::vector<TestEntry> entries);

/// The process entry point's wrapper: runs test_main_static and turns a raised
/// failure that escapes it into exit status 101 (the report is already written).
int run_main(std::span<const TestEntry* const> registry);

} // namespace test
