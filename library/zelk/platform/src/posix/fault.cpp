#include "platform/fault.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zelk::detail::platform {

namespace {

constexpr int kWatchedSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTERM, SIGINT};
constexpr std::size_t kSignalCount = sizeof(kWatchedSignals) / sizeof(kWatchedSignals[0]);

/// What was installed for each watched signal before, and whether ours replaced it.
struct SavedAction {
    struct sigaction previous {};
    bool ours = false;
};
SavedAction saved_actions[kSignalCount];
std::atomic<bool> installed_any{false};

std::atomic<bool> armed{false};
std::atomic<FaultTagReader> tag_reader{nullptr};
/// The signal of the fault being reported (0: none yet); the first one wins.
std::atomic<int> claimed{0};
FaultRecord record;
/// Set once `record` is complete.
std::atomic<bool> recorded{false};
/// Written by the handler (a fault) or by disarm; read by wait_for_fault.
int wake_pipe[2] = {-1, -1};
constexpr char kFaultByte = 'f';
constexpr char kDisarmByte = 'd';

pthread_t run_thread{};
/// Set on the thread that waits for faults: it reports them, so a fault on it cannot be.
thread_local bool tls_reporting_thread = false;

/// The calling thread's alternate signal stack (when this file made it) and its
/// ordinary stack's lowest address, for telling a stack overflow.
struct ThreadStack {
    void* mapping = nullptr;
    std::size_t mapping_size = 0;
    std::uintptr_t low = 0;
    std::size_t guard = 0;
};
thread_local ThreadStack tls_stack{};

std::size_t page_size() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

bool is_reporting_thread() {
    return tls_reporting_thread || pthread_equal(pthread_self(), run_thread) != 0;
}

/// Plain words for a signal; static text only, as the handler uses it too.
const char* signal_words(int signal, int code, bool stack_overflow) {
    switch (signal) {
    case SIGSEGV:
        return stack_overflow ? "stack overflow (SIGSEGV)" : "segmentation fault (SIGSEGV)";
    case SIGBUS:
        return "bus error (SIGBUS)";
    case SIGILL:
        return "illegal instruction (SIGILL)";
    case SIGFPE:
        if (code == FPE_INTDIV) {
            return "integer division by zero (SIGFPE)";
        }
        if (code == FPE_INTOVF) {
            return "integer overflow (SIGFPE)";
        }
        return "arithmetic fault (SIGFPE)";
    case SIGABRT:
        return "abort() called (SIGABRT)";
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    default:
        return "fatal signal";
    }
}

