// Reused test threads. The hand-off costs no system call while there is work: a worker
// takes the next test by advancing the shared index (a compare-and-swap below the
// published limit), and sends its result over the channel, whose receiver only sleeps
// when nothing is queued. A worker sleeps only when the limit holds it back or the
// list is done, and the scheduler wakes it only when one sleeps. The one system call a
// test costs is the signal mask given back after it (a test may leave signals blocked).

#include "engine/worker_pool.hpp"

#include <utility>

#include "base/check.hpp"

#include "output/capture.hpp"
#include "output/thread_name.hpp"
#include "platform/fault.hpp"
#include "platform/thread.hpp"
#include "zelk/panic.hpp"
#include "zelk/thread.hpp"

namespace zelk::detail {

struct WorkerSlot {
    WorkerSlot() = default;
    WorkerSlot(const WorkerSlot&) = delete;
    WorkerSlot& operator=(const WorkerSlot&) = delete;
    ~WorkerSlot() { release_started_slot(started); }

    static constexpr TestId kNone = ~TestId{0};
    /// The worker's place on the list of started tests, lent to each test it runs.
    StartedTest* started = claim_started_slot();
    /// The test the worker runs, from before its body until after its exit checks;
    /// kNone between tests.
    std::atomic<TestId> running{kNone};
    /// Set when the worker's test was given up: the worker ends after it.
    std::atomic<bool> retired{false};
};

struct WorkerPoolShared {
    WorkerPoolShared(std::vector<PreparedEntry> list, ResultSender result_sender,
                     const WorkerPoolSettings& pool_settings)
        : tests(std::move(list)), sender(std::move(result_sender)), settings(pool_settings) {}

    std::vector<PreparedEntry> tests;
    ResultSender sender;
    WorkerPoolSettings settings;
    /// The position of the next test to take.
    std::atomic<std::size_t> next{0};
    /// Tests before this position may be taken.
    std::atomic<std::size_t> limit{0};
    /// No further test is taken: fail-fast, or the run is over.
    std::atomic<bool> stop{false};
    /// Workers waiting on `wake` (they announce themselves before the last look).
    std::atomic<std::size_t> sleepers{0};
    std::mutex mutex;
    std::condition_variable wake;

    bool can_take() const {
        const std::size_t position = next.load();
        return position < limit.load() && position < tests.size();
    }

    /// The position of the next test for the calling worker; nothing once it should end.
    std::optional<std::size_t> take() {
        while (true) {
            if (stop.load(std::memory_order_acquire)) {
                return std::nullopt;
            }
            std::size_t position = next.load(std::memory_order_relaxed);
            if (position < limit.load(std::memory_order_acquire) && position < tests.size()) {
                if (next.compare_exchange_weak(position, position + 1, std::memory_order_acq_rel)) {
                    return position;
                }
                continue;
            }
            std::unique_lock lock(mutex);
            // Announced before the last look: a limit published after that look finds
            // the worker counted and wakes it (both sides use sequentially consistent
            // operations).
            sleepers.fetch_add(1);
            wake.wait(lock, [this] { return stop.load() || can_take(); });
            sleepers.fetch_sub(1);
        }
    }

