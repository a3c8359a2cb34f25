#pragma once
/// The scheduler's state and the steps its loops share: scheduler.cpp holds the run, the
/// thread-per-test loops and the benchmarks, reuse_loop.cpp the loop on reused worker
/// threads. For the engine's own sources only.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "base/events.hpp"
#include "base/io.hpp"
#include "base/records.hpp"
#include "engine/crash_watch.hpp"
#include "engine/run_test.hpp"
#include "engine/scheduler.hpp"
#include "engine/selection.hpp"

namespace zelk::detail {

using SchedulerClock = std::chrono::steady_clock;

/// A running test's time limit (ZELK_TEST_TIMEOUT).
struct TimeLimitEntry {
    TestId id;
    TestDescriptor descriptor;
    SchedulerClock::time_point started;
};

/// A started test's long-running watch in the thread-per-test loops (the descriptor is
/// kept: the entry itself went into the test's thread).
struct WatchEntry {
    TestId id;
    TestDescriptor descriptor;
    SchedulerClock::time_point deadline;
};

/// The deadlines of the started tests: the long-running watch (a Timeout event once a test
/// has run for the watch period) and the time limit (ZELK_TEST_TIMEOUT), each oldest first.
/// With one period for all, the front entry of each is always due first. `Watched` says
/// which test a watch entry is for and holds its `deadline`. Rings, not deques: once grown
/// they take no memory per test.
template <class Watched>
class Deadlines {
public:
    explicit Deadlines(std::optional<std::chrono::seconds> limit) : limit_(limit) {}

    /// Whether the tests run under a time limit.
    bool limited() const { return limit_.has_value(); }

    void watch(Watched&& entry) { watch_.push(std::move(entry)); }

    /// A test's time limit; only when limited().
    void limit(TimeLimitEntry&& entry) { limits_.push(std::move(entry)); }

    /// Drops the front time limits for which `settled(id)` holds: tests that have finished
    /// or that need none (those answered without a thread of their own).
    template <class Settled>
    void drop_settled(Settled&& settled) {
        while (!limits_.empty() && settled(limits_.front().id)) {
            limits_.drop_front();
        }
    }

    /// The earliest due time of the front watch entry and the front time limit.
    std::optional<SchedulerClock::time_point> next_wake() {
        std::optional<SchedulerClock::time_point> wake;
        if (!watch_.empty()) {
            wake = watch_.front().deadline;
        }
        if (!limits_.empty()) {
            const SchedulerClock::time_point due = limits_.front().started + *limit_;
            wake = wake ? std::min(*wake, due) : due;
        }
        return wake;
    }

    /// Removes every due watch entry, handing each to `report` (which says whether its
    /// test still runs and delivers its Timeout event); stops at the first error.
    template <class Report>
    IoStatus report_overdue(Report&& report) {
        if (watch_.empty()) {
            return {};
        }
        const auto now = SchedulerClock::now();
        while (!watch_.empty() && watch_.front().deadline <= now) {
            Watched entry = watch_.pop();
            ZELK_TRY(report(entry));
        }
        return {};
    }

    /// The front time limit when it has run out; it is removed.
    std::optional<TimeLimitEntry> take_expired() {
        if (limits_.empty() || limits_.front().started + *limit_ > SchedulerClock::now()) {
            return std::nullopt;
        }
        return limits_.pop();
    }

private:
    std::optional<std::chrono::seconds> limit_;
    RingQueue<Watched> watch_;
    RingQueue<TimeLimitEntry> limits_;
};

/// What runs before each result the crash path delivers: the reused-threads loop
/// announces a test a worker took before it was announced (output captured), or the
/// report would show the test's verdict without its name. A function and its context,
/// as the crash path is its only user.
struct BeforeCrashResult {
    IoStatus (*call)(void* context, const FinishedTest& result) = nullptr;
    void* context = nullptr;
};

class Scheduler {
public:
    Scheduler(const RunSettings& settings, std::size_t threads, RunEventHandler& handler,
              std::chrono::nanoseconds watch_period, std::optional<std::uint64_t> timeout_seconds,
              bool reuse_threads, void (*test_given_up)(std::string_view name) = nullptr,
              std::chrono::nanoseconds (*test_waited)(std::string_view name) = nullptr);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    IoResult<RunEnd> run(std::vector<TestEntry> entries);

private:
    /// What a loop does after a test's result.
    enum class Next { Go, Stop };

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

