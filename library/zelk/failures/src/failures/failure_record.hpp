#pragma once
/// The per-test record of non-fatal failures. The runner installs one on a test's
/// thread before the body runs; threads the test starts with zelk::thread share it;
/// a failed ZELK_CHECK_* marks it. After the body the runner reads it to decide
/// whether a test that returned normally failed after all.

#include <atomic>
#include <cstddef>
#include <memory>

namespace zelk::detail {

class FailureRecord {
public:
    void mark() { count_.fetch_add(1, std::memory_order_relaxed); }
    std::size_t count() const { return count_.load(std::memory_order_relaxed); }
    /// Back to no failures, for the next body (only while nobody else holds the record).
    void clear() { count_.store(0, std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> count_{0};
};

/// The calling thread's record, or null when it runs no test.
std::shared_ptr<FailureRecord> current_failure_record();
/// Installs (or, with null, removes) the calling thread's record; returns the previous one.
std::shared_ptr<FailureRecord> set_current_failure_record(std::shared_ptr<FailureRecord> record);
/// Installs `*record` as the calling thread's record without a handle of the thread's
/// own (nothing allocated, no reference counted): the caller keeps `*record` alive and
/// unchanged until the record is replaced or removed (null removes it).
void lend_current_failure_record(std::shared_ptr<FailureRecord>* record);

} // namespace zelk::detail
