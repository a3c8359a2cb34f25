#pragma once
/// Faults that end the process (POSIX fatal signals, Windows exceptions) and the
/// signals that ask it to stop, caught while tests run so that the run's reports can
/// be finished first.
///
/// The handler only records what it knows into storage prepared in advance and wakes
/// the thread blocked in wait_for_fault(); ordinary code then finishes the reports and
/// calls end_by_fault(). A faulting thread waits inside the handler meanwhile, at most
/// kFaultWatchdogSeconds, and then ends the process itself (the reporting may be stuck
/// on state the fault corrupted).

#include <cstdint>
#include <optional>
#include <string>

namespace zelk::detail::platform {

/// How long a faulting thread waits for the reports before it ends the process anyway.
inline constexpr int kFaultWatchdogSeconds = 10;

/// What the handler learnt about a fault.
struct FaultRecord {
    /// The POSIX signal number (SIGABRT for Windows' abort()); 0 for a Windows exception.
    int signal = 0;
    /// The Windows exception code; 0 for a signal.
    std::uint32_t windows_code = 0;
    /// si_code of the signal: tells a division by zero from other arithmetic faults.
    int code = 0;
    /// A segmentation fault at the edge of the faulting thread's stack.
    bool stack_overflow = false;
    /// A request to stop (SIGTERM, SIGINT, a console Ctrl-C or close): no thread is at
    /// fault.
    bool stop_request = false;
    /// A signal sent to the process as a whole (SIGALRM, SIGUSR1, ...) that reached a
    /// thread of the harness's own rather than a test's: its tags name no test.
    bool sent_elsewhere = false;
    /// The two words the tag reader gave on the faulting thread (which test runs there).
    std::uintptr_t tags[2] = {0, 0};
};

/// Reads the calling thread's tags. Runs inside the signal handler: plain loads of
/// thread-locals, nothing that locks or allocates.
using FaultTagReader = void (*)(std::uintptr_t (&tags)[2]);

/// Installs the handlers for the whole process (once) and arms them until disarm: on
/// POSIX every signal whose default action ends the process but SIGKILL, SIGSTOP,
/// SIGPIPE and the real-time ones (SIGTERM, SIGINT, SIGHUP and SIGQUIT are stop
/// requests; a signal that already has a handler, a sanitizer's or the program's own,
/// or that is ignored, is left to it); the
/// unhandled-exception filter, a stack-overflow handler, SIGABRT and the console
/// control handler on Windows. The calling thread is the run's thread: a fault on it
/// cannot be reported by it, so the handler writes `error: ...` to standard error and
/// ends the process at once. Returns false when nothing could be installed.
bool arm_fault_handlers(FaultTagReader reader);
/// Puts the handlers that were there before back. A fault already being reported
/// keeps going.
void disarm_fault_handlers();

/// Blocks until a fault is recorded (its record) or disarm_fault_handlers is called
/// (nothing). Meant for one thread of the run's own, which becomes a reporting thread:
/// a fault on it ends the process at once, as on the run's thread.
std::optional<FaultRecord> wait_for_fault();

/// Gives the calling thread an alternate stack for the handler, so that a stack
/// overflow can be reported too; does nothing where there is no such thing or the
/// thread has one. Pair with release_thread_fault_stack on the same thread.
void prepare_thread_for_faults();
void release_thread_fault_stack();
/// prepare_thread_for_faults for a thread the harness has just started: it is not
/// asked whether it has an alternate stack (one system call less), unless sanitizers
/// are built in, whose runtime gives every thread its own.
void prepare_new_thread_for_faults();
/// Instead of release_thread_fault_stack, for a thread that is about to end and will be
/// joined: the stack stays installed until the thread ends (no system call), and the
/// returned value gives it back through give_back_fault_stack once the thread has been
/// joined (null: nothing to give back). A thread never joined keeps it.
void* keep_fault_stack_until_joined();
void give_back_fault_stack(void* kept);

/// For a thread that runs test after test: keep_thread_signal_mask notes the calling
/// thread's signal mask (before its first test), restore_thread_signal_mask gives it back
/// after each test, so that signals a test blocked and left blocked (a fault among them
/// would end the process unreported) do not stay blocked for the tests after it. On
/// Linux the restore makes its system call only when the thread called pthread_sigmask
/// or sigprocmask with a new mask since (the link wraps both; a call from a shared
/// library the program loads is not seen); on other POSIX systems it makes one after
/// every test; nothing on Windows.
void keep_thread_signal_mask();
void restore_thread_signal_mask();

/// Whether SIGABRT (abort()) is being watched on the calling thread: armed, ours, and
/// not a reporting thread. The std::terminate hook then leaves the captured output
/// where it is for the report.
bool abort_is_reported();

/// The fault in plain words: "segmentation fault (SIGSEGV)", "stack overflow (SIGSEGV)",
/// "abort() called (SIGABRT)", "access violation (0xC0000005)"; a stop request by
/// its name ("SIGTERM", "SIGINT")
std::string describe_fault(const FaultRecord& record);

/// Whether describe_fault has words of its own for the signal (POSIX only).
bool has_fault_words(int signal);

/// Ends the process the way the fault would have: the signal again with its default
/// action (status 128 + signal for a shell), or the exception code as the exit status.
[[noreturn]] void end_by_fault(const FaultRecord& record);

} // namespace zelk::detail::platform
