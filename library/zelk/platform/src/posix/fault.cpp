#include "platform/fault.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace zelk::detail::platform {

namespace {

/// Whether the calling thread may have changed its signal mask since its reused worker
/// last gave it back: set by every call of pthread_sigmask or sigprocmask that passes a
/// new mask (wrapped at link time on Linux), cleared by restore_thread_signal_mask.
/// Constant-initialised, so reading it is one thread-local load.
constinit thread_local bool tls_signal_mask_changed = false;

/// How a watched signal comes about, which decides who is at fault.
enum class SignalKind {
    /// A fault of the thread that takes it (a bad access, a trap, abort()).
    fault,
    /// A request to stop from outside: no thread is at fault.
    stop,
    /// Sent to the process as a whole (a timer, a limit, another process): the kernel
    /// gives it to any thread, the run's own first. On a test's thread that test is at
    /// fault; elsewhere the test running alone, if one does.
    sent,
};

/// A signal whose default action ends the process, and its plain words (static text:
/// the handler writes them too).
struct WatchedSignal {
    int signal;
    SignalKind kind;
    const char* words;
};

/// Every signal whose default action ends the process, except SIGKILL and SIGSTOP
/// (nothing can catch them), SIGPIPE (ignored: a closed pipe is an error of the write)
/// and the real-time signals (left to the libraries that use them).
constexpr WatchedSignal kWatchedSignals[] = {
    {SIGSEGV, SignalKind::fault, "segmentation fault (SIGSEGV)"},
    {SIGBUS, SignalKind::fault, "bus error (SIGBUS)"},
    {SIGILL, SignalKind::fault, "illegal instruction (SIGILL)"},
    {SIGFPE, SignalKind::fault, "arithmetic fault (SIGFPE)"},
    {SIGABRT, SignalKind::fault, "abort() called (SIGABRT)"},
    {SIGTRAP, SignalKind::fault, "trace/breakpoint trap (SIGTRAP)"},
    {SIGSYS, SignalKind::fault, "bad system call (SIGSYS)"},
    {SIGXFSZ, SignalKind::fault, "file size limit exceeded (SIGXFSZ)"},
    {SIGTERM, SignalKind::stop, "SIGTERM"},
    {SIGINT, SignalKind::stop, "SIGINT"},
    {SIGHUP, SignalKind::stop, "SIGHUP"},
    {SIGQUIT, SignalKind::stop, "SIGQUIT"},
    {SIGALRM, SignalKind::sent, "alarm clock (SIGALRM)"},
    {SIGXCPU, SignalKind::sent, "CPU time limit exceeded (SIGXCPU)"},
    {SIGUSR1, SignalKind::sent, "user-defined signal 1 (SIGUSR1)"},
    {SIGUSR2, SignalKind::sent, "user-defined signal 2 (SIGUSR2)"},
    {SIGVTALRM, SignalKind::sent, "virtual timer expired (SIGVTALRM)"},
    {SIGPROF, SignalKind::sent, "profiling timer expired (SIGPROF)"},
#if defined(SIGPOLL)
    {SIGPOLL, SignalKind::sent, "I/O possible (SIGIO)"},
#elif defined(SIGIO)
    {SIGIO, SignalKind::sent, "I/O possible (SIGIO)"},
#endif
#if defined(SIGSTKFLT)
    {SIGSTKFLT, SignalKind::sent, "stack fault (SIGSTKFLT)"},
#endif
#if defined(SIGPWR)
    {SIGPWR, SignalKind::sent, "power failure (SIGPWR)"},
#endif
#if defined(SIGEMT)
    {SIGEMT, SignalKind::fault, "emulator trap (SIGEMT)"},
#endif
#if defined(SIGLOST)
    {SIGLOST, SignalKind::sent, "resource lost (SIGLOST)"},
#endif
};
constexpr std::size_t kSignalCount = sizeof(kWatchedSignals) / sizeof(kWatchedSignals[0]);

const WatchedSignal* find_watched(int signal) {
    for (const WatchedSignal& watched : kWatchedSignals) {
        if (watched.signal == signal) {
            return &watched;
        }
    }
    return nullptr;
}

SignalKind kind_of(int signal) {
    const WatchedSignal* watched = find_watched(signal);
    return watched != nullptr ? watched->kind : SignalKind::fault;
}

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

/// The calling thread's alternate signal stack, when this file gave it one, and whether
/// the thread has been prepared.
struct ThreadStack {
    void* mapping = nullptr;
    bool prepared = false;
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
    case SIGFPE:
        if (code == FPE_INTDIV) {
            return "integer division by zero (SIGFPE)";
        }
        if (code == FPE_INTOVF) {
            return "integer overflow (SIGFPE)";
        }
        return "arithmetic fault (SIGFPE)";
    default: {
        const WatchedSignal* watched = find_watched(signal);
        return watched != nullptr ? watched->words : "fatal signal";
    }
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

/// Whether a segmentation fault is the stack running out: its address lies just below
/// (or at) the stack pointer of the interrupted code. A wild pointer lands there only by
/// rare chance.
bool is_stack_overflow(const siginfo_t* info, void* context) {
    if (info == nullptr || context == nullptr) {
        return false;
    }
    const auto* machine = static_cast<const ucontext_t*>(context);
    std::uintptr_t sp = 0;
#if defined(__linux__) && defined(__x86_64__)
    sp = static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RSP]);
#elif defined(__linux__) && defined(__aarch64__)
    sp = static_cast<std::uintptr_t>(machine->uc_mcontext.sp);
#elif defined(__linux__) && defined(__i386__)
    sp = static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_ESP]);
