// The scheduler: starts the selected tests serially or concurrently, watches for
// long-running tests, stops early under fail-fast and reports every event in order.

#include <algorithm>
#include <atomic>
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
#include "engine/selection.hpp"
#include "engine/worker_pool.hpp"
#include "zelk/panic.hpp"
#include "zelk/runtime.hpp"

namespace zelk::detail {

namespace {

using Clock = std::chrono::steady_clock;

// Constant-initialised: a registry sets it from a static initialiser.
constinit std::atomic<bool> reuse_threads_default{false};

std::atomic<std::int64_t> watch_period_ns{
    std::chrono::nanoseconds(std::chrono::seconds(60)).count()};

/// Channels whose receiving end must outlive the run (fail-fast leaves tests running,
/// and their late sends must still succeed).
void keep_open_until_exit(std::shared_ptr<ResultChannel> channel) {
    static auto* kept = new std::vector<std::shared_ptr<ResultChannel>>();
    kept->push_back(std::move(channel));
}

struct DeadlineEntry {
    TestId id;
    TestDescriptor descriptor;
    Clock::time_point deadline;
};

/// A running test's time limit (ZELK_TEST_TIMEOUT).
struct TimeLimitEntry {
    TestId id;
    TestDescriptor descriptor;
    Clock::time_point started;
};

class Scheduler {
public:
    Scheduler(const RunSettings& settings, std::size_t threads, RunEventHandler& handler,
              std::chrono::nanoseconds watch_period, std::optional<std::uint64_t> timeout_seconds,
              bool reuse_threads)
        : settings_(settings), threads_(threads), handler_(handler), watch_period_(watch_period),
          reuse_threads_(reuse_threads), channel_(std::make_shared<ResultChannel>()) {
        if (timeout_seconds) {
            timeout_ =
                std::chrono::seconds(static_cast<std::chrono::seconds::rep>(*timeout_seconds));
        }
    }

    ~Scheduler() {
        if (keep_channel_) {
            keep_open_until_exit(channel_);
        } else {
            channel_->close();
        }
    }

    IoResult<bool> run(std::vector<TestEntry> entries) {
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
        IoResult<bool> stopped = reuse_threads_  ? reused_threads_loop(threads_)
                                 : threads_ == 1 ? serial_loop()
                                                 : concurrent_loop(threads_);
        if (!abandoned_.empty()) {
            // A hung test may still finish and send its result: that send must succeed.
            keep_channel_ = true;
        }
        if (!stopped) {
            return stopped;
        }
        if (idle_error_) {
            return *std::exchange(idle_error_, std::nullopt);
        }
        if (stopped.value()) {
            keep_channel_ = true;
            return true;
        }
        if (settings_.run_benchmarks) {
            for (PreparedEntry& bench : prepared.benchmarks) {
                IoResult<bool> crashed = run_benchmark_entry(std::move(bench));
                if (!crashed || crashed.value()) {
                    keep_channel_ = true;
                    return crashed;
                }
            }
        }
        if (idle_error_) {
            return *std::exchange(idle_error_, std::nullopt);
        }
        return false;
    }

private:
    IoStatus deliver(RunEvent&& event) {
        if (idle_error_) {
            return *std::exchange(idle_error_, std::nullopt);
        }
        return handler_.on_event(std::move(event));
    }

    /// Delivers a result, moved once into its event.
    IoStatus deliver_result(FinishedTest&& finished) {
        return deliver(RunEvent(std::in_place_type<ResultEvent>, std::move(finished)));
    }

    /// The scheduler is about to wait: the report is written out first. An error comes
    /// back from the next delivery.
    void before_wait() {
        if (idle_error_) {
            return;
        }
        if (IoStatus st = handler_.on_idle(); !st) {
            idle_error_ = std::move(st).error();
        }
    }

    bool stops_run(const TestOutcome& outcome) const {
        return settings_.fail_fast && outcome.is_failure();
    }

    /// One test at a time; returns whether fail-fast stopped the loop.
    IoResult<bool> serial_loop() {
        const bool force_ignore = !settings_.run_tests;
        while (has_remaining()) {
            PreparedEntry next = take_next();
            ZELK_TRY(deliver(WaitEvent{next.entry.descriptor}));
            // The test's name leaves before the test starts: bytes it writes straight to
            // the console come after it, as they did before the report was held.
            before_wait();
            std::optional<TimeLimitEntry> limit;
            if (timeout_) {
                limit = TimeLimitEntry{next.id, next.entry.descriptor, Clock::now()};
            }
            std::optional<TestThread> handle = start_test(
                settings_, force_ignore, next.id, std::move(next.entry), channel_->sender());
            std::optional<FinishedTest> received;
            if (limit && handle) {
                received = recv_live(limit->started + *timeout_);
                if (!received) {
                    received = give_up(std::move(*limit), handle);
                }
            } else {
                received = recv_live(std::nullopt);
            }
            FinishedTest finished = std::move(*received);
            if (reported_crash() != nullptr) {
                return finish_after_crash(std::move(finished));
            }
            if (process_is_ending()) {
                handle.reset(); // its thread is inside exit and never returns
            }
            join_test(handle, finished);
            const bool stop = stops_run(finished.outcome) || process_is_ending();
            ZELK_TRY(deliver_result(std::move(finished)));
            if (stop) {
                return true;
            }
        }
        return false;
    }

