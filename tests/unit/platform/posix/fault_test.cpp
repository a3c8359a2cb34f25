// The POSIX fault handlers: the words for each fault, which signals they take over
// (and give back), and the alternate stack a prepared thread gets.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fault.hpp"

namespace zelk::detail::platform {
namespace {

// Checks the words for recorded faults, then the fault handlers at work in the test process
// itself: taking signals over, giving them back, forked children, signal masks and alternate
// stacks. Signal handlers belong to the whole process, so a test that arms them also disarms them.
// Such a test runs a thread in wait_for_fault, which the disarm lets go without a fault, so the
// disarm comes before the join. Masks and alternate stacks belong to one thread, and are tried out
// on short-lived threads.
TEST(FaultWords, NameEachFaultInPlainWords) {
    struct Case {
        int signal;
        int code;
        bool stack_overflow;
        bool stop;
        const char* words;
    };
    // The signal alone does not decide the words. SIGSEGV with the same code reads differently
    // once `stack_overflow` is set, and SIGFPE goes by its code, with FPE_FLTDIV getting the
    // general "arithmetic fault". Stop requests give the bare name, and a real-time signal just
    // "fatal signal".
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, false, "segmentation fault (SIGSEGV)"},
        {SIGSEGV, SEGV_MAPERR, true, false, "stack overflow (SIGSEGV)"},
        {SIGBUS, BUS_ADRERR, false, false, "bus error (SIGBUS)"},
        {SIGILL, ILL_ILLOPN, false, false, "illegal instruction (SIGILL)"},
        {SIGFPE, FPE_INTDIV, false, false, "integer division by zero (SIGFPE)"},
        {SIGFPE, FPE_INTOVF, false, false, "integer overflow (SIGFPE)"},
        {SIGFPE, FPE_FLTDIV, false, false, "arithmetic fault (SIGFPE)"},
        {SIGABRT, SI_TKILL, false, false, "abort() called (SIGABRT)"},
        {SIGTERM, SI_USER, false, true, "SIGTERM"},
        {SIGINT, SI_KERNEL, false, true, "SIGINT"},
        {SIGHUP, SI_USER, false, true, "SIGHUP"},
        {SIGQUIT, SI_USER, false, true, "SIGQUIT"},
        {SIGTRAP, SI_KERNEL, false, false, "trace/breakpoint trap (SIGTRAP)"},
        {SIGSYS, SI_USER, false, false, "bad system call (SIGSYS)"},
        {SIGXFSZ, SI_USER, false, false, "file size limit exceeded (SIGXFSZ)"},
        {SIGXCPU, SI_KERNEL, false, false, "CPU time limit exceeded (SIGXCPU)"},
        {SIGALRM, SI_KERNEL, false, false, "alarm clock (SIGALRM)"},
        {SIGUSR1, SI_TKILL, false, false, "user-defined signal 1 (SIGUSR1)"},
        {SIGUSR2, SI_USER, false, false, "user-defined signal 2 (SIGUSR2)"},
        {SIGVTALRM, SI_KERNEL, false, false, "virtual timer expired (SIGVTALRM)"},
        {SIGPROF, SI_KERNEL, false, false, "profiling timer expired (SIGPROF)"},
        {SIGIO, SI_USER, false, false, "I/O possible (SIGIO)"},
#if defined(SIGSTKFLT)
        {SIGSTKFLT, SI_USER, false, false, "stack fault (SIGSTKFLT)"},
#endif
#if defined(SIGPWR)
        {SIGPWR, SI_USER, false, false, "power failure (SIGPWR)"},
#endif
        {SIGRTMIN + 1, SI_QUEUE, false, false, "fatal signal"},
    };
    for (const Case& c : cases) {
        FaultRecord record;
        record.signal = c.signal;
        record.code = c.code;
        record.stack_overflow = c.stack_overflow;
        record.stop_request = c.stop;
        EXPECT_EQ(describe_fault(record), c.words) << "signal " << c.signal;
    }
}

// Does nothing: the tests only compare its address.
void custom_handler(int) {}

// A null new action makes sigaction report without changing anything. SA_SIGINFO is checked first,
// because with that flag the handler is in `sa_sigaction` and `sa_handler` means nothing.
bool handler_is(int signal, void (*handler)(int)) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == handler;
}

// False for an ignored signal too, not only for one with a handler.
bool handler_is_default(int signal) {
    return handler_is(signal, SIG_DFL);
}

// Fills both elements, so that whoever reads the tags after the call finds zeros.
void no_tags(std::uintptr_t (&tags)[2]) {
    tags[0] = 0;
    tags[1] = 0;
}