    /// The end of a test, the same in every loop. After a crash report the run ends
    /// (finish_after_crash; `batch` is the ring whose front `finished` is, when it is in
    /// one). Otherwise `settle(handle)` does the loop's own bookkeeping and points `handle`
    /// at the test's thread when it had one of its own (or gives an I/O error); the thread is
    /// joined, or released unjoined when the process is ending (it may be inside exit and
    /// never return). Then the result is delivered, moved once into its event; with
    /// `may_stop` a failure under fail-fast or a test that ended the process stops the run.
    /// `before_crash_result` runs before each result the crash path delivers.
    template <class Settle>
    IoResult<Next> finish_test(FinishedTest& finished, RingQueue<FinishedTest>* batch,
                               bool may_stop, Settle&& settle,
                               BeforeCrashResult before_crash_result = {}) {
        if (reported_crash() != nullptr) {
            ZELK_TRY(finish_after_crash(finished, batch, before_crash_result));
            return Next::Stop;
        }
        std::optional<TestThread>* handle = nullptr;
        ZELK_TRY(settle(handle));
        if (handle != nullptr) {
            if (process_is_ending()) {
                handle->reset();
            }
            join_test(*handle, finished);
        }
        // A test that ended the process stops the run at its own result: another test's
        // result received before it is still delivered, or the culprit would go unnamed.
        const bool stop = may_stop && ((settings_.fail_fast && finished.outcome.is_failure()) ||
                                       ended_the_process(finished.id));
        ZELK_TRY(deliver_result(std::move(finished)));
        return stop ? Next::Stop : Next::Go;
    }

    /// The scheduler is about to wait: the report is written out first. An error comes
    /// back from the next delivery.
    void before_wait();

    IoResult<RunEnd> serial_loop();
    IoResult<RunEnd> concurrent_loop(std::size_t threads);
    IoResult<RunEnd> reused_threads_loop(std::size_t threads);
    IoResult<RunEnd> run_benchmark_entry(PreparedEntry bench);

    /// Receives into `received` the next result in the thread-per-test loops, waking for
    /// `deadlines`: `watched(id)` says whether a test whose watch is due still runs (its
    /// Timeout event), `settled(id)` whether a test no longer needs its time limit (it
    /// has finished or has no thread of its own), and `handle_of(id)` gives the thread of
    /// a test that ran out of time, to give it up.
    template <class IsWatched, class IsSettled, class HandleOf>
    IoStatus receive(std::optional<FinishedTest>& received, Deadlines<WatchEntry>& deadlines,
                     IsWatched&& watched, IsSettled&& settled, HandleOf&& handle_of);

    /// A crash is being reported: the crash watch has sent the results of the tests that
    /// were running and then its wake-up. Delivers `received`, then the results already
    /// received behind it (the rest of `batch`, when it is the front of one) and those
    /// that follow them on the channel, up to the wake-up; the run stops there.
    IoStatus finish_after_crash(FinishedTest& received, RingQueue<FinishedTest>* batch,
                                BeforeCrashResult before_result);

    /// Receives the next result of a test still waited for, until the deadline when one
    /// is given. Late results of tests given up as hung are dropped.
    std::optional<FinishedTest> recv_live(std::optional<SchedulerClock::time_point> deadline);

    /// The result of a test that ran out of time: failed, with what it printed so far.
    /// Its thread is released, never to be joined (the handle is emptied).
    FinishedTest give_up(TimeLimitEntry limit, std::optional<TestThread>& handle);

    /// The failed result of a test given up as hung; its late result will be dropped.
    FinishedTest given_up_result(TimeLimitEntry limit, std::string output);

    bool has_remaining() const { return next_ < remaining_.size(); }
    PreparedEntry take_next() { return std::move(remaining_[next_++]); }

    const RunSettings& settings_;
    std::size_t threads_;
    RunEventHandler& handler_;
    std::chrono::nanoseconds watch_period_;
    /// Tests run on a fixed set of reused worker threads.
    bool reuse_threads_;
    /// Told of each test given up as hung (RunPlan::test_given_up); may be null.
    void (*test_given_up_)(std::string_view name);
    /// Asked how long a test whose limit ran out waited for its turn (may be null).
    std::chrono::nanoseconds (*test_waited_)(std::string_view name);

    /// The front time limit when it has run out, the time its test waited for its turn
    /// credited first: a limit with such time is set again that much later, and the
    /// next one looked at, once the limits of tests that have ended (`settled`, as
    /// drop_settled takes it) are dropped. The caller has dropped them before.
    template <class W, class Settled>
    std::optional<TimeLimitEntry> expired_limit(Deadlines<W>& deadlines, Settled&& settled) {
        while (std::optional<TimeLimitEntry> expired = deadlines.take_expired()) {
            const std::chrono::nanoseconds waited =
                test_waited_ != nullptr ? test_waited_(expired->descriptor.name.text())
                                        : std::chrono::nanoseconds(0);
            if (waited <= std::chrono::nanoseconds(0)) {
                return expired;
            }
            expired->started += std::chrono::duration_cast<SchedulerClock::duration>(waited);
            deadlines.limit(std::move(*expired));
            deadlines.drop_settled(settled);
        }
        return std::nullopt;
    }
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

} // namespace zelk::detail
