/*
 * Runs a program as a child process joined to this one by a pipe, and holds both sides of that
 * link. The parent spawns the child, reads the pipe until its end, then reaps the child and turns
 * its wait status into a signal or an exit code. The child learns the pipe's descriptor number
 * from an environment variable, checks it and writes its bytes there. The number stays meaningful
 * because fork and exec keep descriptor numbers. Reaping comes last: it closes the reader and
 * gives up the process id that the stop and kill calls rely on.
 */
#include "platform/child_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "base/numbers.hpp"
#include "platform/env.hpp"
#include "platform/fault.hpp"
#include "platform/file_handle.hpp"

extern char** environ;

namespace zelk::detail::platform {

namespace {

std::string errno_text(int error) {
    return std::strerror(error);
}

/// Whether the environment entry `entry` ("NAME=value") is one of `names`.
bool is_named(const char* entry, const std::vector<std::string_view>& names) {
    const std::string_view text(entry);
    // An entry without '=' gives npos here, and substr then takes the whole entry as the name.
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    for (std::string_view unset : names) {
        if (name == unset) {
            return true;
        }
    }
    return false;
}

/// The result pipe of this process, when it is a child of the process-per-test mode.
int result_pipe_fd = -1;

void close_result_pipe_in_forked_child() {
    if (result_pipe_fd >= 0) {
        ::close(result_pipe_fd);
        // Forgotten as well as closed: a child forked from this child runs the handler again, and
        // would otherwise close whatever file has since taken the number.
        result_pipe_fd = -1;
    }
}

} // namespace

std::string current_executable_path() {
#if defined(__linux__)
    std::string path(256, '\0');
    while (true) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) {
            break;
        }
        // readlink cuts a long path short without an error, so a result that fills the buffer may
        // be incomplete. With 256 bytes, a count of 255 is accepted, while 256 leads to another
        // try with 512.
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
#endif
    // Without the link, the first process argument stands in; it may be a relative path or a bare
    // name.
    std::vector<RawArgument> arguments = process_arguments();
    return arguments.empty() ? std::string() : arguments.front().bytes;
}

// The first argument is the path handed to execve, which does no PATH search, so the list must not
// be empty. A failed exec is not reported here: the child exits with 127. On success the caller
// owns the reading end until reap_child closes it.
Expected<ChildProcess, std::string> spawn_child(const std::vector<std::string>& arguments,
                                                const std::vector<std::string_view>& unset,
                                                const char* pipe_variable,
                                                const std::vector<std::string>& added) {
    int ends[2];
    // Both ends closed on exec: a child started meanwhile by another thread must not
    // keep this pipe open. The child clears the flag on its own end after the fork.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return unexpected("could not create a pipe: " + errno_text(errno));
    }
    FileHandle reader(ends[0]);
    FileHandle writer(ends[1]);
    // Everything the child needs is made before the fork: after it, the child calls
    // only async-signal-safe functions.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const std::string pipe_entry = std::string(pipe_variable) + "=" + std::to_string(ends[1]);
    // Inherited entries for the pipe variable and for each added name are dropped too, so that the
    // child does not find an older value ahead of the new one.
    std::vector<std::string_view> replaced(unset);
    replaced.emplace_back(pipe_variable);
    for (const std::string& entry : added) {
        replaced.push_back(std::string_view(entry).substr(0, entry.find('=')));
    }
    std::vector<char*> envp;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!is_named(*entry, replaced)) {
            envp.push_back(*entry);
        }
    }
    for (const std::string& entry : added) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(const_cast<char*>(pipe_entry.c_str()));
    envp.push_back(nullptr);
    // Taken before the fork, for the child to compare with its own parent's id.
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        return unexpected("could not start a process: " + errno_text(error));
    }
    if (pid == 0) {
#if defined(__linux__)
        // The child goes when the parent does (killed without a chance to end it).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
#else
        (void)parent;
#endif
        // A signal mask survives both fork and exec; without this the program would start with
        // whatever signals the forking thread had blocked.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::fcntl(ends[1], F_SETFD, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // While the parent holds a writing end, its reads would wait for more bytes even after the
    // child has gone.
    writer.reset(); // the child's end
    return ChildProcess{static_cast<std::intptr_t>(pid), reader.release()};
}

// A result of 0 means that every writing end is closed.
IoResult<std::size_t> read_child_pipe(const ChildProcess& child, char* buffer, std::size_t size) {
    while (true) {
        const ssize_t n = ::read(static_cast<int>(child.reader), buffer, size);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            return unexpected(IoError::from_os(errno, errno_text(errno), IoErrorKind::Other));
        }
    }
}

void stop_child(const ChildProcess& child) {
    ::kill(static_cast<pid_t>(child.process), SIGTERM);
}

void kill_child(const ChildProcess& child) {
    ::kill(static_cast<pid_t>(child.process), SIGKILL);
}

// WNOWAIT leaves the ended child unreaped: its id cannot pass to another process yet, and
// reap_child can still collect the status.
void await_child_end(const ChildProcess& child) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child.process), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
}

ChildEnd reap_child(ChildProcess& child) {
    // Closed before the wait, so that a child blocked on a full pipe is woken by a failing write
    // instead of keeping both processes waiting.
    if (child.reader >= 0) {
        ::close(static_cast<int>(child.reader));
        child.reader = -1;
    }
    int status = 0;
    while (::waitpid(static_cast<pid_t>(child.process), &status, 0) < 0) {
        if (errno != EINTR) {
            return ChildEnd{0, 127};
        }
    }
    // Only one field of the result carries news: death by SIGTERM gives {15, 0}, exit status 3
    // gives {0, 3}.
    if (WIFSIGNALED(status)) {
        return ChildEnd{WTERMSIG(status), 0};
    }
    return ChildEnd{0, static_cast<std::uint32_t>(WEXITSTATUS(status))};
}

std::optional<std::string> describe_child_crash(const ChildEnd& end) {
    // A plain exit is no crash, whatever its status.
    if (end.signal == 0) {
        return std::nullopt;
    }
    if (end.signal == SIGKILL) {
        return std::string("killed (SIGKILL)");
    }
    if (has_fault_words(end.signal)) {
        FaultRecord record;
        record.signal = end.signal;
        return describe_fault(record);
    }
    return "fatal signal " + std::to_string(end.signal);
}

std::optional<std::intptr_t> result_pipe_from_environment(const char* pipe_variable) {
    const char* value = std::getenv(pipe_variable);
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto parsed = parse_decimal_u64(value);
    // The bound also keeps the cast to int in range.
    if (!parsed || parsed.value() > 1'000'000) {
        return std::nullopt;
    }
    const int fd = static_cast<int>(parsed.value());
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        return std::nullopt; // not an open pipe
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // The test's own children see neither the pipe nor the variable; one it forks (and
    // that may outlive it) does not hold the pipe open either, so the parent sees its end
    // when this process ends.
    ::unsetenv(pipe_variable);
    result_pipe_fd = fd;
    // Fork handlers cannot be taken back, so the static registers this one once however often the
    // function is called.
    static const bool fork_hooked = [] {
        return ::pthread_atfork(nullptr, nullptr, &close_result_pipe_in_forked_child) == 0;
    }();
    (void)fork_hooked;
    return static_cast<std::intptr_t>(fd);
}

IoStatus write_result_pipe(std::intptr_t pipe, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(pipe), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return unexpected(IoError::from_os(errno, errno_text(errno), IoErrorKind::Other));
        }
        // A pipe may take only part of the bytes: if 4 of 10 went through, the next round offers
        // the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace zelk::detail::platform
