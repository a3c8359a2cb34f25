#include "platform/worker_process.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include "base/numbers.hpp"
#include "platform/fault.hpp"
#include "platform/posix/os_error.hpp"

namespace zelk::detail::platform {

namespace {

std::atomic<int> noted_stop{0};

/// The worker's end of the events pipe: a child a test forks does not hold it, so the
/// supervisor sees the worker's end when the worker ends, whatever its children do.
int worker_events = -1;
/// What the worker's end of the pipe is, to tell it from a file a test opened over its
/// number after closing it.
struct stat worker_events_file {};

void close_worker_events_in_forked_child() {
    if (worker_events >= 0) {
        ::close(worker_events);
        worker_events = -1;
    }
}

void note_stop(int signal) {
    noted_stop.store(signal);
}

void sleep_milliseconds(long milliseconds) {
    struct timespec left {};
    left.tv_sec = milliseconds / 1000;
    left.tv_nsec = (milliseconds % 1000) * 1000000L;
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

#if defined(__linux__)
/// The program a process runs, as the system names it.
std::string program_of(const char* link) {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink(link, path.data(), path.size());
    if (n < 0) {
        return {};
    }
    path.resize(static_cast<std::size_t>(n));
    return path;
}
#endif

/// How many threads the process has; 0 when the system does not say.
long thread_count() {
#if defined(__linux__)
    long threads = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        constexpr std::string_view kField = "Threads:";
        while (std::fgets(line, sizeof line, status) != nullptr) {
            std::string_view text(line);
            if (!text.starts_with(kField)) {
                continue;
            }
            text.remove_prefix(kField.size());
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
                text.remove_prefix(1);
            }
            while (!text.empty() && text.back() == '\n') {
                text.remove_suffix(1);
            }
            const auto parsed = parse_decimal_u64(text);
            threads = parsed && parsed.value() < 1'000'000 ? static_cast<long>(parsed.value()) : 0;
            break;
        }
        std::fclose(status);
    }
    return threads;
#else
    return 0;
#endif
}

#if defined(__SANITIZE_THREAD__)
constexpr long kRuntimeThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr long kRuntimeThreads = 1;
#else
constexpr long kRuntimeThreads = 0;
#endif
#else
constexpr long kRuntimeThreads = 0;
#endif

} // namespace

std::optional<WorkerSide> fork_worker() {
    // The worker would have only the forking thread: a program that started threads of
    // its own before the run (a logger, a pool its tests hand work to) keeps them in one
    // process with its tests.
    if (thread_count() > 1 + kRuntimeThreads) {
        return std::nullopt;
    }
    int ends[2] = {-1, -1};
#if defined(__linux__)
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
#else
    if (::pipe(ends) != 0) {
        return std::nullopt;
    }
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
#endif
    const pid_t supervisor = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return std::nullopt;
    }
    WorkerSide side;
    if (pid == 0) {
        ::close(ends[0]);
#if defined(__linux__)
        // A worker whose supervisor is gone has nobody to report to.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        if (::getppid() != supervisor) {
            ::_exit(1);
        }
        side.in_worker = true;
        side.events = FileHandle(ends[1]);
        worker_events = ends[1];
        ::fstat(ends[1], &worker_events_file);
        static const bool fork_hooked = [] {
            return ::pthread_atfork(nullptr, nullptr, &close_worker_events_in_forked_child) == 0;
        }();
        (void)fork_hooked;
        return side;
    }
    ::close(ends[1]);
    side.pid = static_cast<int>(pid);
    side.events = FileHandle(ends[0]);
    return side;
}

bool worker_events_intact(const FileHandle& events) {
    struct stat now {};
    return ::fstat(static_cast<int>(events.get()), &now) == 0 &&
           now.st_dev == worker_events_file.st_dev && now.st_ino == worker_events_file.st_ino;
}

IoResult<std::size_t> read_worker_events(const FileHandle& events, char* buffer, std::size_t size) {
    const ssize_t n = ::read(static_cast<int>(events.get()), buffer, size);
    if (n >= 0) {
        return static_cast<std::size_t>(n);
    }
    return os_error(errno);
}

bool wait_for_worker_events(const FileHandle& events, int milliseconds) {
    struct pollfd watched {};
    watched.fd = static_cast<int>(events.get());
    watched.events = POLLIN;
    return ::poll(&watched, 1, milliseconds) > 0;
}

WorkerEnd collect_worker(int pid) {
    const auto ended = [](int status) {
        return WIFSIGNALED(status) ? WorkerEnd{WorkerEnd::Kind::Signalled, WTERMSIG(status)}
                                   : WorkerEnd{WorkerEnd::Kind::Exited, WEXITSTATUS(status)};
    };
    // A worker that executed another program is that program now, which may end soon:
    // it is looked at first.
    const auto replaced = [pid] {
#if defined(__linux__)
        const std::string worker = program_of(("/proc/" + std::to_string(pid) + "/exe").c_str());
        return !worker.empty() && worker != program_of("/proc/self/exe");
#else
        (void)pid;
        return false;
#endif
    };
    bool was_replaced = replaced();
    int status = 0;
    // A worker that ends closes the pipe a moment before the system reports it ended;
    // one still running a little later has lost the pipe and is not left to run on.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const pid_t got = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        if (got == static_cast<pid_t>(pid)) {
            return was_replaced ? WorkerEnd{WorkerEnd::Kind::Replaced, 0} : ended(status);
        }
        was_replaced = was_replaced || replaced();
        if (got < 0 && errno != EINTR) {
            return WorkerEnd{WorkerEnd::Kind::Exited, 0};
        }
        sleep_milliseconds(5);
    }
    const WorkerEnd end{was_replaced ? WorkerEnd::Kind::Replaced : WorkerEnd::Kind::Abandoned, 0};
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
    }
    return end;
}

void point_output_at_error() {
#if defined(__linux__)
    // Not through dup2, which the C stream capture counts as a test's own redirection:
    // the capture takes the new descriptor 1 as the run's (install_stdio_capture again).
    (void)::syscall(SYS_dup3, STDERR_FILENO, STDOUT_FILENO, 0);
#else
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
#endif
}

void note_stop_requests_in_supervisor() {
    struct sigaction action {};
    action.sa_handler = &note_stop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        ::sigaction(signal, &action, nullptr);
    }
}

int take_stop_request() {
    return noted_stop.exchange(0);
}

void signal_worker(int pid, int signal) {
    ::kill(static_cast<pid_t>(pid), signal);
}

void end_like_worker(int signal) {
    FaultRecord record;
    record.signal = signal;
    end_by_fault(record);
}

} // namespace zelk::detail::platform
