/*
 * Writes bytes to standard output or error through their file descriptors, and turns an errno
 * value into an IoError that pairs the system's text with a kind.
 */
#include "platform/stdio.hpp"
#include "platform/posix/os_error.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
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

// May write fewer than size bytes, as write(2) can; the caller has to go on with the rest.
IoResult<std::size_t> write_some(StdHandle handle, const char* data, std::size_t size) {
    int fd = handle == StdHandle::Output ? STDOUT_FILENO : STDERR_FILENO;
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

void exit_now(int status) {
    ::_exit(status);
}

} // namespace zelk::detail::platform
