// The thread-per-test floor: what running each test on a thread of its own costs at
// the least. One thread per test with a 2 MiB stack, at most the processor count at
// once; the body writes into a string of its own; the result goes back through a
// queue under a mutex and a condition variable; the main thread joins the thread and
// writes one line (one write(2)) per result, in completion order.

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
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

class ResultQueue {
public:
    void push(Result result) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(result));
        }
        ready_.notify_one();
    }
    Result pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        Result result = std::move(queue_.front());
        queue_.pop_front();
        return result;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Result> queue_;
};

struct Job {
    const bench::FloorTest* test;
    std::size_t index;
    ResultQueue* queue;
};

void* run_job(void* raw) {
    std::unique_ptr<Job> job(static_cast<Job*>(raw));
    std::string output;
    const bool passed = job->test->fn(output);
    job->queue->push(Result{job->index, passed, std::move(output)});
    return nullptr;
}

} // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<const bench::FloorTest*> tests;
    tests.reserve(bench::kFloorTestCount);
    for (std::size_t f = 0; f < bench::kFloorFileCount; ++f) {
        for (std::size_t i = 0; i < bench::kFloorFiles[f].count; ++i) {
            tests.push_back(&bench::kFloorFiles[f].tests[i]);
        }
    }
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    const std::size_t limit = processors > 0 ? static_cast<std::size_t>(processors) : 1;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);

    bench::write_line("\nrunning " + std::to_string(tests.size()) + " tests\n");
    ResultQueue queue;
    std::vector<pthread_t> threads(tests.size());
    std::size_t next = 0;
    std::size_t running = 0;
    std::size_t failed = 0;
    for (std::size_t done = 0; done < tests.size(); ++done) {
        while (running < limit && next < tests.size()) {
            auto* job = new Job{tests[next], next, &queue};
            if (pthread_create(&threads[next], &attr, &run_job, job) != 0) {
                std::perror("pthread_create");
                return 101;
            }
            ++next;
            ++running;
        }
        Result result = queue.pop();
        pthread_join(threads[result.index], nullptr);
        --running;
        failed += result.passed ? 0 : 1;
        bench::write_line(bench::result_line(tests[result.index]->name, result.passed));
    }
    pthread_attr_destroy(&attr);
    bench::write_line("\ntest result: " + std::string(failed == 0 ? "ok" : "FAILED") + ". " +
                      std::to_string(tests.size() - failed) + " passed; " + std::to_string(failed) +
                      " failed\n\n");
    return failed == 0 ? 0 : 101;
}
