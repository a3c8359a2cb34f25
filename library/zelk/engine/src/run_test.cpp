#include "engine/run_test.hpp"

#include <algorithm>
#include <chrono>
#include <forward_list>
#include <limits>
#include <mutex>
#include <vector>

#include "base/numbers.hpp"
#include "base/records.hpp"
#include "bench/bench.hpp"
#include "engine/child_runner.hpp"
#include "failures/run_body.hpp"
#include "output/capture.hpp"
#include "output/thread_name.hpp"
#include "platform/env.hpp"
#include "platform/fault.hpp"
#include "zelk/runtime.hpp"
#include "zelk/thread.hpp"

namespace zelk::detail {

namespace {

thread_local std::vector<std::function<void()>>* tls_exit_callbacks = nullptr;

/// The test whose body runs on this thread, for a process exit or a crash from inside
/// it.
struct RunningTest {
    TestId id;
    const TestDescriptor* descriptor;
    const ResultSender* sender;
    CaptureBuffer* capture;
};
// A plain pointer: trivially destructible, like every thread-local here.
thread_local RunningTest* tls_running_test = nullptr;
std::atomic<bool> process_ending{false};
// The test whose thread is ending the process, once process_ending is set.
std::atomic<TestId> ending_test{0};

/// The places on the list of started tests, for a crash report. A slot is never freed:
/// its user gives it back for the next one, and slots are only ever added at the head,
/// so the crash watch walks the list without a lock.
std::atomic<StartedTest*> started_slots{nullptr};

} // namespace

/// One place on the list of started tests. A reused worker keeps one for its whole
/// life; a test on a thread of its own has one from before its thread starts until its
/// result is sent. Its lock is taken by its user (twice per test) and by a crash report
/// walking the list, so on a test's way it is never contended.
struct StartedTest {
    std::mutex mutex;
    /// The test entered here, while `occupied` (all under `mutex`).
    TestId id = 0;
    /// The test's descriptor: the job's own while the job stays where it is until the
    /// test leaves, else `descriptor_copy`.
    const TestDescriptor* descriptor = nullptr;
    TestDescriptor descriptor_copy{};
    CaptureBuffer* capture = nullptr;
    bool occupied = false;
    /// Set by a crash report that sent this test's result already.
    bool reported_by_crash = false;
    /// Whether a user holds the slot (claimed by exchanging false for true).
    std::atomic<bool> claimed{true};
    /// The slot added before this one; fixed once the slot is on the list.
    StartedTest* next = nullptr;
};

StartedTest* claim_started_slot() {
    for (StartedTest* slot = started_slots.load(std::memory_order_acquire); slot != nullptr;
         slot = slot->next) {
        if (!slot->claimed.load(std::memory_order_relaxed) &&
            !slot->claimed.exchange(true, std::memory_order_acquire)) {
            return slot;
        }
    }
    auto* slot = new StartedTest();
    slot->next = started_slots.load(std::memory_order_relaxed);
    while (!started_slots.compare_exchange_weak(slot->next, slot, std::memory_order_release,
                                                std::memory_order_relaxed)) {
    }
    return slot;
}

void release_started_slot(StartedTest* slot) {
    slot->claimed.store(false, std::memory_order_release);
}

namespace {

/// Enters the job's test in its slot (claiming one for it when it has none), once. The
/// slot refers to the job's descriptor when the job stays in place until the test
/// leaves (`job_stays`), and keeps a copy of it otherwise.
void enter_started(TestJob& job, bool job_stays) {
    if (job.started == nullptr) {
        job.started = claim_started_slot();
        job.owns_started_slot = true;
    } else if (job.started->occupied) {
        return; // entered before its thread started; only this thread changes it now
    }
    if (!job.capture) {
        job.capture = std::make_shared<CaptureBuffer>();
    }
    StartedTest& slot = *job.started;
    std::lock_guard lock(slot.mutex);
    slot.id = job.id;
    if (job_stays) {
        slot.descriptor = &job.descriptor;
    } else {
        slot.descriptor_copy = job.descriptor;
        slot.descriptor = &slot.descriptor_copy;
    }
    slot.capture = job.capture.get();
    slot.reported_by_crash = false;
    slot.occupied = true;
}

/// Takes the test off the list (its slot goes back when it was claimed for the job);
/// false when a crash report has sent its result.
bool leave_started(TestJob& job) {
    StartedTest* slot = std::exchange(job.started, nullptr);
    bool reported = false;
    {
        std::lock_guard lock(slot->mutex);
        slot->occupied = false;
        slot->capture = nullptr;
        slot->descriptor = nullptr;
        reported = slot->reported_by_crash;
    }
    if (std::exchange(job.owns_started_slot, false)) {
        release_started_slot(slot);
    }
    return !reported;
}

/// Runs the callbacks registered on this thread; lets a raised failure escape.
void run_exit_callbacks(std::vector<std::function<void()>>& callbacks) {
    // Callbacks may register further callbacks; run until none are left.
    while (!callbacks.empty()) {
        std::vector<std::function<void()>> batch = std::move(callbacks);
        callbacks.clear();
        for (auto& callback : batch) {
            callback();
        }
    }
}

} // namespace

// A descriptor's ignore message is a view, and a reason given at run time (ZELK_SKIP)
// must outlive every copy of the descriptor the reporters make.
std::string_view keep_for_the_run(std::string text) {
    static std::mutex mutex;
    static auto* kept = new std::forward_list<std::string>();
    std::lock_guard lock(mutex);
    kept->push_front(std::move(text));
    return kept->front();
}

} // namespace zelk::detail