// A bare name such as SIGHUP counts as words of its own, the general "fatal signal" does not.
// SIGKILL can never be caught, so no handler could report it.
TEST(FaultWords, TellWhichSignalsHaveWordsOfTheirOwn) {
    EXPECT_TRUE(has_fault_words(SIGSEGV));
    EXPECT_TRUE(has_fault_words(SIGHUP));
    EXPECT_TRUE(has_fault_words(SIGALRM));
    EXPECT_FALSE(has_fault_words(SIGKILL));
    EXPECT_FALSE(has_fault_words(SIGPIPE));
    EXPECT_FALSE(has_fault_words(SIGRTMIN));
}

/// Every signal the handlers take over (those whose default action ends the process).
const int kTakenOver[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGABRT, SIGTERM, SIGINT,
                          SIGHUP,  SIGQUIT, SIGTRAP, SIGSYS,  SIGXFSZ, SIGXCPU,
                          SIGALRM, SIGUSR1, SIGUSR2, SIGIO,   SIGPROF, SIGVTALRM};

TEST(FaultHandlers, TakeOverDefaultSignalsOnlyAndGiveThemBack) {
    const auto& signals = kTakenOver;
    for (int signal : signals) {
        if (!handler_is_default(signal)) {
            GTEST_SKIP() << "signal " << signal << " has a handler already (a sanitizer's)";
        }
    }
    // A handler of the program's own is left to it.
    ASSERT_TRUE(::signal(SIGILL, &custom_handler) != SIG_ERR);
    // Empty until the arming has succeeded: if that assertion returns early there is no running
    // thread, whose destructor would end the program.
    std::thread waiter;
    ASSERT_TRUE(arm_fault_handlers(&no_tags));
    waiter = std::thread([] { EXPECT_FALSE(wait_for_fault().has_value()); });
    EXPECT_TRUE(handler_is(SIGILL, &custom_handler));
    for (int signal : signals) {
        EXPECT_FALSE(handler_is_default(signal)) << "signal " << signal << " not taken over";
    }
    // The real-time signals are the libraries' own.
    EXPECT_TRUE(handler_is_default(SIGRTMIN + 1));
    // The arming thread is a reporting one: std::terminate keeps its old behaviour there.
    EXPECT_FALSE(abort_is_reported());
    // A new thread is not a reporting one, so the answer differs from the arming thread's just
    // above.
    std::thread([] { EXPECT_TRUE(abort_is_reported()); }).join();
    disarm_fault_handlers();
    waiter.join(); // woken by the disarm, with no fault
    for (int signal : signals) {
        EXPECT_TRUE(handler_is_default(signal)) << "signal " << signal << " not given back";
    }
    EXPECT_TRUE(handler_is(SIGILL, &custom_handler));
    ::signal(SIGILL, SIG_DFL);
}

TEST(FaultHandlers, PreparedThreadHasAnAlternateStackUntilReleased) {
    ASSERT_TRUE(arm_fault_handlers(&no_tags));
    std::thread([] {
        stack_t before{};
        ::sigaltstack(nullptr, &before);
        // Remembered because the release must bring back this state, whichever it was: it takes
        // away only a stack that the preparation installed.
        const bool had_one = (before.ss_flags & SS_DISABLE) == 0; // a sanitizer's
        prepare_thread_for_faults();
        stack_t during{};
        ::sigaltstack(nullptr, &during);
        EXPECT_EQ(during.ss_flags & SS_DISABLE, 0);
        if (!had_one) {
            EXPECT_GE(during.ss_size, std::size_t{64 * 1024});
        }
        release_thread_fault_stack();
        stack_t after{};
        ::sigaltstack(nullptr, &after);
        EXPECT_EQ((after.ss_flags & SS_DISABLE) == 0, had_one);
    }).join();
    // This thread may reach wait_for_fault only after the disarm has run. It must return then as
    // well, or the join would hang.
    std::thread waiter([] { (void)wait_for_fault(); });
    disarm_fault_handlers();
    waiter.join();
}

TEST(FaultHandlers, AForkedChildHasTheHandlersOfBeforeTheRun) {
    for (int signal : kTakenOver) {
        if (!handler_is_default(signal)) {
            GTEST_SKIP() << "signal " << signal << " has a handler already (a sanitizer's)";
        }
    }
    ASSERT_TRUE(arm_fault_handlers(&no_tags));
    std::thread waiter([] { EXPECT_FALSE(wait_for_fault().has_value()); });
    ASSERT_FALSE(handler_is_default(SIGSEGV));
    // fork copies only the calling thread, and the child calls no disarm. The old handlers must
    // therefore be back by the time fork returns there.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        int not_given_back = 0;
        for (int signal : kTakenOver) {
            // The count becomes the exit status, which holds 8 bits: the 18 signals of the list
            // fit.
            not_given_back += handler_is_default(signal) ? 0 : 1;
        }
        ::_exit(not_given_back);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "signals whose handler the child still had";
    // The run's own process keeps them.
    EXPECT_FALSE(handler_is_default(SIGSEGV));
    disarm_fault_handlers();
    waiter.join();
}