void write_error(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

/// The signal once more with its default action: the process ends by it.
[[noreturn]] void die_by(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

[[noreturn]] void wait_forever() {
    while (true) {
        ::pause();
    }
}

void sleep_seconds(int seconds) {
    struct timespec left {};
    left.tv_sec = seconds;
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

bool on_own_stack_edge(const siginfo_t* info) {
    if (tls_stack.low == 0) {
        return false;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // The guard pages below the stack, or a big frame that jumped past them.
    constexpr std::uintptr_t kReach = 1024 * 1024;
    const std::uintptr_t top = tls_stack.low + tls_stack.guard + page_size();
    const std::uintptr_t bottom = tls_stack.low > kReach ? tls_stack.low - kReach : 0;
    return address >= bottom && address < top;
}

void on_signal(int signal, siginfo_t* info, void*) {
    const int saved_errno = errno;
    const bool stop = signal == SIGTERM || signal == SIGINT;
    int expected = 0;
    if (!armed.load() || !claimed.compare_exchange_strong(expected, signal)) {
        // Another fault is already being reported (or the run is over): a second stop
        // request ends the process at once, as does a fault on a reporting thread;
        // any other thread waits for the first fault's reporting to end the process.
        if (!armed.load() || stop || is_reporting_thread()) {
            die_by(signal);
        }
        wait_forever();
    }
    record.signal = signal;
    record.code = info != nullptr ? info->si_code : 0;
    record.stop_request = stop;
    record.stack_overflow = signal == SIGSEGV && info != nullptr && on_own_stack_edge(info);
    if (FaultTagReader reader = tag_reader.load(); reader != nullptr && !stop) {
        reader(record.tags);
    }
    recorded.store(true);
    if (!stop && is_reporting_thread()) {
        write_error("error: the test harness itself crashed during the run: ");
        write_error(signal_words(signal, record.code, record.stack_overflow));
        write_error("\n");
        die_by(signal);
    }
    const char byte = kFaultByte;
    while (::write(wake_pipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
    if (stop) {
        errno = saved_errno;
        return; // the run's thread finishes the reports and ends the process
    }
    sleep_seconds(kFaultWatchdogSeconds);
    write_error("error: the reports were not finished in time after ");
    write_error(signal_words(signal, record.code, record.stack_overflow));
    write_error("\n");
    die_by(signal);
}

bool open_wake_pipe() {
    if (wake_pipe[0] >= 0) {
        return true;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        return false;
    }
    for (int fd : fds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    wake_pipe[0] = fds[0];
    wake_pipe[1] = fds[1];
    return true;
}

} // namespace

bool arm_fault_handlers(FaultTagReader reader) {
    if (!open_wake_pipe()) {
        return false;
    }
    tag_reader.store(reader);
    run_thread = pthread_self();
    claimed.store(0);
    recorded.store(false);
    bool any = false;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        SavedAction& saved = saved_actions[i];
        saved.ours = false;
        if (::sigaction(kWatchedSignals[i], nullptr, &saved.previous) != 0) {
            continue;
        }
        const bool has_handler =
            (saved.previous.sa_flags & SA_SIGINFO) != 0 || saved.previous.sa_handler != SIG_DFL;
        if (has_handler) {
            continue; // a sanitizer's, the program's own, or ignored: left as it is
        }
        struct sigaction action {};
        action.sa_sigaction = &on_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (::sigaction(kWatchedSignals[i], &action, nullptr) == 0) {
            saved.ours = true;
            any = true;
        }
    }
    installed_any.store(any);
    armed.store(any);
    prepare_thread_for_faults();
    return any;
}

void disarm_fault_handlers() {
    if (!installed_any.exchange(false)) {
        return;
    }
    if (claimed.load() == 0) {
        armed.store(false);
        for (std::size_t i = 0; i < kSignalCount; ++i) {
            if (saved_actions[i].ours) {
                ::sigaction(kWatchedSignals[i], &saved_actions[i].previous, nullptr);
                saved_actions[i].ours = false;
            }
        }
    }
    const char byte = kDisarmByte;
    while (::write(wake_pipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

std::optional<FaultRecord> wait_for_fault() {
    tls_reporting_thread = true;
    prepare_thread_for_faults();
    char byte = 0;
    ssize_t n = 0;
    do {
        n = ::read(wake_pipe[0], &byte, 1);
    } while (n < 0 && errno == EINTR);
    release_thread_fault_stack();
    if (n == 1 && byte == kFaultByte && recorded.load()) {
        return record;
    }
    return std::nullopt;
}

namespace {

/// The lowest address of the calling thread's stack and its guard size, for telling a
/// stack overflow.
void note_stack_bounds() {
#if defined(__GLIBC__)
    pthread_attr_t attributes;
    if (::pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return;
    }
    void* low = nullptr;
    std::size_t stack_size = 0;
    std::size_t guard = 0;
    if (::pthread_attr_getstack(&attributes, &low, &stack_size) == 0) {
        (void)::pthread_attr_getguardsize(&attributes, &guard);
        tls_stack.guard = guard;
        tls_stack.low = reinterpret_cast<std::uintptr_t>(low);
    }
    ::pthread_attr_destroy(&attributes);
#endif
}

} // namespace

void prepare_thread_for_faults() {
    if (!armed.load() || tls_stack.low != 0) {
        return;
    }
    note_stack_bounds();
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
        return; // the thread has one already (a sanitizer gives every thread its own)
    }
    const std::size_t page = page_size();
    std::size_t size = 64 * 1024;
#if defined(_SC_SIGSTKSZ)
    const long wanted = ::sysconf(_SC_SIGSTKSZ);
    if (wanted > 0 && static_cast<std::size_t>(wanted) * 4 > size) {
        size = static_cast<std::size_t>(wanted) * 4;
    }
#endif
    size = (size + page - 1) / page * page;
    // One guard page below, so that a handler that overflows the stack faults rather
    // than writes over other memory.
    void* mapping =
        ::mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return;
    }
    ::mprotect(mapping, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(mapping, size + page);
        return;
    }
    tls_stack.mapping = mapping;
    tls_stack.mapping_size = size + page;
}

void release_thread_fault_stack() {
    if (tls_stack.mapping != nullptr) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        if (::sigaltstack(&off, nullptr) == 0) {
            ::munmap(tls_stack.mapping, tls_stack.mapping_size);
        }
    }
    tls_stack = ThreadStack{};
}

bool abort_is_reported() {
    if (!armed.load() || is_reporting_thread()) {
        return false;
    }
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (kWatchedSignals[i] == SIGABRT) {
            return saved_actions[i].ours;
        }
    }
    return false;
}

std::string describe_fault(const FaultRecord& record) {
    return signal_words(record.signal, record.code, record.stack_overflow);
}

void end_by_fault(const FaultRecord& record) {
    die_by(record.signal);
}

} // namespace zelk::detail::platform