    void wake_sleepers() {
        if (sleepers.load() > 0) {
            { std::lock_guard lock(mutex); }
            wake.notify_all();
        }
    }
};

namespace {

struct WorkerStart {
    std::shared_ptr<WorkerPoolShared> shared;
    std::shared_ptr<WorkerSlot> slot;
};

void worker_main(void* raw) {
    const std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(raw));
    WorkerPoolShared& shared = *start->shared;
    WorkerSlot& slot = *start->slot;
    const WorkerPoolSettings& settings = shared.settings;
    // As a thread of its own per test: an alternate stack, so that a stack overflow in
    // a test is reported like any other fault.
    platform::prepare_new_thread_for_faults();
    platform::keep_thread_signal_mask();
    // The previous test's capture buffer, emptied, when nothing else holds it.
    CaptureHandle spare_capture;
    // The previous test's record of non-fatal failures, cleared for the next when free.
    std::shared_ptr<FailureRecord> spare_record;
    // The worker's own sending end, lent to each test (a copy per test would count
    // references on the channel shared by all workers).
    ResultSender sender = shared.sender;
    while (std::optional<std::size_t> position = shared.take()) {
        const PreparedEntry& prepared = shared.tests[*position];
        const TestDescriptor& descriptor = prepared.entry.descriptor;
        try {
            if (settings.force_ignore || descriptor.ignore) {
                send_reused_thread_result(
                    sender, FinishedTest{
                                prepared.id, descriptor, TestOutcome::ignored(), std::nullopt, {}});
                continue;
            }
            TestJob job{
                descriptor,  std::move(sender),   prepared.entry.body,      settings.time_limits,
                prepared.id, settings.no_capture, std::move(spare_capture), slot.started};
            if (!job.capture) {
                job.capture = std::make_shared<CaptureBuffer>();
            }
            job.record = std::move(spare_record);
            slot.running.store(prepared.id);
            // Under fail-fast a failure stops the taking of tests before its result is
            // sent, as no thread would be started after it.
            run_on_reused_thread(job, spare_capture, spare_record,
                                 settings.fail_fast ? &shared.stop : nullptr);
            slot.running.store(WorkerSlot::kNone);
            // The next test starts with the signals unblocked that a thread of its own
            // would have unblocked.
            platform::restore_thread_signal_mask();
            sender = std::move(job.sender);
        } catch (...) {
            // What escapes a test's thread (a result that could not be sent) is reported
            // as on a thread of its own; the worker ends with it.
            detail::report_escaped_exception(std::current_exception(), "<unknown>", 0, 0);
            break;
        }
        if (slot.retired.load()) {
            break; // a new worker took this one's place
        }
    }
    set_current_capture(nullptr);
    platform::release_thread_fault_stack();
    forget_current_thread_name();
}

} // namespace

WorkerPool::WorkerPool(std::vector<PreparedEntry> tests, ResultSender sender,
                       const WorkerPoolSettings& settings, std::size_t workers)
    : shared_(std::make_shared<WorkerPoolShared>(std::move(tests), std::move(sender), settings)) {
    const std::size_t count = std::min(workers, shared_->tests.size());
    for (std::size_t i = 0; i < count; ++i) {
        start_worker();
    }
}

WorkerPool::~WorkerPool() {
    if (!finished_) {
        // Tests may still run (fail-fast, a hung test, a process that is ending): the
        // workers take nothing more and end on their own.
        shared_->stop.store(true);
        shared_->wake_sleepers();
        for (std::optional<platform::NativeHandle>& handle : handles_) {
            if (handle) {
                platform::detach_thread(*handle);
            }
        }
    }
}

void WorkerPool::start_worker() {
    auto slot = std::make_shared<WorkerSlot>();
    auto* start = new WorkerStart{shared_, slot};
    auto created = platform::create_thread(test_thread_stack_size(), &worker_main, start);
    if (!created) {
        delete start;
        return;
    }
    slots_.push_back(std::move(slot));
    handles_.emplace_back(created.value());
}

std::size_t WorkerPool::worker_count() const {
    std::size_t count = 0;
    for (const auto& slot : slots_) {
        count += slot->retired.load() ? 0 : 1;
    }
    return count;
}

const std::vector<PreparedEntry>& WorkerPool::tests() const {
    return shared_->tests;
}

std::vector<PreparedEntry> WorkerPool::take_back_tests() {
    ZELK_INTERNAL_CHECK(handles_.empty());
    return std::move(shared_->tests);
}

void WorkerPool::publish_limit(std::size_t limit) {
    if (limit <= shared_->limit.load(std::memory_order_relaxed)) {
        return;
    }
    shared_->limit.store(limit);
    shared_->wake_sleepers();
}

bool WorkerPool::stopped() const {
    return shared_->stop.load();
}

std::string WorkerPool::give_up(TestId id) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        WorkerSlot& slot = *slots_[i];
        if (slot.running.load() != id || slot.retired.load()) {
            continue;
        }
        slot.retired.store(true);
        std::string output = output_of_started_test(*slot.started, id);
        if (handles_[i]) {
            platform::detach_thread(*handles_[i]);
            handles_[i].reset();
        }
        start_worker();
        return output;
    }
    return {};
}

void WorkerPool::finish() {
    shared_->stop.store(true);
    { std::lock_guard lock(shared_->mutex); }
    shared_->wake.notify_all();
    for (std::optional<platform::NativeHandle>& handle : handles_) {
        if (handle) {
            platform::join_thread(*handle);
            handle.reset();
        }
    }
    finished_ = true;
}

} // namespace zelk::detail