    /// Up to `threads` tests at once, watching for long-running ones.
    IoResult<bool> concurrent_loop(std::size_t threads) {
        const bool force_ignore = !settings_.run_tests;
        std::unordered_map<TestId, std::optional<TestThread>> active;
        // At most `threads` tests run at once; reserving keeps the map from rehashing.
        active.reserve(std::min(threads, remaining_.size() - next_));
        std::deque<DeadlineEntry> watch;
        // Started tests under a time limit, oldest first: with one limit for all, the
        // front one is always due first.
        std::deque<TimeLimitEntry> limits;
        std::size_t pending = 0;

        while (pending > 0 || has_remaining()) {
            while (pending < threads && has_remaining()) {
                PreparedEntry next = take_next();
                const auto deadline = Clock::now() + watch_period_;
                TestDescriptor watched = next.entry.descriptor;
                ZELK_TRY(deliver(WaitEvent{next.entry.descriptor}));
                const TestId id = next.id;
                if (timeout_) {
                    limits.push_back(TimeLimitEntry{id, watched, Clock::now()});
                }
                active.insert_or_assign(id, start_test(settings_, force_ignore, id,
                                                       std::move(next.entry), channel_->sender()));
                watch.push_back(DeadlineEntry{id, std::move(watched), deadline});
                ++pending;
            }

            std::optional<FinishedTest> received;
            while (!received) {
                drop_settled_limits(active, limits);
                const std::optional<Clock::time_point> wake = next_wake(watch, limits);
                if (!wake) {
                    received = recv_live(std::nullopt);
                    break;
                }
                received = recv_live(*wake);
                for (TestDescriptor& late : expired_entries(active, watch)) {
                    ZELK_TRY(deliver(TimeoutEvent{std::move(late)}));
                }
                if (!received && !limits.empty() &&
                    limits.front().started + *timeout_ <= Clock::now()) {
                    TimeLimitEntry expired = std::move(limits.front());
                    limits.pop_front();
                    auto it = active.find(expired.id);
                    received = give_up(std::move(expired), it->second);
                }
            }

            FinishedTest finished = std::move(*received);
            if (reported_crash() != nullptr) {
                return finish_after_crash(std::move(finished)); // `active` is released
            }
            auto it = active.find(finished.id);
            // Only the tests started here send results, each exactly once.
            ZELK_INTERNAL_CHECK(it != active.end());
            std::optional<TestThread> handle = std::move(it->second);
            active.erase(it);
            if (process_is_ending()) {
                handle.reset(); // its thread may be inside exit and never return
            }
            join_test(handle, finished);
            const bool stop = stops_run(finished.outcome) || process_is_ending();
            ZELK_TRY(deliver_result(std::move(finished)));
            --pending;
            if (stop) {
                return true; // running tests are released unjoined with `active`
            }
        }
        return false;
    }

