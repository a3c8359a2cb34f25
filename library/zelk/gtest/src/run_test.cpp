// Running one test under the harness: its suite's lock, the suite's and the fixture's
// set-up and tear-down, the listeners around it, and the record of how it went, kept
// for the test on each thread.

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "front_end.hpp"
#include "zelk/registry.hpp"
#include "gtest/gtest.h"

namespace testing::internal {

constinit thread_local TestState* current_test = nullptr;

namespace {

/// Runs `step` and turns what escapes it into the test's record: a C++ exception is
/// a failure (the steps after it still run where GoogleTest runs them), the harness's
/// own signals are kept to be raised again once the fixture is cleaned up.
template <class F>
void guarded(TestState& state, std::exception_ptr& signal, const char* where, F&& step) {
    try {
        step();
    } catch (const ::zelk::detail::SkipRequest& skip) {
        if (!state.skipped) {
            state.skipped = true;
            state.skip_reason = skip.reason();
        }
    } catch (...) {
        if (::zelk::detail::current_exception_is_harness_signal()) {
            state.failed = true;
            state.fatal = true;
            if (!signal) {
                signal = std::current_exception();
            }
            return;
        }
        internal::AssertHelper(
            internal::AssertHelper::Kind::Fatal,
            std::string("unexpected exception thrown in ") + where +
                "\n threw: " + ::zelk::detail::describe_current_exception(),
            ::zelk::SourceLocation::at(state.info->file(),
                                       static_cast<std::uint_least32_t>(state.info->line()), 1)) =
            Message();
    }
}

void run_suite_hook(void (*hook)(), TestState& state, std::exception_ptr& signal,
                    const char* where) {
    if (hook != nullptr) {
        state.in_suite_hook = true;
        guarded(state, signal, where, hook);
        state.in_suite_hook = false;
    }
}

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Waits for the suite's turn and takes it; a wait is timed on the test's turn clock,
/// so that the harness's time limit does not count it. True when the suite is yet to be
/// set up, which this test then does. The suite's state is read and written under its
/// lock: a test given up as hung may still run when the next one takes the turn.
bool take_turn(SuiteState& suite, const TestInfo& info) {
    std::unique_lock<std::mutex> lock(suite.mutex);
    if (suite.holder != nullptr) {
        TurnClock& clock = *front_end().turn_clocks.at(&info);
        {
            const std::lock_guard<std::mutex> timing(clock.mutex);
            clock.waiting_since = steady_ns();
        }
        suite.turn_free.wait(lock, [&] { return suite.holder == nullptr; });
        const std::lock_guard<std::mutex> timing(clock.mutex);
        clock.waited += steady_ns() - clock.waiting_since;
        clock.waiting_since = 0;
    }
    suite.holder = &info;
    return !std::exchange(suite.set_up, true);
}

/// Counts the test finished when it still holds the suite's turn (a test given up as
/// hung that woke up again no longer owns the suite's state); true when it is the
/// suite's last test, which then tears the suite down.
bool finishes_suite(SuiteState& suite, const TestInfo& info) {
    const std::lock_guard<std::mutex> lock(suite.mutex);
    if (suite.holder != &info) {
        return false;
    }
    ++suite.finished;
    if (suite.finished != suite.expected || suite.torn_down) {
        return false;
    }
    suite.torn_down = true;
    return true;
}

void give_turn_back(SuiteState& suite, const TestInfo& info) {
    {
        const std::lock_guard<std::mutex> lock(suite.mutex);
        if (suite.holder != &info) {
            return;
        }
        suite.holder = nullptr;
    }
    suite.turn_free.notify_one();
}

} // namespace

void release_given_up(std::string_view name) {
    FrontEnd& all = front_end();
    const auto found = all.tests_by_name.find(std::string(name));
    if (found == all.tests_by_name.end()) {
        return;
    }
    give_turn_back(*static_cast<SuiteState*>(internal_access::suite_state(*found->second)),
                   *found->second);
}

std::chrono::nanoseconds turn_waited(std::string_view name) {
    FrontEnd& all = front_end();
    const auto test = all.tests_by_name.find(std::string(name));
    if (test == all.tests_by_name.end()) {
        return std::chrono::nanoseconds(0);
    }
    TurnClock& clock = *all.turn_clocks.at(test->second);
    const std::lock_guard<std::mutex> timing(clock.mutex);
    std::int64_t waited = std::exchange(clock.waited, 0);
    // A wait still going on counts up to now, and from now on the next time.
    if (clock.waiting_since != 0) {
        const std::int64_t now = steady_ns();
        waited += now - clock.waiting_since;
        clock.waiting_since = now;
    }
    return std::chrono::nanoseconds(waited);
}

::zelk::TestResult run_test(TestInfo& info) {
    SuiteState& suite = *static_cast<SuiteState*>(internal_access::suite_state(info));
    // The turn, not a lock held across the test: a hung test given up loses it.
    const bool sets_up = take_turn(suite, info);
    TestState state;
    state.info = &info;
    clear_properties(front_end(), info);
    current_test = &state;
    std::exception_ptr signal;

    if (sets_up) {
        for_each_listener([&](TestEventListener& l) {
            l.OnTestSuiteStart(suite.reflection);
            l.OnTestCaseStart(suite.reflection);
        });
        run_suite_hook(suite.hooks.set_up, state, signal, "SetUpTestSuite()");
    }
    for_each_listener([&](TestEventListener& l) { l.OnTestStart(info); });
    if (!signal) {
        std::unique_ptr<Test> test;
        guarded(state, signal, "the test fixture's constructor",
                [&] { test.reset(internal_access::factory(info)()); });
        if (test) {
            guarded(state, signal, "SetUp()", [&] { internal_access::set_up(*test); });
            if (!state.fatal && !state.skipped) {
                guarded(state, signal, "the test body", [&] { internal_access::body(*test); });
            }
            guarded(state, signal, "TearDown()", [&] { internal_access::tear_down(*test); });
            guarded(state, signal, "the test fixture's destructor", [&] { test.reset(); });
        }
    }
    internal_access::record(internal_access::result(info), state);
    for_each_listener([&](TestEventListener& l) { l.OnTestEnd(info); });
    internal_access::record(internal_access::result(info), state);

    if (finishes_suite(suite, info)) {
        run_suite_hook(suite.hooks.tear_down, state, signal, "TearDownTestSuite()");
        for_each_listener([&](TestEventListener& l) {
            l.OnTestSuiteEnd(suite.reflection);
            l.OnTestCaseEnd(suite.reflection);
        });
    }
    current_test = nullptr;
    give_turn_back(suite, info);

    if (signal) {
        std::rethrow_exception(signal);
    }
    if (state.skipped && !state.failed) {
        ::zelk::skip(state.skip_reason);
    }
    return ::zelk::TestResult::success();
}

bool tear_down_leftover_suites(FrontEnd& all) {
    bool passed = true;
    for (const std::unique_ptr<SuiteState>& suite : all.suites) {
        bool leftover = false;
        {
            const std::lock_guard<std::mutex> lock(suite->mutex);
            leftover = suite->set_up && !std::exchange(suite->torn_down, true);
        }
        if (leftover) {
            try {
                if (suite->hooks.tear_down != nullptr) {
                    suite->hooks.tear_down();
                }
            } catch (...) {
                // A failure outside a test raises; its report is already written.
                passed = false;
            }
        }
    }
    return passed;
}

TestState* current_state() {
    return current_test;
}

const void* current_param() {
    return current_test == nullptr ? nullptr : internal_access::param(*current_test->info);
}

} // namespace testing::internal
