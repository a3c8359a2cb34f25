#pragma once
/// Reused test threads: a fixed set of worker threads that run the tests of a list one
/// after another. Workers take the next test from a shared index, as far as the limit
/// the scheduler publishes allows, and send each result over the run's channel; a
/// worker waits (blocks) only when it may take nothing.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/records.hpp"
#include "engine/run_test.hpp"
#include "engine/selection.hpp"

namespace zelk::detail {

/// What every worker of a pool shares. Workers hold it, so it outlives a run that ends
/// with tests still running (fail-fast, a hung test given up).
struct WorkerPoolShared;
/// One worker's record of the test it runs.
struct WorkerSlot;

/// What the workers of a pool run their tests with.
struct WorkerPoolSettings {
    /// Every test is answered as ignored (benchmarks-only runs).
    bool force_ignore = false;
    bool no_capture = false;
    /// A failure stops the workers from taking further tests.
    bool fail_fast = false;
    std::optional<TestTimeLimits> time_limits;
};

class WorkerPool {
public:
    /// Starts up to `workers` workers (never more than there are tests) over the tests;
    /// none take a test before publish_limit. Without any worker (no thread could be
    /// created) the tests are handed back through take_back_tests.
    WorkerPool(std::vector<PreparedEntry> tests, ResultSender sender,
               const WorkerPoolSettings& settings, std::size_t workers);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    /// Ends the workers: joined when every test was taken and answered (finish), left
    /// to end by themselves otherwise.
    ~WorkerPool();

    /// How many workers run.
    std::size_t worker_count() const;

    /// The tests, in the order they are taken. Readable while the workers run.
    const std::vector<PreparedEntry>& tests() const;

    /// The tests back when no worker could be started.
    std::vector<PreparedEntry> take_back_tests();

    /// Lets the workers take the tests before position `limit` (it only grows); wakes
    /// waiting workers, a system call only when one waits.
    void publish_limit(std::size_t limit);

    /// Whether a worker stopped the taking of tests (fail-fast).
    bool stopped() const;

    /// Gives up the test `id` (hung): returns what it printed so far; its worker is
    /// left to it and a new worker takes its place.
    std::string give_up(TestId id);

    /// Stops the workers once they are done with their tests and waits for them. Call
    /// only when every test taken has been answered.
    void finish();

private:
    void start_worker();

    std::shared_ptr<WorkerPoolShared> shared_;
    std::vector<std::shared_ptr<WorkerSlot>> slots_;
    /// Native handles of the workers to join, by slot.
    std::vector<std::optional<platform::NativeHandle>> handles_;
    bool finished_ = false;
};

} // namespace zelk::detail
