// The POSIX platform layer's threads: creation with a stack size, joining, names and
// ids, and the stack sizes it accepts.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "platform/thread.hpp"

namespace zelk::detail::platform {
namespace {

std::size_t page_size() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

/// Runs entry(argument) on a new thread with the stack size and waits for it.
template <class Shared>
void run_on_thread(std::size_t stack_size, ThreadEntry entry, Shared& shared) {
    // The new thread gets only the address of shared, which lives in the calling test. Joining
    // before the return keeps that object alive for the whole thread and lets the test read plain
    // fields without atomics.
    auto created = create_thread(stack_size, entry, &shared);
    // A failure leaves only this helper, so the caller still goes on to its own checks with shared
    // as it was initialised.
    ASSERT_TRUE(created.has_value()) << created.error().message;
    join_thread(created.value());
}

TEST(PosixThread, RunsEntryOnAnotherThreadAndJoins) {
    struct Shared {
        // Zero stands for "never written"; the test requires a different value after the join.
        std::atomic<std::uint64_t> id{0};
        std::atomic<int> runs{0};
    } shared;
    run_on_thread(
        65536,
        [](void* raw) {
            auto* s = static_cast<Shared*>(raw);
            s->id = current_thread_id();
            ++s->runs;
        },
        shared);
    EXPECT_EQ(shared.runs.load(), 1);
    EXPECT_NE(shared.id.load(), 0U);
    EXPECT_NE(shared.id.load(), current_thread_id());
}

TEST(PosixThread, IdIsTheKernelsThreadId) {
    // The raw system call gives the kernel's number for the thread, which is not the value
    // pthread_self returns.
    EXPECT_EQ(current_thread_id(), static_cast<std::uint64_t>(::syscall(SYS_gettid)));
}

TEST(PosixThread, GetsAtLeastTheRequestedStack) {
    // The sizes that are one byte over a boundary force rounding up. With 4096-byte pages, 1048577
    // becomes 1052672.
    const std::size_t sizes[] = {0, minimum_stack_size() + 1, (1U << 20) + 1, 8U << 20};
    for (std::size_t requested : sizes) {
        SCOPED_TRACE(requested);
        struct Shared {
            std::size_t stack = 0;
        } shared;
        run_on_thread(
            requested,
            [](void* raw) {
                pthread_attr_t attr;
                // Asks for the attributes of the running thread, not of a default one. If this
                // fails, stack stays 0 and the checks below fail too.
                if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                    pthread_attr_getstacksize(&attr, &static_cast<Shared*>(raw)->stack);
                    pthread_attr_destroy(&attr);
                }
            },
            shared);
        EXPECT_GE(shared.stack, usable_stack_size(requested));
        EXPECT_GE(shared.stack, requested);
    }
}

#if defined(__GNUC__)
// Inlining would move the block into the caller's frame.
__attribute__((noinline))
#endif
void use_stack(std::size_t bytes) {
    std::vector<char> unused; // keeps the frame from being optimised into a tail call
    // The volatile writes must be carried out although nothing reads the block.
    auto* block = static_cast<volatile char*>(__builtin_alloca(bytes));
    // One write for every 4096 bytes touches the whole range; 12 MiB takes 3072 writes. A stack
    // that is too small ends the process here and never reaches a check.
    for (std::size_t i = 0; i < bytes; i += 4096) {
        block[i] = 1;
    }
}

TEST(PosixThread, TheStackCanBeUsed) {
    std::atomic<bool> done{false};
    // Using 12 MiB goes beyond the usual Linux default of 8 MiB, so this works only if the
    // requested 16 MiB took effect. The rest is room for the other frames.
    run_on_thread(
        16U << 20,
        [](void* raw) {
            use_stack(12U << 20);
            *static_cast<std::atomic<bool>*>(raw) = true;
        },
        done);
    EXPECT_TRUE(done.load());
}

TEST(PosixThread, NameIsCutToWhatLinuxKeeps) {
    // Linux keeps 16 bytes for a name including the terminator, so 15 characters survive:
    // "tests::" and "a_much_" make 14, and one "l" still fits.
    const struct {
        const char* given;
        const char* seen;
    } cases[] = {
        {"short", "short"},
        {"exactly_15_byte", "exactly_15_byte"},
        {"tests::a_much_longer_name", "tests::a_much_l"},
        {"", ""},
    };
    for (const auto& c : cases) {
        struct Shared {
            const char* given;
            // Larger than the 16 bytes a name can need, and zeroed so that it reads as an empty
            // string if nothing is stored.
            char seen[32] = {};
        } shared{c.given};
        run_on_thread(
            65536,
            [](void* raw) {
                auto* s = static_cast<Shared*>(raw);
                set_current_thread_name(s->given);
                pthread_getname_np(pthread_self(), s->seen, sizeof(s->seen));
            },
            shared);
        EXPECT_STREQ(shared.seen, c.seen) << c.given;
    }
}

TEST(PosixThread, StackSizesAreWholePagesAndAtLeastTheMinimum) {
    const std::size_t page = page_size();
    const std::size_t minimum = minimum_stack_size();
    ASSERT_GT(minimum, 0U);
    // Requests up to the minimum give the minimum, a whole number of pages stays as it is, and one
    // byte more costs a full page.
    const struct {
        std::size_t requested;
        std::size_t expected;
    } cases[] = {
        {0, minimum},         {1, minimum}, {minimum, minimum}, {(2U << 20) + 1, (2U << 20) + page},
        {2U << 20, 2U << 20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usable_stack_size(c.requested), c.expected) << c.requested;
    }
    // The largest request is rounded down instead of wrapping around to a small size.
    const std::size_t huge = usable_stack_size(SIZE_MAX);
    EXPECT_EQ(huge % page, 0U);
    // With 64-bit sizes and 4096-byte pages the remainder is 4095, so the expected size is
    // SIZE_MAX - 4095.
    EXPECT_EQ(huge, SIZE_MAX - SIZE_MAX % page);
}

} // namespace
} // namespace zelk::detail::platform
