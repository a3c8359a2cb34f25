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

/// Every test started and not finished yet (from before its thread starts until its
/// result is sent), for a crash report. Never destroyed: threads left behind may still
/// leave it after main returns.
std::mutex started_mutex;
std::vector<StartedTest*>& started_tests() {
    static auto* tests = new std::vector<StartedTest*>();
    return *tests;
}

} // namespace

/// A test on the list of started ones.
struct StartedTest {
    TestId id;
    TestDescriptor descriptor;
    CaptureBuffer* capture;
    /// Set by a crash report that sent this test's result already (under started_mutex).
    bool reported_by_crash = false;
};

namespace {

/// Puts the job's test on the list of started tests (once).
void enter_started(TestJob& job) {
    if (job.started != nullptr) {
        return;
    }
    if (!job.capture) {
        job.capture = std::make_shared<CaptureBuffer>();
    }
    job.started = new StartedTest{job.id, job.descriptor, job.capture.get()};
    std::lock_guard lock(started_mutex);
    started_tests().push_back(job.started);
}

/// Takes the test off the list; false when a crash report has sent its result.
bool leave_started(StartedTest*& test) {
    bool reported = false;
    {
        std::lock_guard lock(started_mutex);
        std::vector<StartedTest*>& tests = started_tests();
        auto it = std::find(tests.begin(), tests.end(), test);
        if (it != tests.end()) {
            *it = tests.back();
            tests.pop_back();
        }
        reported = test->reported_by_crash;
    }
    delete std::exchange(test, nullptr);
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
        platform::prepare_thread_for_faults();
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
        platform::release_thread_fault_stack();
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
        // On the list before the thread starts: a crash from now on reports it.
        enter_started(job);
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
                (void)leave_started(taken->started);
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
    }
    return state_ && state_->ended_by_failure.load();
}

std::size_t test_thread_stack_size() {
    static const std::size_t size = [] {
        std::size_t bytes = 2 * 1024 * 1024;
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
    process_ending.store(true);
    (void)running->sender->send(FinishedTest{running->id, *running->descriptor,
                                             TestOutcome::failed_with_message(message),
                                             std::nullopt, std::move(output)});
    return true;
}

bool process_is_ending() {
    return process_ending.load();
}

void read_running_test_tags(std::uintptr_t (&tags)[2]) {
    const RunningTest* running = tls_running_test;
    tags[0] = running != nullptr ? static_cast<std::uintptr_t>(running->id) + 1 : 0;
    tags[1] = reinterpret_cast<std::uintptr_t>(current_capture_address());
}

std::vector<RunningTestAtCrash> take_running_tests_at_crash(const std::uintptr_t (&tags)[2]) {
    std::lock_guard lock(started_mutex);
    std::vector<RunningTestAtCrash> taken;
    for (StartedTest* running : started_tests()) {
        if (running->reported_by_crash) {
            continue;
        }
        running->reported_by_crash = true;
        const bool culprit =
            (tags[0] != 0 && static_cast<std::uintptr_t>(running->id) + 1 == tags[0]) ||
            (tags[1] != 0 && reinterpret_cast<std::uintptr_t>(running->capture) == tags[1]);
        taken.push_back(RunningTestAtCrash{
            running->id, running->descriptor,
            running->capture != nullptr ? running->capture->copy() : std::string(), culprit});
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
};

JobRun run_job(TestJob& job) {
    if (!job.capture) {
        job.capture = std::make_shared<CaptureBuffer>();
    }
    enter_started(job);
    RunningTest running{job.id, &job.descriptor, &job.sender, job.capture.get()};
    tls_running_test = &running;
    std::optional<std::string> skipped;
    BodyRun run = run_body(
        job.descriptor, job.no_capture, job.time_limits.has_value(),
        [&job, &skipped]() -> std::optional<PanicPayload> {
            std::optional<TestResult> result;
            try {
                result = job.body.kind == TestBody::Kind::StaticTestFn ||
                                 job.body.kind == TestBody::Kind::ContextTestFn
                             ? job.body.call_test()
                             : run_benchmark_once(job.body.bench_fn);
            } catch (const SkipRequest& request) {
                skipped = request.reason();
                return std::nullopt;
            }
            return failure_from_result(job.descriptor, std::move(*result));
        },
        std::move(job.capture));
    tls_running_test = nullptr;
    if (!leave_started(job.started)) {
        // A crash report has sent this test's result (not finished).
        return JobRun{
            FinishedTest{
                job.id, std::move(job.descriptor), TestOutcome::failed(), run.exec_time, {}},
            std::move(run.capture), true};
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
                  std::move(run.capture)};
}

void send_result(const ResultSender& sender, FinishedTest finished, CaptureHandle capture) {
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
    if (leave_started(job.started)) {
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

std::optional<FinishedTest> run_on_reused_thread(TestJob& job) {
    set_current_thread_name(std::string(job.descriptor.name.text()));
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
    if (run.reported_by_crash) {
        return std::nullopt;
    }
    if (late_failure && run.finished.outcome.kind == TestOutcome::Kind::Ok) {
        run.finished.outcome = TestOutcome::failed_with_message("panicked after reporting success");
    }
    return std::move(run.finished);
}

void send_reused_thread_result(const ResultSender& sender, FinishedTest finished) {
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
