#pragma once
/// What a test body and a test program can ask of the running harness: turning a
/// status into a result, checks at the end of the test's thread, and the period of
/// the long-running notice.

#include <chrono>
#include <functional>
#include <type_traits>

#include "zelk/types.hpp"

namespace zelk {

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
/// been sent, for checks of a test's lingering work. A panic in it is a late
/// failure: a test that had passed is then reported as "panicked after reporting success".
void at_test_thread_exit(std::function<void()> callback);

/// Chooses the test program's thread mode when ZELK_TEST_REUSE_THREADS is not set:
/// false runs each test on a thread of its own, true runs the tests one after another
/// on as many reused worker threads as tests may run at once. Called before main()
/// starts by every executable of `zelk_add_test_executable` (false under its
/// FRESH_THREADS, true otherwise); zelk::main's main() chooses true for a program that
/// has not chosen. A program calling `run_main` from a main() of its own without
/// choosing (the application's executable) gets a thread per test.
void set_test_thread_reuse_default(bool reuse);

/// Chooses the test program's isolation when ZELK_TEST_ISOLATION is not set: false (the
/// default) runs the tests on threads of this process, true runs each test in a child
/// process of its own. Called by the registry of an executable declared with
/// `zelk_add_test_executable(... ISOLATION process)` before main() starts.
void set_test_process_isolation_default(bool isolate);

/// Chooses the surface a program shows its users: true for every test program built on
/// the harness (its own help screen, every format and option without a gate, `error:`
/// lines for rejected variables, the fuller JUnit document and failure texts), false
/// (the default of `run_main`) for the application's executable, which keeps the
/// surface its expected outputs fix. Called before main() starts, or by a main() before
/// it runs the tests.
///
/// Who chooses: an executable of `zelk_add_test_executable` calls it with true from a
/// static initialiser (with false under `APPLICATION_SURFACE`, which the harness's own
/// fixtures whose expected outputs are the application's use); zelk::main's main()
/// chooses true for a program that has not chosen; the GoogleTest front end chooses
/// true. The application's executable calls `run_main` from a main() of its own and
/// keeps false.
void set_user_program_surface(bool user);

/// Changes the period after which a running test is reported as long-running
/// (60 seconds by default). Meant for test programs of the harness itself.
void set_long_running_watch_period(std::chrono::milliseconds period);

} // namespace zelk
