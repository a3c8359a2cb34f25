// The worker-pool floor: what running the tests on reused threads costs at the least.
// As many threads as processors, each with a 2 MiB stack, take the next test from a
// shared index; the body writes into a string of its own; the result goes back
// through a queue under a mutex and a condition variable; the main thread writes one
// line (one write(2)) per result, in completion order, and joins the threads at the end.

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "floor.hpp"

namespace {

struct Result {
    std::size_t index;
    bool passed;
    std::string output;
};

struct Shared {
    std::vector<const bench::FloorTest*> tests;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Result> results;
};

void* worker(void* raw) {
    auto& shared = *static_cast<Shared*>(raw);
    while (true) {
        const std::size_t index = shared.next.fetch_add(1);
        if (index >= shared.tests.size()) {
            return nullptr;
        }
        std::string output;
        const bool passed = shared.tests[index]->fn(output);
        {
            std::lock_guard lock(shared.mutex);
            shared.results.push_back(Result{index, passed, std::move(output)});
        }
        shared.ready.notify_one();
    }
}

} // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    Shared shared;
    shared.tests.reserve(bench::kFloorTestCount);
    for (std::size_t f = 0; f < bench::kFloorFileCount; ++f) {
        for (std::size_t i = 0; i < bench::kFloorFiles[f].count; ++i) {
            shared.tests.push_back(&bench::kFloorFiles[f].tests[i]);
        }
    }
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    const std::size_t count = processors > 0 ? static_cast<std::size_t>(processors) : 1;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);

    bench::write_line("\nrunning " + std::to_string(shared.tests.size()) + " tests\n");
    std::vector<pthread_t> threads(count);
    for (pthread_t& thread : threads) {
        if (pthread_create(&thread, &attr, &worker, &shared) != 0) {
            std::perror("pthread_create");
            return 101;
        }
    }
    std::size_t failed = 0;
    for (std::size_t done = 0; done < shared.tests.size(); ++done) {
        Result result;
        {
            std::unique_lock lock(shared.mutex);
            shared.ready.wait(lock, [&] { return !shared.results.empty(); });
            result = std::move(shared.results.front());
            shared.results.pop_front();
        }
        failed += result.passed ? 0 : 1;
        bench::write_line(bench::result_line(shared.tests[result.index]->name, result.passed));
    }
    for (pthread_t thread : threads) {
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attr);
    bench::write_line("\ntest result: " + std::string(failed == 0 ? "ok" : "FAILED") + ". " +
                      std::to_string(shared.tests.size() - failed) + " passed; " +
                      std::to_string(failed) + " failed\n\n");
    return failed == 0 ? 0 : 101;
}
