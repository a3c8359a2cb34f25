#pragma once
/// The worker process of a supervised run: the process that runs the tests is a fork of
/// the one that reports them, and sends it its events over a pipe. The supervisor learns
/// from the pipe's end and the worker's status how the worker ended, whatever a test did
/// to it. POSIX only; elsewhere no worker can be started and the run stays in one process.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/io.hpp"
#include "platform/file_handle.hpp"

namespace zelk::detail::platform {

/// One side of a fork_worker: in the supervisor the worker's process id and the pipe's
/// reading end; in the worker (pid 0) the writing end.
struct WorkerSide {
    bool in_worker = false;
    int pid = 0;
    FileHandle events{};
};

/// Forks the worker: a pipe whose ends are closed at exec (a worker that executes another
/// program leaves the pipe ended without the run's end), the worker killed when the
/// supervisor dies. Nothing when the system has no fork (Windows) or it failed.
std::optional<WorkerSide> fork_worker();

/// In the worker: whether its end of the pipe is still the pipe (a test may have closed
/// it and opened a file of its own that took the number).
bool worker_events_intact(const FileHandle& events);

/// Reads what the worker wrote: 0 at the pipe's end. Interrupted reads come back as
/// IoErrorKind::Interrupted, so the caller can look at a stop request.
IoResult<std::size_t> read_worker_events(const FileHandle& events, char* buffer, std::size_t size);
/// Waits at most `milliseconds` for the pipe to have bytes or its end; false on time-out
/// or an interrupting signal.
bool wait_for_worker_events(const FileHandle& events, int milliseconds);

/// How a worker ended.
struct WorkerEnd {
    enum class Kind {
        /// It ended with `value` as its status.
        Exited,
        /// A signal (`value`) ended it.
        Signalled,
        /// It is another program now: a test called exec (it was killed after).
        Replaced,
        /// It closed the pipe and went on running (it was killed after).
        Abandoned,
    };
    Kind kind = Kind::Exited;
    int value = 0;
};

/// Once the events pipe has ended: waits for the worker, which may need a moment after
/// the pipe ends; one still running after that is told apart (a new program, or the
/// same one that closed its descriptors) and killed.
WorkerEnd collect_worker(int pid);

/// Descriptor 1 becomes a copy of descriptor 2: in the worker, so that bytes a test
/// writes straight to its standard output land beside the run's errors, not inside a
/// machine-readable report; in the supervisor once that report is complete, for what the
/// program prints after it (exit handlers, static destructors). Not counted as a redirection of the
/// program's own: the caller tells the C stream capture about the new descriptor.
void point_output_at_error();

/// In the supervisor: the stop requests (SIGTERM, SIGINT, SIGHUP, SIGQUIT) are noted
/// instead of ending the process; the supervisor hands them to the worker.
void note_stop_requests_in_supervisor();
/// The stop request noted since the last call (0: none).
int take_stop_request();
/// Sends the signal to the worker.
void signal_worker(int pid, int signal);

/// Ends the supervisor the way its worker ended by the signal (status 128 + signal for a
/// shell), after its reports.
[[noreturn]] void end_like_worker(int signal);

} // namespace zelk::detail::platform
