/*
 * Spins the calling thread until its own CPU clock has advanced by a duration taken from the
 * environment, and passes integers through unchanged.
 */
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "bench_common.hpp"

namespace bench {

namespace {

std::int64_t thread_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t work_ns() {
    // The static initialiser runs once, even when several threads call; 250 in the variable gives
    // 250000 ns.
    static const std::int64_t ns = [] {
        const char* text = std::getenv("BENCH_WORK_US");
        return text == nullptr ? 0 : std::strtoll(text, nullptr, 10) * 1000;
    }();
    return ns;
}

} // namespace

int identity(int value) {
    return value;
}

void burn() {
    const std::int64_t ns = work_ns();
    if (ns <= 0) {
        return;
    }
    const std::int64_t end = thread_cpu_ns() + ns;
    // volatile makes each round store its result, so the arithmetic cannot be dropped.
    volatile std::uint64_t sink = 0;
    while (thread_cpu_ns() < end) {
        // Some arithmetic between clock reads, so the loop is not all system calls.
        std::uint64_t x = sink + 0x9e3779b97f4a7c15u;
        for (int i = 0; i < 64; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
        }
        sink = x;
    }
}

} // namespace bench
