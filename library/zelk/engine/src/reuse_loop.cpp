// The scheduler's loop on reused worker threads: the pool runs the tests, the loop
// announces them where a thread of their own would have been started and delivers
// their results in batches.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/scheduler_loops.hpp"
#include "engine/worker_pool.hpp"

namespace zelk::detail {

/// The tests on `threads` reused worker threads; returns how the loop ended. The events
/// are those of the thread-per-test loops: a test is announced (its WaitEvent, its watch
/// and its time limit) when a thread of its own would have been started for it, that is
/// while fewer than `threads` announced tests have no result yet, and a serial run has no
/// long-running watch, as in serial_loop. With output captured the workers may take
/// tests before they are announced (up to kRunAhead beyond the delivered results), which
/// nothing they print can show; without capture they take only announced tests.
IoResult<RunEnd> Scheduler::reused_threads_loop(std::size_t threads) {
    constexpr std::size_t kRunAhead = 128;
    const WorkerPoolSettings pool_settings{!settings_.run_tests, settings_.no_capture,
                                           settings_.fail_fast, settings_.time_limits};
    // The pool takes over the list itself (no second list's worth of memory).
    std::vector<PreparedEntry> list = std::move(remaining_);
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(next_));
    remaining_ = {};
    next_ = 0;
    WorkerPool pool(std::move(list), channel_->sender(), pool_settings, threads);
    if (pool.worker_count() == 0 && !pool.tests().empty()) {
        // Not a single worker could be started: a thread per test, as far as that goes.
        remaining_ = pool.take_back_tests();
        return threads == 1 ? serial_loop() : concurrent_loop(threads);
    }
    const std::vector<PreparedEntry>& tests = pool.tests();
    const std::size_t total = tests.size();
    // A result's place in the list says which tests are announced before it.
    TestId highest = 0;
    for (const PreparedEntry& prepared : tests) {
        highest = std::max(highest, prepared.id);
    }
    std::vector<std::size_t> position_of(total == 0 ? 0 : highest + 1, 0);
    for (std::size_t i = 0; i < total; ++i) {
        position_of[tests[i].id] = i;
    }
    const bool watched = threads > 1;
    // Announced tests without a result yet, by their place in the list.
    std::vector<bool> active(total, false);
    // The long-running watch by place in the list (the descriptor is in the list).
    struct Watched {
        std::size_t position;
        SchedulerClock::time_point deadline;
    };
    Deadlines<Watched> deadlines(timeout_);
    std::size_t announced = 0;
    std::size_t delivered = 0;
    // The results received in one go: the channel's ring and this one change places,
    // so no result is moved on its way in.
    RingQueue<FinishedTest> batch;

    auto announce_up_to = [&](std::size_t end) -> IoStatus {
        end = std::min(end, total);
        if (announced >= end) {
            return {};
        }
        const auto now = SchedulerClock::now();
        while (announced < end) {
            const std::size_t position = announced++;
            const PreparedEntry& next = tests[position];
            const TestDescriptor& descriptor = next.entry.descriptor;
            ZELK_TRY(deliver(WaitEvent{descriptor, next.id}));
            if (settings_.run_tests && !descriptor.ignore) {
                if (deadlines.limited()) {
                    deadlines.limit(TimeLimitEntry{next.id, descriptor, now});
                }
                if (watched) {
                    deadlines.watch(Watched{position, now + watch_period_});
                }
            }
            active[position] = true;
        }
        return {};
    };

    while (delivered < total) {
        ZELK_TRY(announce_up_to(delivered + threads));
        pool.publish_limit(settings_.no_capture ? announced : delivered + threads + kRunAhead);
        channel_->try_recv_all(batch);
        if (batch.empty()) {
            const auto settled = [&](TestId id) { return !active[position_of[id]]; };
            deadlines.drop_settled(settled);
            if (std::optional<FinishedTest> received = recv_live(deadlines.next_wake())) {
                batch.push(std::move(*received));
            } else if (std::optional<TimeLimitEntry> expired = expired_limit(deadlines, settled)) {
                std::string output = pool.give_up(expired->id);
                batch.push(given_up_result(std::move(*expired), std::move(output)));
            }
        }
        ZELK_TRY(deadlines.report_overdue([&](const Watched& due) -> IoStatus {
            if (!active[due.position]) {
                return {};
            }
            return deliver(
                TimeoutEvent{tests[due.position].entry.descriptor, tests[due.position].id});
        }));
        // After a crash every result is announced before it is delivered, as below.
        auto announce_crashed = [&](const FinishedTest& crashed) -> IoStatus {
            return crashed.id < position_of.size() ? announce_up_to(position_of[crashed.id] + 1)
                                                   : IoStatus{};
        };
        const BeforeCrashResult before_crash_result{
            [](void* context, const FinishedTest& crashed) {
                return (*static_cast<decltype(announce_crashed)*>(context))(crashed);
            },
            &announce_crashed};
        for (; !batch.empty(); batch.drop_front()) {
            FinishedTest& finished = batch.front();
            // The late result of a test given up (the crash watch's wake-up is never
            // one, and has no place in the list).
            if (!abandoned_.empty() && abandoned_.count(finished.id) != 0 &&
                !active[position_of[finished.id]]) {
                continue;
            }
            IoResult<Next> after = finish_test(
                finished, &batch, true,
                [&](std::optional<TestThread>*&) -> IoStatus {
                    // No thread to join: the worker goes on to its next test.
                    const std::size_t position = position_of[finished.id];
                    ZELK_TRY(announce_up_to(position + 1));
                    active[position] = false;
                    return {};
                },
                before_crash_result);
            if (!after) {
                return unexpected(std::move(after).error());
            }
            if (after.value() == Next::Stop) {
                return RunEnd::StoppedEarly; // the workers end by themselves
            }
            ++delivered;
            ZELK_TRY(announce_up_to(delivered + threads));
        }
    }
    pool.finish();
    return RunEnd::Completed;
}

} // namespace zelk::detail
