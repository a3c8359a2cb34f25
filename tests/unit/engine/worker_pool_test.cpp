// Reused test threads: the hand-off runs and reports every test exactly once (under
// fail-fast at most once, stopping at the failure), and a test on a reused thread sees
// what it would see on a thread of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/scheduler.hpp"
#include "output/capture.hpp"
#include "output/thread_name.hpp"
#include "support/run_plan.hpp"
#include "support/test_entry.hpp"
#include "zelk/panic.hpp"
#include "zelk/print.hpp"
#include "zelk/runtime.hpp"
#include "zelk/thread.hpp"

namespace {

using test_support::make_entry;
using zelk::TestEntry;
using zelk::detail::RunEvent;
using zelk::detail::RunSettings;
using zelk::detail::TestOutcome;

/// Every event in order, with each result's outcome and output.
class Collector final : public zelk::detail::RunEventHandler {
public:
    struct Result {
        std::string name;
        TestOutcome::Kind kind;
        std::string message;
        std::string output;
    };
    zelk::detail::IoStatus on_event(RunEvent&& event) override {
        if (auto* wait = std::get_if<zelk::detail::WaitEvent>(&event)) {
            order.push_back("W:" + std::string(wait->descriptor.name.text()));
        } else if (auto* result = std::get_if<zelk::detail::ResultEvent>(&event)) {
            const zelk::detail::FinishedTest& f = result->finished;
            order.push_back("R:" + std::string(f.descriptor.name.text()));
            results.push_back(Result{std::string(f.descriptor.name.text()), f.outcome.kind,
                                     f.outcome.message, f.output});
            if (on_result) {
                on_result(results.back());
            }
        }
        return {};
    }
    std::vector<std::string> order;
    std::vector<Result> results;
    std::function<void(const Result&)> on_result;
};

/// How often each test's body ran, by the name its thread had meanwhile. Never
/// destroyed: a worker that fail-fast left in a test may still count it while the
/// program ends.
std::mutex& runs_mutex = *new std::mutex;
std::map<std::string, int>& runs = *new std::map<std::string, int>;

void count_run() {
    std::lock_guard lock(runs_mutex);
    ++runs[std::string(zelk::detail::current_thread_name())];
}

zelk::TestResult counted() {
    count_run();
    return {};
}

zelk::TestResult counted_failing() {
    count_run();
    return zelk::TestResult::failure("this one fails");
}

/// Names that live as long as the registry entries that view them. A run other than
/// round 0 names its tests "r<round>.t<i>", so that a test a worker that fail-fast left
/// behind finishes late is never counted as a later run's test of the same place.
const std::string& name_of(std::size_t i, unsigned round = 0) {
    static auto* names = new std::map<std::pair<unsigned, std::size_t>, std::string>();
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto [it, added] = names->try_emplace({round, i});
    if (added) {
        it->second =
            (round == 0 ? "" : "r" + std::to_string(round) + ".") + "t" + std::to_string(i);
    }
    return it->second; // map nodes stay put
}

std::vector<TestEntry> counted_list(std::size_t count, std::optional<std::size_t> failing,
                                    unsigned round = 0) {
    std::vector<TestEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back(
            make_entry(name_of(i, round), i == failing ? &counted_failing : &counted));
    }
    return entries;
}

zelk::detail::IoResult<zelk::detail::RunEnd>
run(const RunSettings& settings, std::vector<TestEntry> entries, Collector& collector, bool reuse) {
    {
        std::lock_guard lock(runs_mutex);
        runs.clear();
    }
    return zelk::detail::schedule_tests(test_support::plan_for(settings, reuse), std::move(entries),
                                        collector);
}