namespace zelk {

using namespace detail;

TestResult check_test_status(int status) {
    if (status == 0) {
        return TestResult::success();
    }
    return TestResult::failure("the test returned a termination value with a non-zero status "
                               "code (" +
                               std::to_string(status) + ") which indicates a failure");
}

void at_test_thread_exit(std::function<void()> callback) {
    if (tls_exit_callbacks != nullptr) {
        tls_exit_callbacks->push_back(std::move(callback));
    }
}

} // namespace zelk

namespace zelk::detail {

struct ThreadLauncher {
    /// A harness thread's whole life: its name, its exit callbacks, and a failure
    /// escaping `body` marked on `state` for join().
    template <class Body>
    static void run(std::string name, TestThread::State& state, Body&& body) {
        set_current_thread_name(std::move(name));
        platform::prepare_new_thread_for_faults();
        std::vector<std::function<void()>> callbacks;
        tls_exit_callbacks = &callbacks;
        try {
            body();
            run_exit_callbacks(callbacks);
        } catch (...) {
            detail::report_escaped_exception(std::current_exception(), "<unknown>", 0, 0);
            state.ended_by_failure.store(true);
        }
        tls_exit_callbacks = nullptr;
        set_current_capture(nullptr);
        // Given back by join(), once the thread is gone: taking it out of use here
        // would be one more system call per test.
        state.fault_stack = platform::keep_fault_stack_until_joined();
        forget_current_thread_name();
    }

    /// Everything a test's thread needs, in one allocation made on the scheduler's
    /// thread: the job slot (taken exactly once, by the new thread or, when no thread
    /// could be created, by the caller) and the state join() reads. The handle and
    /// the running thread share the block; the scheduler normally drops it last, after
    /// the join, so its memory goes back on the thread that allocated it.
    struct TestStart {
        TestThread::State state;
        std::mutex mutex;
        std::optional<TestJob> job;
        /// The new thread's share, handed over when it starts.
        std::shared_ptr<TestStart> self;

        std::optional<TestJob> take() {
            std::lock_guard lock(mutex);
            return std::exchange(job, std::nullopt);
        }
    };

    static void test_entry(void* raw) {
        const std::shared_ptr<TestStart> start = std::move(static_cast<TestStart*>(raw)->self);
        std::optional<TestJob> job = start->take();
        std::string name = job ? std::string(job->descriptor.name.text()) : std::string();
        run(std::move(name), start->state, [&job] {
            if (job) {
                job->child ? run_in_child_process(std::move(*job))
                           : run_in_process(std::move(*job));
            }
        });
    }