#else
    (void)machine;
#endif
    if (sp == 0) {
        return false;
    }
    // A frame's own probe (-fstack-clash-protection) or the deepest write of a large one.
    constexpr std::uintptr_t kBelow = std::uintptr_t{256} * 1024;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t bottom = sp > kBelow ? sp - kBelow : 0;
    return address >= bottom && address < sp + page_size();
}

void on_signal(int signal, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    const SignalKind kind = kind_of(signal);
    const bool stop = kind == SignalKind::stop;
    // A signal sent to the process that the kernel gave to a thread running no test (the
    // run's, another of the harness's own, a worker between tests) is no fault of that
    // thread: the run's thread reports it.
    std::uintptr_t tags[2] = {0, 0};
    FaultTagReader reader = tag_reader.load();
    if (reader != nullptr && !stop) {
        reader(tags);
    }
    const bool sent_elsewhere =
        kind == SignalKind::sent && (is_reporting_thread() || (tags[0] == 0 && tags[1] == 0));
    int expected = 0;
    if (!armed.load() || !claimed.compare_exchange_strong(expected, signal)) {
        // Another fault is already being reported (or the run is over): a second stop
        // request ends the process at once, as does a fault on a reporting thread;
        // any other thread waits for the first fault's reporting to end the process.
        if (!armed.load() || stop || sent_elsewhere || is_reporting_thread()) {
            die_by(signal);
        }
        wait_forever();
    }
    record.signal = signal;
    record.code = info != nullptr ? info->si_code : 0;
    record.stop_request = stop;
    record.sent_elsewhere = sent_elsewhere;
    record.stack_overflow = signal == SIGSEGV && is_stack_overflow(info, context);
    if (!sent_elsewhere) {
        record.tags[0] = tags[0];
        record.tags[1] = tags[1];
    }
    recorded.store(true);
    if (!stop && !sent_elsewhere && is_reporting_thread()) {
        write_error("error: the test harness itself crashed during the run: ");
        write_error(signal_words(signal, record.code, record.stack_overflow));
        write_error("\n");
        die_by(signal);
    }
    const char byte = kFaultByte;
    while (::write(wake_pipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
    if (stop || sent_elsewhere) {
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

/// In a child a test forked: the handlers are the run's, not the child's. The child puts
/// back what was there before, so that a fault, abort() or a stop request ends it as
/// it would end a plain process, and it never writes into the run's wake-up pipe.
void forget_handlers_in_forked_child() {
    if (!installed_any.load()) {
        return;
    }
    armed.store(false);
    installed_any.store(false);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (saved_actions[i].ours) {
            ::sigaction(kWatchedSignals[i].signal, &saved_actions[i].previous, nullptr);
            saved_actions[i].ours = false;
        }
    }
}

} // namespace

bool arm_fault_handlers(FaultTagReader reader) {
    if (!open_wake_pipe()) {
        return false;
    }
    static const bool fork_hooked = [] {
        return ::pthread_atfork(nullptr, nullptr, &forget_handlers_in_forked_child) == 0;
    }();
    (void)fork_hooked;
    tag_reader.store(reader);
    run_thread = pthread_self();
    claimed.store(0);
    recorded.store(false);
    bool any = false;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        SavedAction& saved = saved_actions[i];
        saved.ours = false;
        if (::sigaction(kWatchedSignals[i].signal, nullptr, &saved.previous) != 0) {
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
        if (::sigaction(kWatchedSignals[i].signal, &action, nullptr) == 0) {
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
                ::sigaction(kWatchedSignals[i].signal, &saved_actions[i].previous, nullptr);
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
    // A stop request or another signal sent to the process must not be handled on this
    // thread: it waits for the handler's own wake-up, and a runtime that defers handlers
    // until a thread leaves its system call (ThreadSanitizer does) would never run it
    // here.
    sigset_t stops;
    sigemptyset(&stops);
    for (const WatchedSignal& watched : kWatchedSignals) {
        if (watched.kind != SignalKind::fault) {
            sigaddset(&stops, watched.signal);
        }
    }
    sigset_t before;
    sigemptyset(&before);
    ::pthread_sigmask(SIG_BLOCK, &stops, &before);
    prepare_thread_for_faults();
    char byte = 0;
    ssize_t n = 0;
    do {
        n = ::read(wake_pipe[0], &byte, 1);
    } while (n < 0 && errno == EINTR);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    release_thread_fault_stack();
    if (n == 1 && byte == kFaultByte && recorded.load()) {
        return record;
    }
    return std::nullopt;
}

namespace {

/// The size of an alternate stack, without its guard page.
std::size_t alternate_stack_size() {
    static const std::size_t size = [] {
        const std::size_t page = page_size();
        std::size_t bytes = std::size_t{64} * 1024;
#if defined(_SC_SIGSTKSZ)
        const long wanted = ::sysconf(_SC_SIGSTKSZ);
        if (wanted > 0 && static_cast<std::size_t>(wanted) * 4 > bytes) {
            bytes = static_cast<std::size_t>(wanted) * 4;
        }
#endif
        return (bytes + page - 1) / page * page;
    }();
    return size;
}

/// Alternate stacks of threads that have ended, kept for the next ones: a test thread
/// each, and mapping and unmapping one per test would cost more than the test.
std::mutex spare_mutex;
std::vector<void*>& spare_stacks() {
    static auto* spares = new std::vector<void*>();
    return *spares;
}

/// An alternate stack's memory: a spare one, or a new mapping with one guard page below
/// (a handler that overflows it faults rather than writes over other memory).
void* take_alternate_stack() {
    {
        std::lock_guard lock(spare_mutex);
        if (!spare_stacks().empty()) {
            void* mapping = spare_stacks().back();
            spare_stacks().pop_back();
            return mapping;
        }
    }
    const std::size_t page = page_size();
    void* mapping = ::mmap(nullptr, alternate_stack_size() + page, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    ::mprotect(mapping, page, PROT_NONE);
    return mapping;
}

void give_back_alternate_stack(void* mapping) {
    std::lock_guard lock(spare_mutex);
    spare_stacks().push_back(mapping);
}

#if defined(__has_feature)
#define ZELK_FAULT_HAS_FEATURE(feature) __has_feature(feature)
#else
#define ZELK_FAULT_HAS_FEATURE(feature) 0
#endif

#if defined(__SANITIZE_THREAD__) || ZELK_FAULT_HAS_FEATURE(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
/// Whether a sanitizer's runtime gives every thread an alternate stack of its own.
constexpr bool kSanitizedThreads = kThreadSanitizer ||
#if defined(__SANITIZE_ADDRESS__) || ZELK_FAULT_HAS_FEATURE(address_sanitizer) ||                  \
    ZELK_FAULT_HAS_FEATURE(memory_sanitizer)
                                   true;
#else
                                   false;
#endif
#undef ZELK_FAULT_HAS_FEATURE

void prepare_thread(bool may_have_one) {
    if (!armed.load() || tls_stack.prepared) {
        return;
    }
    tls_stack.prepared = true;
    if constexpr (kThreadSanitizer) {
        // ThreadSanitizer drops an asynchronous signal that reaches a thread which has
        // never been in one of its blocking calls (it has no signal state for it yet);
        // the kernel gives a signal sent to the process to the run's thread first. A
        // sleep of no time is such a call.
        const timespec no_time{};
        ::nanosleep(&no_time, nullptr);
    }
    stack_t current{};
    if (may_have_one && ::sigaltstack(nullptr, &current) == 0 &&
        (current.ss_flags & SS_DISABLE) == 0) {
        return; // the thread has one already (a sanitizer gives every thread its own)
    }
    void* mapping = take_alternate_stack();
    if (mapping == nullptr) {
        return;
    }
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + page_size();
    stack.ss_size = alternate_stack_size();
    if (::sigaltstack(&stack, nullptr) != 0) {
        give_back_alternate_stack(mapping);
        return;
    }
    tls_stack.mapping = mapping;
}

} // namespace

void prepare_thread_for_faults() {
    prepare_thread(true);
}

void prepare_new_thread_for_faults() {
    // A thread starts without an alternate stack; only a sanitizer's runtime gives it
    // one before its entry runs.
    prepare_thread(kSanitizedThreads);
}

void release_thread_fault_stack() {
    if (tls_stack.mapping != nullptr) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        if (::sigaltstack(&off, nullptr) == 0) {
            give_back_alternate_stack(tls_stack.mapping);
        }
    }
    tls_stack = ThreadStack{};
}

void* keep_fault_stack_until_joined() {
    void* mapping = tls_stack.mapping;
    tls_stack = ThreadStack{};
    return mapping;
}

void give_back_fault_stack(void* kept) {
    if (kept != nullptr) {
        give_back_alternate_stack(kept);
    }
}

namespace {
thread_local sigset_t tls_kept_mask;
} // namespace

void keep_thread_signal_mask() {
    sigemptyset(&tls_kept_mask);
    ::pthread_sigmask(SIG_SETMASK, nullptr, &tls_kept_mask);
    tls_signal_mask_changed = false;
}

void restore_thread_signal_mask() {
#if defined(__linux__)
    // The link wraps pthread_sigmask and sigprocmask (below): a test that called
    // neither left the mask as it found it, and the test after it needs no system call.
    if (!tls_signal_mask_changed) {
        return;
    }
    tls_signal_mask_changed = false;
#endif
    ::pthread_sigmask(SIG_SETMASK, &tls_kept_mask, nullptr);
}

bool abort_is_reported() {
    if (!armed.load() || is_reporting_thread()) {
        return false;
    }
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (kWatchedSignals[i].signal == SIGABRT) {
            return saved_actions[i].ours;
        }
    }
    return false;
}

bool has_fault_words(int signal) {
    return find_watched(signal) != nullptr;
}

std::string describe_fault(const FaultRecord& record) {
    return signal_words(record.signal, record.code, record.stack_overflow);
}

void end_by_fault(const FaultRecord& record) {
    die_by(record.signal);
}

} // namespace zelk::detail::platform

#if defined(__linux__)
extern "C" {
// The linker's --wrap=NAME binds __wrap_NAME and __real_NAME: reserved names, by design.
// NOLINTBEGIN(bugprone-reserved-identifier)

int __real_pthread_sigmask(int how, const sigset_t* set, sigset_t* old);
int __real_sigprocmask(int how, const sigset_t* set, sigset_t* old);

// A call that only reads the mask (no new set) changes nothing.
int __wrap_pthread_sigmask(int how, const sigset_t* set, sigset_t* old) {
    if (set != nullptr) {
        zelk::detail::platform::tls_signal_mask_changed = true;
    }
    return __real_pthread_sigmask(how, set, old);
}
int __wrap_sigprocmask(int how, const sigset_t* set, sigset_t* old) {
    if (set != nullptr) {
        zelk::detail::platform::tls_signal_mask_changed = true;
    }
    return __real_sigprocmask(how, set, old);
}

// NOLINTEND(bugprone-reserved-identifier)
} // extern "C"
#endif