bool is_blocked(int signal) {
    sigset_t current;
    sigemptyset(&current);
    ::pthread_sigmask(SIG_SETMASK, nullptr, &current);
    // With a null set pthread_sigmask ignores its first argument and only reads the mask.
    return sigismember(&current, signal) == 1;
}

TEST(FaultHandlers, AThreadGetsTheSignalMaskItKeptBack) {
    std::thread([] {
        keep_thread_signal_mask();
        // A thread inherits its creator's mask, so SIGUSR2 may be blocked or not. The test never
        // touches it and only expects it unchanged.
        const bool usr2_before = is_blocked(SIGUSR2);
        sigset_t faults;
        sigemptyset(&faults);
        sigaddset(&faults, SIGSEGV);
        sigaddset(&faults, SIGABRT);
        ::pthread_sigmask(SIG_BLOCK, &faults, nullptr);
        // Shows that the block took effect. Without it the checks after the restore could pass for
        // nothing.
        ASSERT_TRUE(is_blocked(SIGSEGV));
        restore_thread_signal_mask();
        EXPECT_FALSE(is_blocked(SIGSEGV));
        EXPECT_FALSE(is_blocked(SIGABRT));
        EXPECT_EQ(is_blocked(SIGUSR2), usr2_before);
    }).join();
}

// The restore makes its system call only after a test changed the mask (on Linux the
// program's calls of either function are seen through the link's wraps): each of them,
// on a thread whose mask was given back before, is still undone.
TEST(FaultHandlers, EveryWayOfChangingTheMaskIsGivenBack) {
    using Change = int (*)(int, const sigset_t*, sigset_t*);
    const struct {
        const char* label;
        Change change;
    } cases[] = {
        {"pthread_sigmask", &::pthread_sigmask},
        {"sigprocmask", &::sigprocmask},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::thread([&c] {
            keep_thread_signal_mask();
            // A test that changed nothing: nothing to give back.
            restore_thread_signal_mask();
            EXPECT_FALSE(is_blocked(SIGSEGV));
            // The second round shows that a change is still noticed after a restore has already
            // undone one.
            for (int round = 0; round < 2; ++round) {
                sigset_t faults;
                sigemptyset(&faults);
                sigaddset(&faults, SIGSEGV);
                ASSERT_EQ(c.change(SIG_BLOCK, &faults, nullptr), 0);
                ASSERT_TRUE(is_blocked(SIGSEGV));
                restore_thread_signal_mask();
                EXPECT_FALSE(is_blocked(SIGSEGV)) << "round " << round;
            }
        }).join();
    }
}

/// The calling thread's alternate stack, when it has one enabled.
void* current_alternate_stack() {
    stack_t current{};
    ::sigaltstack(nullptr, &current);
    return (current.ss_flags & SS_DISABLE) == 0 ? current.ss_sp : nullptr;
}

TEST(FaultHandlers, AStackKeptUntilTheJoinIsNotGivenToAnotherThreadBeforeIt) {
    ASSERT_TRUE(arm_fault_handlers(&no_tags));
    struct Seen {
        void* stack = nullptr;
        void* kept = nullptr;
        void* installed_after_keep = nullptr;
    };
    // The thread is joined before its findings are returned, so the addresses are only compared,
    // never read through.
    auto new_thread = [] {
        Seen seen;
        std::thread([&seen] {
            prepare_new_thread_for_faults();
            seen.stack = current_alternate_stack();
            seen.kept = keep_fault_stack_until_joined();
            seen.installed_after_keep = current_alternate_stack();
        }).join();
        return seen;
    };
    const Seen first = new_thread();
    EXPECT_NE(first.stack, nullptr);
    // Kept means still in use until the thread ends: no system call took it away.
    EXPECT_EQ(first.installed_after_keep, first.stack);
    // The first thread has ended, but its stack has not been given back, so this thread must get
    // another one.
    const Seen second = new_thread();
    if (first.kept != nullptr) { // null when a sanitizer gave the thread its own stack
        EXPECT_NE(second.stack, first.stack) << "a kept stack went to another thread";
        give_back_fault_stack(first.kept);
        give_back_fault_stack(second.kept);
        const Seen third = new_thread();
        // Both stacks are free by now, and the test leaves open which of them is handed out first.
        EXPECT_TRUE(third.stack == first.stack || third.stack == second.stack)
            << "a stack given back after the join is not used again";
        give_back_fault_stack(third.kept);
    }
    std::thread waiter([] { (void)wait_for_fault(); });
    disarm_fault_handlers();
    waiter.join();
}

} // namespace
} // namespace zelk::detail::platform