TEST(ReusedThreads, EveryTestRunsAndIsReportedExactlyOnceWaitBeforeResult) {
    for (std::uint64_t threads : {1u, 2u, 3u, 8u}) {
        RunSettings s;
        s.thread_count = threads;
        Collector c;
        auto stopped = run(s, counted_list(600, std::nullopt), c, true);
        ASSERT_TRUE(stopped.has_value());
        EXPECT_EQ(stopped.value(), zelk::detail::RunEnd::Completed);
        std::map<std::string, std::size_t> wait_at;
        std::map<std::string, int> reported;
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            const std::string name = c.order[i].substr(2);
            if (c.order[i][0] == 'W') {
                EXPECT_EQ(wait_at.count(name), 0u) << name << " announced twice";
                wait_at[name] = i;
            } else {
                ASSERT_EQ(wait_at.count(name), 1u) << name << " reported before announced";
                ++reported[name];
            }
        }
        std::lock_guard lock(runs_mutex);
        for (std::size_t i = 0; i < 600; ++i) {
            EXPECT_EQ(runs[name_of(i)], 1) << name_of(i) << " threads " << threads;
            EXPECT_EQ(reported[name_of(i)], 1) << name_of(i) << " threads " << threads;
        }
        EXPECT_EQ(runs.size(), 600u) << "a body ran under a name that is not its test's";
    }
}

TEST(ReusedThreads, FailFastReportsEachTestAtMostOnceAndEndsAtTheFailure) {
    unsigned round = 0;
    for (std::uint64_t threads : {1u, 2u, 4u}) {
        RunSettings s;
        s.thread_count = threads;
        s.fail_fast = true;
        Collector c;
        // Each round its own names: a worker the last round left in a test may still
        // count it.
        ++round;
        auto stopped = run(s, counted_list(400, 57, round), c, true);
        ASSERT_TRUE(stopped.has_value());
        EXPECT_EQ(stopped.value(), zelk::detail::RunEnd::StoppedEarly);
        ASSERT_FALSE(c.results.empty());
        EXPECT_EQ(c.results.back().name, name_of(57, round)) << "threads " << threads;
        std::map<std::string, int> reported;
        for (const auto& r : c.results) {
            EXPECT_EQ(++reported[r.name], 1) << r.name;
        }
        // Workers still busy may finish the tests they had taken, but nothing runs twice,
        // and nothing starts once the failure was seen: at most one test per other worker
        // follows the ones before the failure that were taken ahead.
        std::lock_guard lock(runs_mutex);
        for (const auto& [name, count] : runs) {
            EXPECT_EQ(count, 1) << name;
        }
        for (const auto& r : c.results) {
            EXPECT_EQ(runs[r.name], 1) << r.name << " reported without running";
        }
        EXPECT_LT(runs.size(), 400u) << "fail-fast did not stop the workers";
    }
}

// ---- what a test sees, in both modes ------------------------------------------------

class ThreadModes : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Modes, ThreadModes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ReusedThreads" : "FreshThreads";
                         });

zelk::TestResult prints_its_name() {
    const std::string name(zelk::detail::current_thread_name());
    zelk::println("name " + name);
    zelk::thread child(
        [] { zelk::println("child of " + std::string(zelk::detail::current_thread_name())); });
    child.join();
#if defined(__linux__)
    std::thread standard([name] { zelk::println("std::thread of " + name); });
    standard.join();
#endif
    return {};
}

TEST_P(ThreadModes, EachTestHasItsOwnCaptureAndItsNameAndItsThreadsInheritIt) {
    // As a test program runs its tests: threads started by a test inherit its capture.
    const bool hooked = zelk::detail::thread_start_hook_enabled();
    zelk::detail::set_thread_start_hook(true);
    RunSettings s;
    s.thread_count = 2;
    std::vector<TestEntry> entries;
    for (std::size_t i = 0; i < 40; ++i) {
        entries.push_back(make_entry(name_of(i), &prints_its_name));
    }
    Collector c;
    auto stopped = run(s, std::move(entries), c, GetParam());
    zelk::detail::set_thread_start_hook(hooked);
    ASSERT_TRUE(stopped.has_value());
    ASSERT_EQ(c.results.size(), 40u);
    for (const auto& r : c.results) {
        std::string expected = "name " + r.name + "\nchild of <unnamed>\n";
#if defined(__linux__)
        expected += "std::thread of " + r.name + "\n";
#endif
        EXPECT_EQ(r.output, expected);
        EXPECT_EQ(r.kind, TestOutcome::Kind::Ok);
    }
}

