// Running one test under the harness: its suite's lock, the suite's and the fixture's
// set-up and tear-down, the listeners around it, and the record of how it went, kept
// for the test on each thread.

#include <exception>
#include <memory>
#include <mutex>
#include <string>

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

} // namespace

::zelk::TestResult run_test(TestInfo& info) {
    SuiteState& suite = *static_cast<SuiteState*>(internal_access::suite_state(info));
    std::unique_lock<std::mutex> suite_lock(suite.mutex);
    TestState state;
    state.info = &info;
    clear_properties(front_end(), info);
    current_test = &state;
    std::exception_ptr signal;

    if (!suite.set_up) {
        suite.set_up = true;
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

    ++suite.finished;
    if (suite.finished == suite.expected && !suite.torn_down) {
        suite.torn_down = true;
        run_suite_hook(suite.hooks.tear_down, state, signal, "TearDownTestSuite()");
        for_each_listener([&](TestEventListener& l) {
            l.OnTestSuiteEnd(suite.reflection);
            l.OnTestCaseEnd(suite.reflection);
        });
    }
    current_test = nullptr;
    suite_lock.unlock();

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
        if (suite->set_up && !suite->torn_down) {
            suite->torn_down = true;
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