    /// Starts the job on a new thread named after its test. Without a thread (would
    /// block) the job is handed back to the caller.
    static std::variant<TestThread, ThreadSpawnError, TestJob> spawn_test(TestJob job) {
        auto start = std::make_shared<TestStart>();
        // On the list before the thread starts: a crash from now on reports it. The job
        // moves into the thread, so the slot keeps a copy of its descriptor.
        enter_started(job, false);
        // Only a weak hold, so that a finished test's output is still moved out rather
        // than copied.
        start->state.capture = job.capture;
        start->state.child = job.child;
        start->job.emplace(std::move(job));
        start->self = start;
        auto created = platform::create_thread(test_thread_stack_size(), &test_entry, start.get());
        if (!created) {
            start->self.reset(); // the thread never ran
            const platform::SpawnFailure& failure = created.error();
            std::optional<TestJob> taken = start->take();
            if (failure.would_block && taken) {
                return std::move(*taken);
            }
            if (taken) {
                (void)leave_started(*taken);
            }
            return ThreadSpawnError{failure.would_block, failure.message};
        }
        std::shared_ptr<TestThread::State> state(start, &start->state);
        return TestThread(created.value(), std::move(state));
    }
};

TestThread::TestThread(TestThread&& other) noexcept
    : handle_(std::exchange(other.handle_, std::nullopt)), state_(std::move(other.state_)) {}

TestThread& TestThread::operator=(TestThread&& other) noexcept {
    if (this != &other) {
        if (handle_) {
            if (state_ && state_->child) {
                state_->child->abandon();
            }
            platform::detach_thread(*handle_);
        }
        handle_ = std::exchange(other.handle_, std::nullopt);
        state_ = std::move(other.state_);
    }
    return *this;
}

TestThread::~TestThread() {
    if (handle_) {
        if (state_ && state_->child) {
            state_->child->abandon(); // nobody waits for its result: the child goes
        }
        platform::detach_thread(*handle_);
    }
}

std::string TestThread::output_so_far() const {
    if (state_) {
        if (CaptureHandle capture = state_->capture.lock()) {
            return capture->copy();
        }
    }
    return {};
}

std::string TestThread::give_up() {
    if (state_ && state_->child) {
        return state_->child->give_up();
    }
    return output_so_far();
}

bool TestThread::join() {
    if (handle_) {
        platform::join_thread(*handle_);
        handle_.reset();
        if (state_) {
            platform::give_back_fault_stack(std::exchange(state_->fault_stack, nullptr));
        }
    }
    return state_ && state_->ended_by_failure.load();
}

std::size_t test_thread_stack_size() {
    static const std::size_t size = [] {
        std::size_t bytes = std::size_t{2} * 1024 * 1024;
        if (auto value = platform::env_text("ZELK_MIN_STACK")) {
            // Plain digits only, no sign; anything else leaves the default.
            const auto parsed = parse_decimal_u64(*value);
            if (parsed && value->front() != '+' &&
                parsed.value() <= std::numeric_limits<std::size_t>::max()) {
                bytes = static_cast<std::size_t>(parsed.value());
            }
        }
        return platform::usable_stack_size(bytes);
    }();
    return size;
}

TestOutcome derive_outcome(const TestDescriptor& descriptor, const PanicPayload* payload,
                           const std::optional<TestTimeLimits>& time_limits,
                           const std::optional<Duration>& exec_time) {
    const PanicExpectation& expectation = descriptor.panic_expectation;
    bool passed = false;
    switch (expectation.kind) {
    case PanicExpectation::Kind::None:
        if (payload != nullptr) {
            return TestOutcome::failed();
        }
        passed = true;
        break;
    case PanicExpectation::Kind::Any:
    case PanicExpectation::Kind::WithMessage:
        if (payload == nullptr) {
            std::string message = "test did not panic as expected";
            if (!descriptor.source_path.empty()) {
                message += " at ";
                message += descriptor.source_path;
                message += ':' + std::to_string(descriptor.start_line) + ':' +
                           std::to_string(descriptor.start_col);
            }
            return TestOutcome::failed_with_message(std::move(message));
        }
        if (expectation.kind == PanicExpectation::Kind::WithMessage) {
            std::optional<std::string_view> text = payload->text();
            if (!text) {
                return TestOutcome::failed_with_message(
                    "expected panic with string value,\n found non-string value: `" +
                    payload->type().to_string() +
                    "`\n     expected substring: " + quoted(expectation.expected));
            }
            if (text->find(expectation.expected) == std::string_view::npos) {
                return TestOutcome::failed_with_message(
                    "panic did not contain expected string\n      panic message: " + quoted(*text) +
                    "\n expected substring: " + quoted(expectation.expected));
            }
        }
        passed = true;
        break;
    }
    if (passed && time_limits && exec_time && time_limits->ensure_time &&
        is_critical(*time_limits, descriptor.kind, *exec_time)) {
        return TestOutcome::timed_out();
    }
    return TestOutcome::ok();
}

bool report_exit_of_running_test(const std::string& message) {
    RunningTest* running = std::exchange(tls_running_test, nullptr);
    if (running == nullptr) {
        return false;
    }
    std::string output = running->capture != nullptr ? running->capture->copy() : std::string();
    // Set before the result is sent, so the scheduler sees it with the result.
    ending_test.store(running->id);
    process_ending.store(true);
    (void)running->sender->send(FinishedTest{running->id, *running->descriptor,
                                             TestOutcome::failed_with_message(message),
                                             std::nullopt, std::move(output)});
    return true;
}

bool process_is_ending() {
    return process_ending.load();
}

bool ended_the_process(TestId id) {
    return process_ending.load() && ending_test.load() == id;
}

std::string output_of_started_test(StartedTest& slot, TestId id) {
    std::lock_guard lock(slot.mutex);
    if (!slot.occupied || slot.id != id || slot.capture == nullptr) {
        return {};
    }
    return slot.capture->copy();
}

void read_running_test_tags(std::uintptr_t (&tags)[2]) {
    const RunningTest* running = tls_running_test;
    tags[0] = running != nullptr ? static_cast<std::uintptr_t>(running->id) + 1 : 0;
    tags[1] = reinterpret_cast<std::uintptr_t>(current_capture_address());
}

std::vector<RunningTestAtCrash> take_running_tests_at_crash(const std::uintptr_t (&tags)[2]) {
    std::vector<RunningTestAtCrash> taken;
    for (StartedTest* slot = started_slots.load(std::memory_order_acquire); slot != nullptr;
         slot = slot->next) {
        std::lock_guard lock(slot->mutex);
        if (!slot->occupied || slot->reported_by_crash) {
            continue;
        }
        slot->reported_by_crash = true;
        const bool culprit =
            (tags[0] != 0 && static_cast<std::uintptr_t>(slot->id) + 1 == tags[0]) ||
            (tags[1] != 0 && reinterpret_cast<std::uintptr_t>(slot->capture) == tags[1]);
        taken.push_back(RunningTestAtCrash{
            slot->id, *slot->descriptor,
            slot->capture != nullptr ? slot->capture->copy() : std::string(), culprit});
    }
    // The culprit first, the others in the order they started.
    std::stable_sort(taken.begin(), taken.end(),
                     [](const RunningTestAtCrash& a, const RunningTestAtCrash& b) {
                         return a.culprit != b.culprit ? a.culprit : a.id < b.id;
                     });
    return taken;
}

namespace {

/// A test run on the calling thread: its result, not sent yet, and its capture.
struct JobRun {
    FinishedTest finished;
    CaptureHandle capture;
    /// A crash report has already sent this test's result (not finished).
    bool reported_by_crash = false;
    /// The record of non-fatal failures the body ran with.
    std::shared_ptr<FailureRecord> record{};
};

JobRun run_job(TestJob& job) {
    if (!job.capture) {
        job.capture = std::make_shared<CaptureBuffer>();
    }
    // The job stays with the caller until the test has left its slot.
    enter_started(job, true);
    RunningTest running{job.id, &job.descriptor, &job.sender, job.capture.get()};
    tls_running_test = &running;
    std::optional<std::string> skipped;
    BodyRun run = run_body(
        job.descriptor, job.no_capture, job.time_limits.has_value(),
        [&job, &skipped]() -> std::optional<PanicPayload> {
            std::optional<TestResult> result;
            try {
                result = job.body.is_test() ? job.body.call_test()
                                            : run_benchmark_once(job.body.bench_fn);
            } catch (const SkipRequest& request) {
                skipped = request.reason();
                return std::nullopt;
            }
            return failure_from_result(job.descriptor, std::move(*result));
        },
        std::move(job.capture), std::move(job.record));
    tls_running_test = nullptr;
    if (!leave_started(job)) {
        // A crash report has sent this test's result (not finished).
        return JobRun{
            FinishedTest{
                job.id, std::move(job.descriptor), TestOutcome::failed(), run.exec_time, {}},
            std::move(run.capture), true, std::move(run.record)};
    }
    TestOutcome outcome;
    if (run.nonfatal_failures > 0) {
        // Failed checks were reported into the output as they happened; the failures
        // section shows them. Whatever else the body did, the test failed.
        outcome = TestOutcome::failed();
        if (!run.failure && job.descriptor.panic_expectation.kind != PanicExpectation::Kind::None) {
            outcome = derive_outcome(job.descriptor, nullptr, job.time_limits, run.exec_time);
        }
    } else if (skipped) {
        outcome = TestOutcome::ignored();
        if (!skipped->empty()) {
            job.descriptor.ignore_message = keep_for_the_run(std::move(*skipped));
        }
    } else {
        outcome = derive_outcome(job.descriptor, run.failure ? &*run.failure : nullptr,
                                 job.time_limits, run.exec_time);
    }
    std::string output = run.take_output();
    return JobRun{FinishedTest{job.id, std::move(job.descriptor), std::move(outcome), run.exec_time,
                               std::move(output)},
                  std::move(run.capture), false, std::move(run.record)};
}

void send_result(const ResultSender& sender, FinishedTest&& finished, CaptureHandle capture) {
    if (!sender.send(std::move(finished))) {
        // The run has ended (a reporting error closed the channel) and its error message
        // may be on its way out: the failure's report goes into this test's own buffer,
        // which nobody reads any more, so nothing reaches the console after that message.
        set_current_capture(capture ? std::move(capture) : std::make_shared<CaptureBuffer>());
        panic_static("failed to send the test result: the run has stopped receiving results");
    }
}

} // namespace

void send_job_result(TestJob& job, FinishedTest finished) {
    if (leave_started(job)) {
        send_result(job.sender, std::move(finished), std::move(job.capture));
    }
}

void run_in_process(TestJob job) {
    JobRun run = run_job(job);
    if (run.reported_by_crash) {
        return;
    }
    send_result(job.sender, std::move(run.finished), std::move(run.capture));
}

void run_on_reused_thread(TestJob& job, CaptureHandle& spare_capture,
                          std::shared_ptr<FailureRecord>& spare_record,
                          std::atomic<bool>* stop_on_failure) {
    // The name the harness reports only: naming the thread for the system too would be
    // a system call per test (a worker keeps the name it was started with).
    set_current_thread_display_name(job.descriptor.name.text());
    std::vector<std::function<void()>> callbacks;
    tls_exit_callbacks = &callbacks;
    JobRun run = run_job(job);
    // As on a thread of its own, the checks registered for the thread's end run after
    // the body, with no capture installed, and a failure in them is a late failure.
    bool late_failure = false;
    try {
        run_exit_callbacks(callbacks);
    } catch (...) {
        detail::report_escaped_exception(std::current_exception(), "<unknown>", 0, 0);
        late_failure = true;
    }
    tls_exit_callbacks = nullptr;
    set_current_capture(nullptr);
    spare_record = std::move(run.record);
    if (run.reported_by_crash) {
        return;
    }
    if (run.capture.use_count() == 1) {
        // Its bytes were moved out and no thread of the test holds it: the next test
        // on this worker captures into it.
        spare_capture = std::move(run.capture);
    }
    FinishedTest& finished = run.finished;
    if (late_failure && finished.outcome.kind == TestOutcome::Kind::Ok) {
        finished.outcome = TestOutcome::failed_with_message("panicked after reporting success");
    }
    if (stop_on_failure != nullptr && finished.outcome.is_failure()) {
        stop_on_failure->store(true);
    }
    // Moved once, from where the run made it into the channel's ring.
    send_result(job.sender, std::move(finished), nullptr);
}

void send_reused_thread_result(const ResultSender& sender, FinishedTest&& finished) {
    send_result(sender, std::move(finished), nullptr);
}

std::optional<TestThread> start_test(const RunSettings& settings, bool force_ignore, TestId id,
                                     TestEntry entry, ResultSender sender) {
    TestDescriptor& descriptor = entry.descriptor;
    if (force_ignore || descriptor.ignore) {
        if (!sender.send(FinishedTest{
                id, std::move(descriptor), TestOutcome::ignored(), std::nullopt, {}})) {
            panic_static("failed to send the test result: the run has stopped receiving results");
        }
        return std::nullopt;
    }
    if (entry.body.kind == TestBody::Kind::StaticBenchFn) {
        run_benchmark(id, descriptor, entry.body.bench_fn, settings.no_capture, sender);
        return std::nullopt;
    }

    TestJob job{std::move(descriptor), std::move(sender), entry.body, settings.time_limits, id,
                settings.no_capture};
    if (settings.isolate_processes) {
        job.child = std::make_shared<ChildControl>();
    }
    auto spawned = ThreadLauncher::spawn_test(std::move(job));
    if (auto* thread = std::get_if<TestThread>(&spawned)) {
        return std::move(*thread);
    }
    if (auto* job = std::get_if<TestJob>(&spawned)) {
        // No thread could be created for now: the test runs here instead.
        job->child ? run_in_child_process(std::move(*job)) : run_in_process(std::move(*job));
        return std::nullopt;
    }
    panic("failed to spawn thread to run test: " + std::get<ThreadSpawnError>(spawned).message);
}

void join_test(std::optional<TestThread>& handle, FinishedTest& finished) {
    if (!handle) {
        return;
    }
    bool ended_by_failure = handle->join();
    handle.reset();
    if (ended_by_failure && finished.outcome.kind == TestOutcome::Kind::Ok) {
        finished.outcome = TestOutcome::failed_with_message("panicked after reporting success");
    }
}

} // namespace zelk::detail
