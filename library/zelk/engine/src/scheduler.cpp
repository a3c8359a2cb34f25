// The scheduler: starts the selected tests serially or concurrently, watches for
// long-running tests, stops early under fail-fast and reports every event in order.

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "base/check.hpp"
#include "engine/crash_watch.hpp"
#include "engine/run_test.hpp"
#include "engine/scheduler.hpp"
#include "engine/scheduler_loops.hpp"
#include "engine/selection.hpp"
#include "engine/worker_pool.hpp"
#include "zelk/panic.hpp"
#include "zelk/runtime.hpp"

namespace zelk::detail {

namespace {

using Clock = SchedulerClock;

/// Channels whose receiving end must outlive the run (fail-fast leaves tests running,
/// and their late sends must still succeed).
void keep_open_until_exit(std::shared_ptr<ResultChannel> channel) {
    static auto* kept = new std::vector<std::shared_ptr<ResultChannel>>();
    kept->push_back(std::move(channel));
}

} // namespace

Scheduler::Scheduler(const RunSettings& settings, std::size_t threads, RunEventHandler& handler,
                     std::chrono::nanoseconds watch_period,
                     std::optional<std::uint64_t> timeout_seconds, bool reuse_threads,
                     void (*test_given_up)(std::string_view name),
                     std::chrono::nanoseconds (*test_waited)(std::string_view name))
    : settings_(settings), threads_(threads), handler_(handler), watch_period_(watch_period),
      reuse_threads_(reuse_threads), test_given_up_(test_given_up), test_waited_(test_waited),
      channel_(std::make_shared<ResultChannel>()) {
    if (timeout_seconds) {
        timeout_ = std::chrono::seconds(static_cast<std::chrono::seconds::rep>(*timeout_seconds));
    }
}

Scheduler::~Scheduler() {
    if (keep_channel_) {
        keep_open_until_exit(channel_);
    } else {
        channel_->close();
    }
}

IoResult<RunEnd> Scheduler::run(std::vector<TestEntry> entries) {
    const std::uint64_t handed_in = entries.size();
    std::vector<TestEntry> selected = select_tests(settings_, std::move(entries));
    if (!settings_.run_benchmarks) {
        selected = convert_benchmarks(std::move(selected));
    }
    PreparedRun prepared = prepare_entries(std::move(selected), handed_in);

    ZELK_TRY(deliver(FilteredOutEvent{prepared.left_out}));
    std::optional<std::uint64_t> seed = shuffle_seed(settings_);
    const std::uint64_t count = prepared.tests.size() + prepared.benchmarks.size();
    ZELK_TRY(deliver(FilteredEvent{count, seed}));
    if (seed) {
        shuffle_entries(*seed, prepared.tests);
    }
    // The test list is consumed from the front in place: copying it into a queue
    // first would cost a second list's worth of memory for a large suite.
    remaining_ = std::move(prepared.tests);
    next_ = 0;

    CrashWatch crash_watch(channel_->sender());
    IoResult<RunEnd> ended = reuse_threads_  ? reused_threads_loop(threads_)
                             : threads_ == 1 ? serial_loop()
                                             : concurrent_loop(threads_);
    if (!abandoned_.empty()) {
        // A hung test may still finish and send its result: that send must succeed.
        keep_channel_ = true;
    }
    if (!ended) {
        return ended;
    }
    if (idle_error_) {
        return *std::exchange(idle_error_, std::nullopt);
    }
    if (ended.value() == RunEnd::StoppedEarly) {
        keep_channel_ = true;
        return ended;
    }
    if (settings_.run_benchmarks) {
        for (PreparedEntry& bench : prepared.benchmarks) {
            IoResult<RunEnd> crashed = run_benchmark_entry(std::move(bench));
            if (!crashed || crashed.value() == RunEnd::StoppedEarly) {
                keep_channel_ = true;
                return crashed;
            }
        }
    }
    if (idle_error_) {
        return *std::exchange(idle_error_, std::nullopt);
    }
    return RunEnd::Completed;
}

void Scheduler::before_wait() {
    if (idle_error_) {
        return;
    }
    if (IoStatus st = handler_.on_idle(); !st) {
        idle_error_ = std::move(st).error();
    }
}

/// One test at a time, with no long-running watch; its steps are those of
/// concurrent_loop, but a test's name leaves before the test starts and no map of
/// running tests is kept (it would cost a node per test).
IoResult<RunEnd> Scheduler::serial_loop() {
    const bool force_ignore = !settings_.run_tests;
    Deadlines<WatchEntry> deadlines(timeout_);
    std::optional<TestThread> handle;
    TestId current = 0;
    auto running = [&](TestId id) { return id == current && handle.has_value(); };
    while (has_remaining()) {
        PreparedEntry next = take_next();
        ZELK_TRY(deliver(WaitEvent{next.entry.descriptor, next.id}));
        // The test's name leaves before the test starts: bytes it writes straight to
        // the console come after it, as they did before the report was held.
        before_wait();
        current = next.id;
        if (deadlines.limited()) {
            deadlines.limit(TimeLimitEntry{next.id, next.entry.descriptor, Clock::now()});
        }
        handle =
            start_test(settings_, force_ignore, next.id, std::move(next.entry), channel_->sender());
        std::optional<FinishedTest> received;
        ZELK_TRY(receive(
            received, deadlines, running, [&](TestId id) { return !running(id); },
            [&](TestId) -> std::optional<TestThread>& { return handle; }));
        IoResult<Next> after = finish_test(*received, nullptr, true,
                                           [&](std::optional<TestThread>*& thread) -> IoStatus {
                                               thread = &handle;
                                               return {};
                                           });
        if (!after) {
            return unexpected(std::move(after).error());
        }
        if (after.value() == Next::Stop) {
            return RunEnd::StoppedEarly;
        }
    }
    return RunEnd::Completed;
}

/// Up to `threads` tests at once, watching for long-running ones.
IoResult<RunEnd> Scheduler::concurrent_loop(std::size_t threads) {
    const bool force_ignore = !settings_.run_tests;
    std::unordered_map<TestId, std::optional<TestThread>> active;
    // At most `threads` tests run at once; reserving keeps the map from rehashing.
    active.reserve(std::min(threads, remaining_.size() - next_));
    Deadlines<WatchEntry> deadlines(timeout_);
    // The thread of the test being finished, out of `active`.
    std::optional<TestThread> finishing;
    std::size_t pending = 0;

    while (pending > 0 || has_remaining()) {
        // No test starts once one has ended the process: its result is awaited alone.
        while (pending < threads && has_remaining() && !process_is_ending()) {
            PreparedEntry next = take_next();
            const auto deadline = Clock::now() + watch_period_;
            TestDescriptor watched = next.entry.descriptor;
            ZELK_TRY(deliver(WaitEvent{next.entry.descriptor, next.id}));
            const TestId id = next.id;
            if (deadlines.limited()) {
                deadlines.limit(TimeLimitEntry{id, watched, Clock::now()});
            }
            active.insert_or_assign(id, start_test(settings_, force_ignore, id,
                                                   std::move(next.entry), channel_->sender()));
            deadlines.watch(WatchEntry{id, std::move(watched), deadline});
            ++pending;
        }

        std::optional<FinishedTest> received;
        ZELK_TRY(receive(
            received, deadlines, [&](TestId id) { return active.count(id) != 0; },
            [&](TestId id) {
                auto it = active.find(id);
                return it == active.end() || !it->second.has_value();
            },
            [&](TestId id) -> std::optional<TestThread>& { return active.find(id)->second; }));
        // On a crash report `active` is released unjoined.
        IoResult<Next> after = finish_test(*received, nullptr, true,
                                           [&](std::optional<TestThread>*& thread) -> IoStatus {
                                               auto it = active.find(received->id);
                                               // Only the tests started here send results, each
                                               // exactly once.
                                               ZELK_INTERNAL_CHECK(it != active.end());
                                               finishing = std::move(it->second);
                                               active.erase(it);
                                               thread = &finishing;
                                               return {};
                                           });
        if (!after) {
            return unexpected(std::move(after).error());
        }
        --pending;
        if (after.value() == Next::Stop) {
            return RunEnd::StoppedEarly; // running tests are released unjoined with `active`
        }
    }
    return RunEnd::Completed;
}

template <class IsWatched, class IsSettled, class HandleOf>
IoStatus Scheduler::receive(std::optional<FinishedTest>& received, Deadlines<WatchEntry>& deadlines,
                            IsWatched&& watched, IsSettled&& settled, HandleOf&& handle_of) {
    while (!received) {
        deadlines.drop_settled(settled);
        const std::optional<Clock::time_point> wake = deadlines.next_wake();
        if (!wake) {
            received = recv_live(std::nullopt);
            break;
        }
        received = recv_live(*wake);
        ZELK_TRY(deadlines.report_overdue([&](WatchEntry& late) -> IoStatus {
            if (!watched(late.id)) {
                return {};
            }
            return deliver(TimeoutEvent{std::move(late.descriptor), late.id});
        }));
        if (!received) {
            if (std::optional<TimeLimitEntry> expired = expired_limit(deadlines, settled)) {
                std::optional<TestThread>& handle = handle_of(expired->id);
                received = give_up(std::move(*expired), handle);
            }
        }
    }
    return {};
}

IoStatus Scheduler::finish_after_crash(FinishedTest& received, RingQueue<FinishedTest>* batch,
                                       BeforeCrashResult before_result) {
    RingQueue<FinishedTest> alone;
    if (batch == nullptr) {
        alone.push(std::move(received));
        batch = &alone;
    }
    while (true) {
        FinishedTest next = !batch->empty() ? batch->pop() : channel_->recv();
        if (next.id == kCrashWakeId) {
            return {};
        }
        if (abandoned_.count(next.id) == 0) {
            if (before_result.call != nullptr) {
                ZELK_TRY(before_result.call(before_result.context, next));
            }
            ZELK_TRY(deliver_result(std::move(next)));
        }
    }
}

std::optional<FinishedTest>
Scheduler::recv_live(std::optional<SchedulerClock::time_point> deadline) {
    while (true) {
        std::optional<FinishedTest> received = channel_->try_recv();
        if (!received) {
            before_wait();
            received = deadline ? channel_->recv_until(*deadline) : std::optional(channel_->recv());
        }
        if (!received || abandoned_.count(received->id) == 0) {
            return received;
        }
    }
}

FinishedTest Scheduler::give_up(TimeLimitEntry limit, std::optional<TestThread>& handle) {
    std::string output = handle ? handle->give_up() : std::string();
    handle.reset();
    return given_up_result(std::move(limit), std::move(output));
}

FinishedTest Scheduler::given_up_result(TimeLimitEntry limit, std::string output) {
    abandoned_.insert(limit.id);
    if (test_given_up_ != nullptr) {
        test_given_up_(limit.descriptor.name.text());
    }
    std::optional<Duration> exec_time;
    if (settings_.time_limits) {
        exec_time = Duration::from_chrono(Clock::now() - limit.started);
    }
    return FinishedTest{limit.id, std::move(limit.descriptor),
                        TestOutcome::failed_with_message("timed out after " +
                                                         std::to_string(timeout_->count()) + " s"),
                        exec_time, std::move(output)};
}

/// Runs one benchmark; it ends the run only by a crash report (fail-fast does not apply).
IoResult<RunEnd> Scheduler::run_benchmark_entry(PreparedEntry bench) {
    ZELK_TRY(deliver(WaitEvent{bench.entry.descriptor, bench.id}));
    std::optional<TestThread> handle =
        start_test(settings_, false, bench.id, std::move(bench.entry), channel_->sender());
    std::optional<FinishedTest> received = recv_live(std::nullopt);
    IoResult<Next> after =
        finish_test(*received, nullptr, false, [&](std::optional<TestThread>*& thread) -> IoStatus {
            thread = &handle;
            return {};
        });
    if (!after) {
        return unexpected(std::move(after).error());
    }
    return after.value() == Next::Stop ? RunEnd::StoppedEarly : RunEnd::Completed;
}

IoResult<RunEnd> schedule_tests(const RunPlan& plan, std::vector<TestEntry> entries,
                                RunEventHandler& handler) {
    Scheduler scheduler(plan.settings, plan.threads, handler, plan.watch_period,
                        plan.timeout_seconds, plan.reuse_threads, plan.test_given_up,
                        plan.test_waited);
    return scheduler.run(std::move(entries));
}

} // namespace zelk::detail
