#pragma once
/// Running one test: starting it (ignored tests answered at once, benchmarks
/// measured on the calling thread, everything else on a named thread of its own),
/// judging its raised failure and joining its thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.hpp"
#include "base/records.hpp"
#include "failures/failure_record.hpp"
#include "output/capture.hpp"
#include "platform/thread.hpp"
#include "zelk/panic.hpp"

namespace zelk::detail {

class ChildControl;

using ResultSender = Sender<FinishedTest>;
using ResultChannel = Channel<FinishedTest>;

/// The handle of a test thread. Move-only; a handle that is never joined releases
/// the thread without waiting for it.
class TestThread {
public:
    TestThread(TestThread&& other) noexcept;
    TestThread& operator=(TestThread&& other) noexcept;
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;
    ~TestThread();

    /// Waits for the thread; true when it ended by a raised failure.
    bool join();

    /// What the test has printed so far into its capture (empty once its body ended or
    /// when it runs without one); the thread goes on running.
    std::string output_so_far() const;

    /// Lets go of a test that ran out of time and returns what it printed so far: a
    /// thread goes on running; a child process is stopped.
    std::string give_up();

private:
    friend struct ThreadLauncher;
    struct State {
        std::atomic<bool> ended_by_failure{false};
        /// The test's capture, set before the thread starts and not changed after.
        std::weak_ptr<CaptureBuffer> capture;
        /// The thread's alternate signal stack, set as it ends; join() gives it back.
        void* fault_stack = nullptr;
        /// The test's child process in the process-per-test mode.
        std::shared_ptr<ChildControl> child;
    };
    TestThread(platform::NativeHandle handle, std::shared_ptr<State> state)
        : handle_(handle), state_(std::move(state)) {}
    std::optional<platform::NativeHandle> handle_;
    std::shared_ptr<State> state_;
};

/// Why a harness thread could not be started.
struct ThreadSpawnError {
    bool would_block = false;
    std::string message;
};

/// The stack size of test threads: 2 MiB, or the decimal byte count in ZELK_MIN_STACK
/// (read once per process; a non-number is ignored).
std::size_t test_thread_stack_size();

/// A place on the list of started tests that a crash report reads.
struct StartedTest;

/// A free place on the list of started tests, for the calling thread to enter its
/// tests in (a reused worker claims one for its life). No lock is taken.
StartedTest* claim_started_slot();
/// Gives the place back; no test may be entered in it.
void release_started_slot(StartedTest* slot);

/// Everything a test thread needs, moved into it.
struct TestJob {
    TestDescriptor descriptor;
    ResultSender sender;
    TestBody body;
    std::optional<TestTimeLimits> time_limits;
    TestId id = 0;
    bool no_capture = false;
    /// The buffer the test's output goes to; made here when not given.
    CaptureHandle capture{};
    /// The test's place on the list of started tests (for a crash report): lent by a
    /// reused worker, or claimed for the job as it is entered.
    StartedTest* started = nullptr;
    /// Whether `started` was claimed for this job (given back as the test leaves).
    bool owns_started_slot = false;
    /// Set in the process-per-test mode: the test runs in a child process.
    std::shared_ptr<ChildControl> child{};
    /// An earlier test's record of non-fatal failures, used again when nothing holds it.
    std::shared_ptr<FailureRecord> record{};
};

/// What the test `id` entered in `slot` has printed so far; empty when the slot holds
/// another test or none.
std::string output_of_started_test(StartedTest& slot, TestId id);

/// Sends a finished job's result from the thread that ran it, unless a crash report has
/// sent it already.
void send_job_result(TestJob& job, FinishedTest finished);

/// Keeps a text for the rest of the process and gives a view of it (for descriptor
/// fields that are views).
std::string_view keep_for_the_run(std::string text);

/// Called on a thread that is ending the process (exit, quick_exit) while tests run:
/// when a test runs on this very thread, sends its result (failed with `message`, with
/// its output so far) and marks the process as ending, and returns true.
bool report_exit_of_running_test(const std::string& message);

/// Whether a test has ended the process (the run stops at its result).
bool process_is_ending();

/// Whether the test `id` is the one that ended the process: the run stops at its result,
/// and delivers those that come before it.
bool ended_the_process(TestId id);

/// The calling thread's tags for a fault report: the test running on it (its id + 1,
/// or 0) and the address of its capture (shared with the threads the test started).
/// Plain loads only: called inside a signal handler.
void read_running_test_tags(std::uintptr_t (&tags)[2]);

/// A test whose body was running when the process crashed.
struct RunningTestAtCrash {
    TestId id;
    TestDescriptor descriptor;
    /// What it printed so far.
    std::string output;
    /// Whether the faulting thread was its own or one it started (by the tags).
    bool culprit;
};

/// The tests running now, the culprit first (by the faulting thread's tags). Each is
/// marked so that it sends no result of its own any more: the crash report sends one.
std::vector<RunningTestAtCrash> take_running_tests_at_crash(const std::uintptr_t (&tags)[2]);

/// Starts one test; returns the thread handle when a thread was started, nothing when
/// the result was already sent on the calling thread.
std::optional<TestThread> start_test(const RunSettings& settings, bool force_ignore, TestId id,
                                     TestEntry entry, ResultSender sender);

/// Runs the job on the calling thread and sends its FinishedTest.
void run_in_process(TestJob job);

/// Runs the job on a reused worker thread as a thread of its own would run it, and
/// sends its result over the job's sender (unless a crash report has sent it): the
/// thread's display name becomes the test's name, and the checks registered with
/// at_test_thread_exit run after the body (a failure in them turns Ok into
/// FailedWithMessage("panicked after reporting success")). A failed result sets
/// `*stop_on_failure` (when given) before it is sent. When no thread of the test holds
/// its capture buffer any more, the buffer, emptied, is left in `spare_capture` for the
/// worker's next test; the test's failure record is left in `spare_record` (run_body
/// uses it again only when nothing else holds it).
void run_on_reused_thread(TestJob& job, CaptureHandle& spare_capture,
                          std::shared_ptr<FailureRecord>& spare_record,
                          std::atomic<bool>* stop_on_failure);

/// Sends a result from a reused worker (an ignored test); a channel that no longer receives is a
/// panic, as in run_in_process.
void send_reused_thread_result(const ResultSender& sender, FinishedTest&& finished);

/// Judges a caught failure payload (or its absence) against the test's expectation
/// and, after an Ok, its time limit.
TestOutcome derive_outcome(const TestDescriptor& descriptor, const PanicPayload* payload,
                           const std::optional<TestTimeLimits>& time_limits,
                           const std::optional<Duration>& exec_time);

/// Joins the test's thread; a failure after it reported success turns Ok into
/// FailedWithMessage("panicked after reporting success").
void join_test(std::optional<TestThread>& handle, FinishedTest& finished);

} // namespace zelk::detail
