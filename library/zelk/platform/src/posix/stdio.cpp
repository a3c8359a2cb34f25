#include "platform/stdio.hpp"
#include "platform/posix/os_error.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace zelk::detail::platform {

namespace {
IoErrorKind kind_of(int code) {
    switch (code) {
    case EPIPE:
        return IoErrorKind::BrokenPipe;
    case ENOSPC:
        return IoErrorKind::StorageFull;
    case EACCES:
    case EPERM:
        return IoErrorKind::PermissionDenied;
    case ENOENT:
        return IoErrorKind::NotFound;
    case EINTR:
        return IoErrorKind::Interrupted;
    default:
        return IoErrorKind::Other;
    }
}
} // namespace

IoError os_error(int code) {
    return IoError::from_os(code, std::strerror(code), kind_of(code));
}

namespace {
/// Where StdHandle::Output writes go: descriptor 1, or its copy (write_output_through_copy).
std::atomic<int> output_descriptor{STDOUT_FILENO};
/// The copy, once made; never closed, as a writer may have just read its number, and
/// made again over the same number for each later use.
int output_copy = -1;

/// A child a test forks is not the run: it writes to its own descriptor 1, and holds no
/// copy of the run's standard output (a reader of the run's output would wait for a
/// helper that outlives it). Only the forking thread exists in the child, so no writer
/// can be holding the copy's number.
void forget_output_copy_in_forked_child() {
    output_descriptor.store(STDOUT_FILENO, std::memory_order_relaxed);
    if (output_copy >= 0) {
        ::close(output_copy);
        output_copy = -1;
    }
}
} // namespace

void write_output_through_copy(bool on) {
    if (!on) {
        output_descriptor.store(STDOUT_FILENO, std::memory_order_relaxed);
        return;
    }
    static const bool fork_hooked = [] {
        return ::pthread_atfork(nullptr, nullptr, &forget_output_copy_in_forked_child) == 0;
    }();
    (void)fork_hooked;
    const int copy = output_copy < 0 ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3)
                                     : ::dup3(STDOUT_FILENO, output_copy, O_CLOEXEC);
    if (copy < 0) {
        return; // descriptor 1 is not open: its writes fail as they would anyway
    }
    output_copy = copy;
    output_descriptor.store(copy, std::memory_order_relaxed);
}

IoResult<std::size_t> write_some(StdHandle handle, const char* data, std::size_t size) {
    int fd = handle == StdHandle::Output ? output_descriptor.load(std::memory_order_relaxed)
                                         : STDERR_FILENO;
    return retry_interrupted([&] { return ::write(fd, data, size); });
}

// Once SIGPIPE is ignored, writing to a closed pipe fails with EPIPE, which kind_of maps to
// BrokenPipe.
void ignore_broken_pipe_signal() {
    std::signal(SIGPIPE, SIG_IGN);
}

bool is_terminal(StdHandle handle) {
    return ::isatty(handle == StdHandle::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

void flush_c_stream_at_exit(std::FILE* stream) {
    // _exit drops what a C stream buffers, so it is flushed here first. The stream's
    // lock may be held by another thread: one in the middle of a printf (it lets go in
    // a moment), or one that will never let go (stopped for good, or blocked writing
    // into a pipe nobody reads). fflush would wait for it, for ever in the second case,
    // so the lock is only tried, for a bounded while (20 ms at most), and a stream still
    // locked after it keeps its bytes: an end that loses them beats one that never
    // comes. The stdio locks are recursive, so a thread that holds the lock itself gets
    // it at once; that is why this is no place for a signal handler, which may have
    // interrupted that very thread inside a stdio call.
    constexpr int kAttempts = 20;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (::ftrylockfile(stream) == 0) {
            (void)std::fflush(stream);
            ::funlockfile(stream);
            return;
        }
        const timespec pause{0, 1000L * 1000L}; // one millisecond
        (void)::nanosleep(&pause, nullptr);
    }
}

void exit_now(int status) {
    flush_c_stream_at_exit(stdout);
    flush_c_stream_at_exit(stderr);
    ::_exit(status);
}

} // namespace zelk::detail::platform
