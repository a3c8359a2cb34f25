#pragma once
/// A supervised run: the tests run in a worker process, a fork of this one, and this
/// process reports them. The worker runs the scheduler as a run in one process would and
/// sends every event over a pipe (WorkerEventSender); the supervisor hands them to the
/// run's handler. Whatever a test does to its process (a crash with the handlers taken
/// away, exec, _exit, memory exhaustion, closed descriptors) cannot take the report with
/// it: the supervisor names the tests that were running, and a new worker, forked from
/// the supervisor, runs the tests that had not started. POSIX only (fork).

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/events.hpp"
#include "base/records.hpp"
#include "engine/child_protocol.hpp"
#include "output/stdstream.hpp"
#include "platform/file_handle.hpp"

namespace zelk::detail {

/// The status a worker ends with when it can no longer reach its supervisor (the pipe
/// closed under it): the supervisor tells it from a test's own exit by the missing end.
inline constexpr int kWorkerLostPipeStatus = 125;

/// The worker's event handler: each event as one frame into a buffer that leaves at each
/// wait of the scheduler (and when it is full), so the frames cost no system call and no
/// lock of their own (only the scheduler's thread delivers events). It is also where the
/// worker's standard output goes (send_standard_output_to): those bytes leave at once,
/// after the frames before them when the scheduler's thread writes them, in a frame of
/// their own from any other thread (the pipe's writes are locked).
class WorkerEventSender final : public RunEventHandler, public OutputStream {
public:
    /// `at_once`: each frame leaves as it is made, for a run without capture, whose tests
    /// write to the same pipe from their own threads at any moment (a test may start
    /// before the scheduler next waits).
    WorkerEventSender(platform::FileHandle events, bool at_once);
    IoStatus on_event(RunEvent&& event) override;
    IoStatus on_idle() override;
    IoStatus write_all(std::string_view bytes) override;
    IoStatus flush() override { return {}; }
    /// The run's last frame, sent at once.
    IoStatus end(const WorkerRunEnd& end);

private:
    /// Writes the held frames out.
    IoStatus send();

    platform::FileHandle events_;
    std::thread::id owner_;
    bool at_once_;
    /// One write into the pipe at a time.
    std::mutex write_mutex_;
    /// The frames the scheduler's thread has appended since the last send.
    std::string buffer_;
};

/// What the worker process does: runs the plan's tests with the sender as its handler
/// and ends the process.
class SupervisedWorker {
public:
    virtual ~SupervisedWorker() = default;
    [[noreturn]] virtual void run(platform::FileHandle events, const RunPlan& plan,
                                  std::vector<TestEntry> entries) = 0;
};

/// How a supervised run ended.
struct SupervisedEnd {
    /// Fail-fast, a crash report or a test that ended the process stopped it.
    bool stopped_early = false;
    /// A worker died without its end: the tests it ran then were failed, and the run went
    /// on in a new one.
    bool worker_died = false;
    /// The worker reported a crash and then ended by this signal: the supervisor ends
    /// the same way once its reports are finished.
    std::optional<int> crash_signal{};
    /// The run failed in the worker with a panic of the harness (its report written
    /// there): the supervisor ends as run_main does after one.
    bool panicked = false;
};

/// Runs the tests in worker processes and hands their events to `handler`. Nothing when
/// no worker can be started (the caller runs the tests itself); else how the run ended,
/// or the handler's first I/O error (the worker is killed then). `console_output`: the
/// bytes the worker's standard output took go to standard output (else to standard
/// error, as the report there is a document a stray byte would break).
std::optional<IoResult<SupervisedEnd>> supervise_run(const RunPlan& plan,
                                                     std::vector<TestEntry>& entries,
                                                     RunEventHandler& handler,
                                                     SupervisedWorker& worker, bool console_output);

} // namespace zelk::detail
