// The POSIX fault handlers: the words for each fault, which signals they take over
// (and give back), and the alternate stack a prepared thread gets.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/fault.hpp"

namespace zelk::detail::platform {
namespace {

TEST(FaultWords, NameEachFaultInPlainWords) {
    struct Case {
        int signal;
        int code;
        bool stack_overflow;
        bool stop;
        const char* words;
    };
    // The first two rows differ only in the overflow flag, which alone changes the words. For
    // SIGFPE, integer division and integer overflow have words of their own, while FPE_FLTDIV
    // falls to the general `arithmetic fault`. A stop request gives the bare signal name.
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

// Never meant to run: only its address matters, to recognise the handler again later.
void custom_handler(int) {}

// Passing no new action makes sigaction() report the current one without changing it. With
// SA_SIGINFO set, the handler is held in `sa_sigaction` and not in `sa_handler`, so such a handler
// never counts as a match.
bool handler_is(int signal, void (*handler)(int)) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == handler;
}

bool handler_is_default(int signal) {
    return handler_is(signal, SIG_DFL);
}

// The callback that arm_fault_handlers() asks for; these tests need no tags, so both places are
// set to zero.
void no_tags(std::uintptr_t (&tags)[2]) {
    tags[0] = 0;
    tags[1] = 0;
}

TEST(FaultHandlers, TakeOverDefaultSignalsOnlyAndGiveThemBack) {
    // SIGILL is left out because it gets the custom handler below and must not be taken over.
    const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGTERM, SIGINT};
    for (int signal : signals) {
        if (!handler_is_default(signal)) {
            GTEST_SKIP() << "signal " << signal << " has a handler already (a sanitizer's)";
        }
    }
    // A handler of the program's own is left to it.
    ASSERT_TRUE(::signal(SIGILL, &custom_handler) != SIG_ERR);
    std::thread waiter;
    ASSERT_TRUE(arm_fault_handlers(&no_tags));
    // Started only after the arming has succeeded: a failed ASSERT returns from the test, and
    // destroying a thread that is still joinable would terminate the program.
    waiter = std::thread([] { EXPECT_FALSE(wait_for_fault().has_value()); });
    EXPECT_TRUE(handler_is(SIGILL, &custom_handler));
    for (int signal : signals) {
        EXPECT_FALSE(handler_is_default(signal)) << "signal " << signal << " not taken over";
    }
    // The arming thread is a reporting one: std::terminate keeps its old behaviour there.
    EXPECT_FALSE(abort_is_reported());
    // The answer depends on the calling thread: false on the thread that armed the handlers, true
    // on a fresh one.
    std::thread([] { EXPECT_TRUE(abort_is_reported()); }).join();
    // This must come before the join, since without a fault it is the disarming that makes
    // wait_for_fault() return, with an empty result.
    disarm_fault_handlers();
    waiter.join(); // woken by the disarm, with no fault
    for (int signal : signals) {
        EXPECT_TRUE(handler_is_default(signal)) << "signal " << signal << " not given back";
    }
    // Checked again after the disarming, because giving signals back must not reset one that was
    // never taken.
    EXPECT_TRUE(handler_is(SIGILL, &custom_handler));
    ::signal(SIGILL, SIG_DFL);
}

TEST(FaultHandlers, PreparedThreadHasAnAlternateStackUntilReleased) {
    ASSERT_TRUE(arm_fault_handlers(&no_tags));
    // An alternate signal stack belongs to a single thread, so a thread of its own keeps the test
    // runner's thread unchanged.
    std::thread([] {
        stack_t before{};
        ::sigaltstack(nullptr, &before);
        const bool had_one = (before.ss_flags & SS_DISABLE) == 0; // a sanitizer's
        prepare_thread_for_faults();
        stack_t during{};
        ::sigaltstack(nullptr, &during);
        EXPECT_EQ(during.ss_flags & SS_DISABLE, 0);
        // The size of at least 65536 bytes is asked only of a stack installed by the preparation;
        // one that was there before may be smaller.
        if (!had_one) {
            EXPECT_GE(during.ss_size, std::size_t{64 * 1024});
        }
        release_thread_fault_stack();
        stack_t after{};
        ::sigaltstack(nullptr, &after);
        // Releasing restores the state found at the start: no alternate stack, or the one the
        // thread already had.
        EXPECT_EQ((after.ss_flags & SS_DISABLE) == 0, had_one);
    }).join();
    // The waiter may reach wait_for_fault() before or after the disarming; the join relies on the
    // call returning in both cases.
    std::thread waiter([] { (void)wait_for_fault(); });
    disarm_fault_handlers();
    waiter.join();
}

/// The calling thread's alternate stack, when it has one enabled.
void* current_alternate_stack() {
    stack_t current{};
    ::sigaltstack(nullptr, &current);
    // `ss_sp` counts only while the stack is enabled, so a disabled one is reported as null.
    return (current.ss_flags & SS_DISABLE) == 0 ? current.ss_sp : nullptr;
}

TEST(FaultHandlers, AStackKeptUntilTheJoinIsNotGivenToAnotherThreadBeforeIt) {
    ASSERT_TRUE(arm_fault_handlers(&no_tags));
    struct Seen {
        void* stack = nullptr;
        void* kept = nullptr;
        void* installed_after_keep = nullptr;
    };
    // Each call runs a thread to its end and returns the addresses it saw. The join is done before
    // the return, so the caller may give the kept stack back.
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
    // The first stack has not been given back yet, although its thread has ended, so this thread
    // must get a different one.
    const Seen second = new_thread();
    if (first.kept != nullptr) { // null when a sanitizer gave the thread its own stack
        EXPECT_NE(second.stack, first.stack) << "a kept stack went to another thread";
        give_back_fault_stack(first.kept);
        give_back_fault_stack(second.kept);
        const Seen third = new_thread();
        // Two stacks are free at this point and the order of reuse is left open, so either address
        // will do.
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
