/*
 * Runs schedule_tests on small lists and checks which events reach the handler and in what order,
 * with each test repeated for both thread modes. The fixture copies its parameter into a global
 * flag, which goes into the plan on every scheduling call. Recorder turns events into short texts
 * under a lock, and the tests compare those texts once scheduling has returned. Bodies that must
 * block wait on global flags, each with its own mutex and condition variable; a flag stays set
 * after use, so a test has to clear it before it schedules anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/scheduler.hpp"
#include "support/run_plan.hpp"
#include "support/test_entry.hpp"
#include "zelk/panic.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::make_entry;
using zelk::TestEntry;
using zelk::detail::RunSettings;

/// The thread mode of the scheduler tests: every Scheduler test runs in both.
bool reuse_mode = false;

class Scheduler : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { reuse_mode = GetParam(); }
    void TearDown() override { reuse_mode = false; }
};

INSTANTIATE_TEST_SUITE_P(Modes, Scheduler, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ReusedThreads" : "FreshThreads";
                         });

/// Records every event as a short text such as "W:a" or "R:a:ok".
class Recorder final : public zelk::detail::RunEventHandler {
public:
    zelk::detail::IoStatus on_event(zelk::detail::RunEvent&& event) override {
        std::string text = std::visit(
            [](auto& e) -> std::string {
                using E = std::decay_t<decltype(e)>;
                // The branches are picked at compile time by event type. The last one takes
                // whatever is left and reads e.finished, so a new event type without that member
                // stops the build here instead of being recorded wrongly.
                if constexpr (std::is_same_v<E, zelk::detail::FilteredOutEvent>) {
                    return "FO:" + std::to_string(e.count);
                } else if constexpr (std::is_same_v<E, zelk::detail::FilteredEvent>) {
                    return "F:" + std::to_string(e.count);
                } else if constexpr (std::is_same_v<E, zelk::detail::WaitEvent>) {
                    return "W:" + std::string(e.descriptor.name.text());
                } else if constexpr (std::is_same_v<E, zelk::detail::TimeoutEvent>) {
                    return "T:" + std::string(e.descriptor.name.text());
                } else {
                    // Every kind other than Ok and Ignored becomes "failed", so a test given up
                    // after its time limit reads the same as one that returned a failure.
                    const char* word =
                        e.finished.outcome.kind == zelk::detail::TestOutcome::Kind::Ok ? "ok"
                        : e.finished.outcome.kind == zelk::detail::TestOutcome::Kind::Ignored
                            ? "ignored"
                            : "failed";
                    return "R:" + std::string(e.finished.descriptor.name.text()) + ":" + word;
                }
            },
            event);
        // The lock covers both the push and the hook. Calls to on_record therefore never overlap
        // and need no lock for their own counters, but a hook that locked this mutex again would
        // deadlock.
        std::lock_guard lock(mutex);
        events.push_back(text);
        if (on_record) {
            on_record(text);
        }
        return {};
    }
    std::mutex mutex;
    std::vector<std::string> events;
    std::function<void(const std::string&)> on_record;
};

zelk::TestResult quick() {
    return {};
}
zelk::TestResult failing() {
    return zelk::TestResult::failure("no");
}
// Sleeps for 400 ms, well beyond the 50 ms and 100 ms watch times used below, so the watch time
// runs out while the body is still busy.
zelk::TestResult slow() {
    std::this_thread::sleep_for(400ms);
    return {};
}

// A gate that holds tests until the scheduler has started a given number of them.
std::mutex gate_mutex;
std::condition_variable gate_cv;
bool gate_open = false;
// Waiting on the flag and not on the bare notification means that a test started after the gate
// has opened returns at once, and a notification sent before the wait began does no harm.
zelk::TestResult gated() {
    std::unique_lock lock(gate_mutex);
    gate_cv.wait(lock, [] { return gate_open; });
    return {};
}

// The caller owns the recorder, so it can set on_record before the run starts. The default watch
// of 60s is far longer than any body used with it, which keeps "T:" events out unless a test
// passes a shorter time. The RunEnd value is not handed back; tests that check it call
// schedule_tests themselves.
std::vector<std::string> run(RunSettings settings, std::vector<TestEntry> entries,
                             Recorder& recorder, std::chrono::nanoseconds watch = 60s) {
    auto result = zelk::detail::schedule_tests(test_support::plan_for(settings, reuse_mode, watch),
                                               std::move(entries), recorder);
    EXPECT_TRUE(result.has_value());
    return recorder.events;
}

TEST_P(Scheduler, SerialRunAlternatesWaitAndResultInListOrder) {
    RunSettings s;
    s.thread_count = 1;
    // "c" matches neither filter, which gives one filtered out ("FO:1") and two kept ("F:2").
    s.filters = {"a", "b"};
    Recorder r;
    auto events =
        run(s, {make_entry("a", &quick), make_entry("b", &failing), make_entry("c", &quick)}, r);
    std::vector<std::string> expected = {"FO:1", "F:2", "W:a", "R:a:ok", "W:b", "R:b:failed"};
    EXPECT_EQ(events, expected);
}

TEST_P(Scheduler, ConcurrentRunStartsUpToTheThreadCountBeforeAnyResult) {
    {
        std::lock_guard lock(gate_mutex);
        // The test runs once for each thread mode, and the first run leaves the gate open. Without
        // this reset the second run would not hold its tests back.
        gate_open = false;
    }
    RunSettings s;
    s.thread_count = 4;
    std::vector<TestEntry> entries;
    static const char* const names[] = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"};
    for (const char* n : names) {
        entries.push_back(make_entry(n, &gated));
    }
    Recorder r;
    int waits = 0;
    // No gated test can finish until the fourth "W:" opens the gate, so four waits must come
    // before any result. If fewer than four tests were started at once, the run would block here.
    // The hook takes gate_mutex while the recorder's mutex is held; gated() never takes the two in
    // the opposite order.
    r.on_record = [&](const std::string& e) {
        if (e.rfind("W:", 0) == 0 && ++waits == 4) {
            std::lock_guard lock(gate_mutex);
            gate_open = true;
            gate_cv.notify_all();
        }
    };
    auto events = run(s, std::move(entries), r);
    // Two counts, ten waits and ten results make 22. Indexes 0 and 1 are the counts, 2 to 5 the
    // first four waits, 6 the first result, and 7 the test started in the slot it freed.
    ASSERT_EQ(events.size(), 22u);
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(events[i].rfind("W:", 0), 0u) << events[i];
    }
    EXPECT_EQ(events[6].rfind("R:", 0), 0u);
    EXPECT_EQ(events[7], "W:t4");
    // Wait events follow list order.
    std::vector<std::string> waits_seen;
    for (const auto& e : events) {
        if (e.rfind("W:", 0) == 0) {
            waits_seen.push_back(e.substr(2));
        }
    }
    EXPECT_EQ(waits_seen, std::vector<std::string>(std::begin(names), std::end(names)));
}

TEST_P(Scheduler, LongRunningTestGetsExactlyOneTimeoutBeforeItsResult) {
    RunSettings s;
    s.thread_count = 2;
    Recorder r;
    auto events = run(s, {make_entry("fast", &quick), make_entry("slow", &slow)}, r, 100ms);
    auto find = [&](const std::string& e) {
        // Gives the position of the first match, or events.size() when the text is absent.
        return std::find(events.begin(), events.end(), e) - events.begin();
    };
    EXPECT_EQ(std::count(events.begin(), events.end(), "T:slow"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "T:fast"), 0);
    EXPECT_LT(find("W:slow"), find("T:slow"));
    EXPECT_LT(find("T:slow"), find("R:slow:ok"));
}

TEST_P(Scheduler, SerialLoopNeverReportsTimeouts) {
    RunSettings s;
    s.thread_count = 1;
    Recorder r;
    // The body runs eight times as long as the 50ms watch, so a timeout would be due if the serial
    // loop kept watch. Comparing the whole list shows that no "T:" event slipped in.
    auto events = run(s, {make_entry("slow", &slow)}, r, 50ms);
    EXPECT_EQ(events, (std::vector<std::string>{"FO:0", "F:1", "W:slow", "R:slow:ok"}));
}

TEST_P(Scheduler, FailFastStopsStartingTests) {
    for (std::uint64_t threads : {1u, 4u}) {
        RunSettings s;
        s.thread_count = threads;
        s.fail_fast = true;
        Recorder r;
        std::vector<TestEntry> entries = {make_entry("a", &failing)};
        for (int i = 0; i < 6; ++i) {
            entries.push_back(make_entry("z", &slow));
        }
        zelk::detail::IoResult<zelk::detail::RunEnd> stopped = zelk::detail::schedule_tests(
            test_support::plan_for(s, reuse_mode), std::move(entries), r);
        ASSERT_TRUE(stopped.has_value());
        EXPECT_EQ(stopped.value(), zelk::detail::RunEnd::StoppedEarly);
        auto& events = r.events;
        auto fail = std::find(events.begin(), events.end(), "R:a:failed");
        ASSERT_NE(fail, events.end());
        // The failure has to be the very last event: slow tests already running get no result
        // recorded after it, and no further test is announced.
        EXPECT_EQ(fail + 1, events.end()) << "threads " << threads;
        // "a" takes one slot, so at most threads - 1 of the six "z" tests can have started: none
        // with one thread, three with four. Their 400 ms bodies keep those slots busy while "a"
        // fails.
        EXPECT_LE(std::count_if(events.begin(), events.end(),
                                [](const std::string& e) { return e == "W:z"; }),
                  static_cast<long>(threads) - 1);
    }
}

TEST_P(Scheduler, NothingSelectedGivesOnlyTheCounts) {
    RunSettings s;
    s.filters = {"nothing matches this"};
    Recorder r;
    auto events = run(s, {make_entry("a", &quick), make_entry("b", &quick)}, r);
    EXPECT_EQ(events, (std::vector<std::string>{"FO:2", "F:0"}));
}

TEST_P(Scheduler, BenchFlagWithoutTestForceIgnoresPlainTests) {
    RunSettings s;
    s.thread_count = 1;
    s.run_tests = false;
    s.run_benchmarks = true;
    Recorder r;
    // The plain test stays selected ("F:1") and still gets its wait and result pair, but the
    // outcome is "ignored".
    auto events = run(s, {make_entry("a", &quick)}, r);
    EXPECT_EQ(events, (std::vector<std::string>{"FO:0", "F:1", "W:a", "R:a:ignored"}));
}

// A test that hangs until released, so that a unit test can give it up and then let
// its thread end (its late result must be dropped, not delivered).
std::mutex hang_mutex;
std::condition_variable hang_cv;
bool hang_released = false;
std::atomic<int> hung_finished{0};
zelk::TestResult hangs_until_released() {
    std::unique_lock lock(hang_mutex);
    hang_cv.wait(lock, [] { return hang_released; });
    // Counted only after the release, so a zero means that the body is still blocked. The counter
    // is atomic because the test reads it without hang_mutex.
    hung_finished.fetch_add(1);
    return {};
}

void release_hung_tests() {
    {
        // Setting the flag under the mutex keeps the change from falling between a waiter's check
        // of the flag and its going to sleep, where the notification would be lost.
        std::lock_guard lock(hang_mutex);
        hang_released = true;
    }
    hang_cv.notify_all();
}

TEST_P(Scheduler, HungTestIsGivenUpAfterTheTimeoutAndTheRunGoesOn) {
    for (std::uint64_t threads : {1u, 3u}) {
        {
            std::lock_guard lock(hang_mutex);
            // The previous round left the flag set. Without the reset the "hung" test would return
            // at once and be recorded as ok.
            hang_released = false;
        }
        hung_finished.store(0);
        RunSettings s;
        s.thread_count = threads;
        Recorder r;
        const auto started = std::chrono::steady_clock::now();
        // The final argument, 1, is the limit after which a test is given up, and the elapsed time
        // is checked against 1s below. The watch time stays at 60s, so it plays no part.
        auto result = zelk::detail::schedule_tests(test_support::plan_for(s, reuse_mode, 60s, 1),
                                                   {make_entry("a", &quick),
                                                    make_entry("hung", &hangs_until_released),
                                                    make_entry("z", &failing)},
                                                   r);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result.value(), zelk::detail::RunEnd::Completed);
        EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
        std::vector<std::string> results;
        for (const std::string& e : r.events) {
            if (e.rfind("R:", 0) == 0) {
                results.push_back(e);
            }
        }
        // With three threads "z" can finish before "hung" is given up, so the results are sorted
        // to compare alike for both thread counts.
        std::sort(results.begin(), results.end());
        EXPECT_EQ(results, (std::vector<std::string>{"R:a:ok", "R:hung:failed", "R:z:failed"}))
            << threads;
        // The hung test's thread was not waited for: it is still blocked.
        EXPECT_EQ(hung_finished.load(), 0);
        // The blocked thread must get past its wait before the next round clears hang_released and
        // the counter. Otherwise it could find the flag false again and stay blocked, or add its
        // count to the wrong round.
        release_hung_tests();
        while (hung_finished.load() == 0) {
            std::this_thread::sleep_for(1ms);
        }
    }
}

} // namespace