    /// The tests on `threads` reused worker threads; returns whether fail-fast stopped
    /// the loop. The events are those of the loops above: a test is announced (its
    /// WaitEvent, its watch and its time limit) when a thread of its own would have been
    /// started for it, that is while fewer than `threads` announced tests have no
    /// result yet, and a serial run has no long-running watch, as in serial_loop. With
    /// output captured the workers may take tests before they are announced (up to
    /// kRunAhead beyond the delivered results), which nothing they print can show;
    /// without capture they take only announced tests.
    IoResult<bool> reused_threads_loop(std::size_t threads) {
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
        auto is_active = [&](TestId id) { return active[position_of[id]]; };
        // The long-running watch by place in the list (the descriptor is in the list).
        struct Watched {
            std::size_t position;
            Clock::time_point deadline;
        };
        std::deque<Watched> watch;
        std::deque<TimeLimitEntry> limits;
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
            const auto now = Clock::now();
            while (announced < end) {
                const std::size_t position = announced++;
                const PreparedEntry& next = tests[position];
                const TestDescriptor& descriptor = next.entry.descriptor;
                ZELK_TRY(deliver(WaitEvent{descriptor}));
                if (settings_.run_tests && !descriptor.ignore) {
                    if (timeout_) {
                        limits.push_back(TimeLimitEntry{next.id, descriptor, now});
                    }
                    if (watched) {
                        watch.push_back(Watched{position, now + watch_period_});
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
                while (!limits.empty() && !is_active(limits.front().id)) {
                    limits.pop_front();
                }
                const std::optional<Clock::time_point> wake = next_wake(watch, limits);
                if (std::optional<FinishedTest> received = recv_live(wake)) {
                    batch.push(std::move(*received));
                } else if (!limits.empty() && limits.front().started + *timeout_ <= Clock::now()) {
                    TimeLimitEntry expired = std::move(limits.front());
                    limits.pop_front();
                    std::string output = pool.give_up(expired.id);
                    batch.push(given_up_result(std::move(expired), std::move(output)));
                }
            }
            if (!watch.empty()) {
                const auto now = Clock::now();
                while (!watch.empty() && watch.front().deadline <= now) {
                    const std::size_t position = watch.front().position;
                    watch.pop_front();
                    if (active[position]) {
                        ZELK_TRY(deliver(TimeoutEvent{tests[position].entry.descriptor}));
                    }
                }
            }
            for (; !batch.empty(); batch.drop_front()) {
                if (reported_crash() != nullptr) {
                    // A worker may have taken a test before it was announced (output
                    // captured): each result is announced first, as on the way below,
                    // or the report would show the test's verdict without its name.
                    return finish_after_crash(batch, [&](const FinishedTest& crashed) {
                        return crashed.id < position_of.size()
                                   ? announce_up_to(position_of[crashed.id] + 1)
                                   : IoStatus{};
                    });
                }
                FinishedTest& finished = batch.front();
                const std::size_t position = position_of[finished.id];
                if (!active[position] && abandoned_.count(finished.id) != 0) {
                    continue; // the late result of a test given up
                }
                ZELK_TRY(announce_up_to(position + 1));
                active[position] = false;
                const bool stop = stops_run(finished.outcome) || process_is_ending();
                ZELK_TRY(deliver_result(std::move(finished)));
                ++delivered;
                if (stop) {
                    return true; // the workers end by themselves
                }
                ZELK_TRY(announce_up_to(delivered + threads));
            }
        }
        pool.finish();
        return false;
    }

    /// The earliest due time of the front long-running watch and the front time limit.
    template <class WatchEntry>
    std::optional<Clock::time_point> next_wake(const std::deque<WatchEntry>& watch,
                                               const std::deque<TimeLimitEntry>& limits) const {
        std::optional<Clock::time_point> wake;
        if (!watch.empty()) {
            wake = watch.front().deadline;
        }
        if (!limits.empty()) {
            const Clock::time_point due = limits.front().started + *timeout_;
            wake = wake ? std::min(*wake, due) : due;
        }
        return wake;
    }

    /// A crash is being reported: the crash watch has sent the results of the tests that
    /// were running and then its wake-up. Delivers the results already received
    /// (`pending`, oldest first) and those that follow them on the channel, up to the
    /// wake-up; the run stops there.
    /// `announce` runs before each result is delivered.
    template <class Announce = IoStatus (*)(const FinishedTest&)>
    IoResult<bool> finish_after_crash(
        RingQueue<FinishedTest>& pending,
        Announce announce = [](const FinishedTest&) { return IoStatus{}; }) {
        while (true) {
            FinishedTest received = !pending.empty() ? pending.pop() : channel_->recv();
            if (received.id == kCrashWakeId) {
                return true;
            }
            if (abandoned_.count(received.id) == 0) {
                ZELK_TRY(announce(received));
                ZELK_TRY(deliver_result(std::move(received)));
            }
        }
    }

    /// finish_after_crash after the one result a thread-per-test loop received.
    IoResult<bool> finish_after_crash(FinishedTest&& received) {
        RingQueue<FinishedTest> pending;
        pending.push(std::move(received));
        return finish_after_crash(pending);
    }

    /// Receives the next result of a test still waited for, until the deadline when one
    /// is given. Late results of tests given up as hung are dropped.
    std::optional<FinishedTest> recv_live(std::optional<Clock::time_point> deadline) {
        while (true) {
            std::optional<FinishedTest> received = channel_->try_recv();
            if (!received) {
                before_wait();
                received =
                    deadline ? channel_->recv_until(*deadline) : std::optional(channel_->recv());
            }
            if (!received || abandoned_.count(received->id) == 0) {
                return received;
            }
        }
    }

    /// The result of a test that ran out of time: failed, with what it printed so far.
    /// Its thread is released, never to be joined (the handle is emptied).
    FinishedTest give_up(TimeLimitEntry limit, std::optional<TestThread>& handle) {
        std::string output = handle ? handle->give_up() : std::string();
        handle.reset();
        return given_up_result(std::move(limit), std::move(output));
    }

    /// The failed result of a test given up as hung; its late result will be dropped.
    FinishedTest given_up_result(TimeLimitEntry limit, std::string output) {
        abandoned_.insert(limit.id);
        std::optional<Duration> exec_time;
        if (settings_.time_limits) {
            exec_time = Duration::from_chrono(Clock::now() - limit.started);
        }
        return FinishedTest{limit.id, std::move(limit.descriptor),
                            TestOutcome::failed_with_message(
                                "timed out after " + std::to_string(timeout_->count()) + " s"),
                            exec_time, std::move(output)};
    }

    /// Drops the front time limits of tests that have finished or that need none (those
    /// answered without a thread of their own).
    static void
    drop_settled_limits(const std::unordered_map<TestId, std::optional<TestThread>>& active,
                        std::deque<TimeLimitEntry>& limits) {
        while (!limits.empty()) {
            auto it = active.find(limits.front().id);
            if (it != active.end() && it->second.has_value()) {
                return;
            }
            limits.pop_front();
        }
    }

    /// Removes every due watch entry; returns the descriptors of those still running.
    static std::vector<TestDescriptor>
    expired_entries(const std::unordered_map<TestId, std::optional<TestThread>>& active,
                    std::deque<DeadlineEntry>& watch) {
        std::vector<TestDescriptor> due;
        const auto now = Clock::now();
        while (!watch.empty() && watch.front().deadline <= now) {
            DeadlineEntry entry = std::move(watch.front());
            watch.pop_front();
            if (active.count(entry.id) != 0) {
                due.push_back(std::move(entry.descriptor));
            }
        }
        return due;
    }

    /// Runs one benchmark; returns whether a crash report stopped the run.
    IoResult<bool> run_benchmark_entry(PreparedEntry bench) {
        ZELK_TRY(deliver(WaitEvent{bench.entry.descriptor}));
        std::optional<TestThread> handle =
            start_test(settings_, false, bench.id, std::move(bench.entry), channel_->sender());
        std::optional<FinishedTest> received = recv_live(std::nullopt);
        FinishedTest finished = std::move(*received);
        if (reported_crash() != nullptr) {
            return finish_after_crash(std::move(finished));
        }
        join_test(handle, finished);
        ZELK_TRY(deliver_result(std::move(finished)));
        return false;
    }

    bool has_remaining() const { return next_ < remaining_.size(); }
    PreparedEntry take_next() { return std::move(remaining_[next_++]); }

    const RunSettings& settings_;
    std::size_t threads_;
    RunEventHandler& handler_;
    std::chrono::nanoseconds watch_period_;
    /// Tests run on a fixed set of reused worker threads.
    bool reuse_threads_;
    /// The hard limit of ZELK_TEST_TIMEOUT, when set.
    std::optional<std::chrono::seconds> timeout_;
    /// Tests given up as hung; their late results are dropped.
    std::unordered_set<TestId> abandoned_;
    std::shared_ptr<ResultChannel> channel_;
    /// The tests not started yet are those from `next_` on.
    std::vector<PreparedEntry> remaining_;
    std::size_t next_ = 0;
    bool keep_channel_ = false;
    /// The error of the last write-out before a wait, until it is handed on.
    std::optional<IoError> idle_error_;
};

} // namespace

bool test_thread_reuse_default() {
    return reuse_threads_default.load();
}

std::chrono::nanoseconds long_running_watch_period() {
    return std::chrono::nanoseconds(watch_period_ns.load());
}

} // namespace zelk::detail

namespace zelk {

using namespace detail;

void set_test_thread_reuse_default(bool reuse) {
    reuse_threads_default.store(reuse);
}

void set_long_running_watch_period(std::chrono::milliseconds period) {
    watch_period_ns.store(std::chrono::nanoseconds(period).count());
}

} // namespace zelk

namespace zelk::detail {

IoResult<bool> schedule_tests(const RunSettings& settings, std::size_t threads,
                              std::vector<TestEntry> entries, RunEventHandler& handler,
                              std::chrono::nanoseconds watch_period,
                              std::optional<std::uint64_t> timeout_seconds, bool reuse_threads) {
    Scheduler scheduler(settings, threads, handler, watch_period, timeout_seconds, reuse_threads);
    return scheduler.run(std::move(entries));
}

} // namespace zelk::detail