// A test whose thread outlives it still holds its capture: what that thread prints
// later must not land in the output of the next test on the same worker.
std::optional<zelk::thread> lingering;
std::atomic<bool> lingering_may_print{false};
std::atomic<bool> lingering_printed{false};

zelk::TestResult leaves_a_printing_thread() {
    zelk::println("first");
    lingering.emplace([] {
        while (!lingering_may_print.load()) {
            std::this_thread::yield();
        }
        zelk::println("late, from the first test's thread");
        lingering_printed.store(true);
    });
    return {};
}

zelk::TestResult runs_while_the_lingering_thread_prints() {
    lingering_may_print.store(true);
    while (!lingering_printed.load()) {
        std::this_thread::yield();
    }
    zelk::println("second");
    return {};
}

zelk::TestResult prints_third() {
    zelk::println("third");
    return {};
}

TEST_P(ThreadModes, ALingeringThreadOfAnEndedTestPrintsIntoThatTestsCaptureOnly) {
    const bool hooked = zelk::detail::thread_start_hook_enabled();
    zelk::detail::set_thread_start_hook(true);
    lingering_may_print.store(false);
    lingering_printed.store(false);
    RunSettings s;
    s.thread_count = 1; // one worker: the three tests run on it one after another
    Collector c;
    auto stopped = run(s,
                       {make_entry("first", &leaves_a_printing_thread),
                        make_entry("second", &runs_while_the_lingering_thread_prints),
                        make_entry("third", &prints_third)},
                       c, GetParam());
    lingering->join();
    lingering.reset();
    zelk::detail::set_thread_start_hook(hooked);
    ASSERT_TRUE(stopped.has_value());
    ASSERT_EQ(c.results.size(), 3u);
    EXPECT_EQ(c.results[0].output, "first\n");
    EXPECT_EQ(c.results[1].output, "second\n");
    EXPECT_EQ(c.results[2].output, "third\n");
}

std::mutex exit_mutex;
std::vector<std::string> exit_check_names;

zelk::TestResult checks_at_exit_and_passes() {
    zelk::at_test_thread_exit([] {
        std::lock_guard lock(exit_mutex);
        exit_check_names.emplace_back(zelk::detail::current_thread_name());
    });
    return {};
}

zelk::TestResult fails_at_exit() {
    zelk::at_test_thread_exit([] { zelk::panic_static("lingering work went wrong"); });
    return {};
}

TEST_P(ThreadModes, ExitChecksRunAtTheTestsEndBeforeItsResultAndFailLate) {
    {
        std::lock_guard lock(exit_mutex);
        exit_check_names.clear();
    }
    for (std::uint64_t threads : {1u, 2u}) {
        RunSettings s;
        s.thread_count = threads;
        Collector c;
        c.on_result = [&](const Collector::Result& r) {
            std::lock_guard lock(exit_mutex);
            if (r.name == "checks_a" || r.name == "checks_b") {
                // The check of this test has run by the time its result arrives.
                const bool seen = std::find(exit_check_names.begin(), exit_check_names.end(),
                                            r.name) != exit_check_names.end();
                EXPECT_TRUE(seen) << r.name;
            }
        };
        auto stopped = run(
            s,
            {make_entry("checks_a", &checks_at_exit_and_passes), make_entry("late", &fails_at_exit),
             make_entry("checks_b", &checks_at_exit_and_passes), make_entry("after", &counted)},
            c, GetParam());
        ASSERT_TRUE(stopped.has_value());
        std::map<std::string, Collector::Result> by_name;
        for (const auto& r : c.results) {
            by_name.emplace(r.name, r);
        }
        ASSERT_EQ(by_name.size(), 4u);
        EXPECT_EQ(by_name.at("late").kind, TestOutcome::Kind::FailedWithMessage);
        EXPECT_EQ(by_name.at("late").message, "panicked after reporting success");
        EXPECT_EQ(by_name.at("checks_a").kind, TestOutcome::Kind::Ok);
        EXPECT_EQ(by_name.at("after").kind, TestOutcome::Kind::Ok);
        std::lock_guard lock(exit_mutex);
        std::vector<std::string> names = exit_check_names;
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"checks_a", "checks_b"})) << threads;
        exit_check_names.clear();
    }
}

} // namespace
