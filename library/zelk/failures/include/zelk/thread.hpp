#pragma once
/// Threads for test bodies. A thread started through zelk::thread inherits the
/// output capture of the thread that creates it, so what it prints lands in the
/// test's captured output. A panic on it (or any exception escaping it)
/// ends only that thread and is raised again by join(), so the joining test fails
/// instead of the whole process aborting. It also shares the test's record of
/// non-fatal failures, so a failed ZELK_CHECK_* on it fails the test. Otherwise it
/// behaves like std::thread.

#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "zelk/thread_capture.hpp"

namespace zelk {

namespace detail {
/// Writes a failure report for an exception that escaped harness-managed code at the
/// given location, unless it is a panic whose report was already written.
void report_escaped_exception(std::exception_ptr error, std::string_view file, std::uint64_t line,
                              std::uint64_t column);
/// The calling thread's record of non-fatal failures (null outside a test), and the
/// call that installs one so obtained on a new thread.
std::shared_ptr<void> inheritable_failure_record();
void adopt_failure_record(std::shared_ptr<void> record);
} // namespace detail

class thread {
public:
    thread() noexcept = default;

    template <class F, class... Args>
    explicit thread(F&& f, Args&&... args)
        : failure_(std::make_shared<std::exception_ptr>()),
          impl_([capture = detail::inheritable_capture(),
                 record = detail::inheritable_failure_record(), failure = failure_,
                 fn = std::forward<F>(f), ... bound = std::forward<Args>(args)]() mutable {
              detail::adopt_capture(std::move(capture));
              detail::adopt_failure_record(std::move(record));
              try {
                  std::move(fn)(std::move(bound)...);
              } catch (...) {
                  *failure = std::current_exception();
                  detail::report_escaped_exception(*failure, "<unknown>", 0, 0);
              }
              detail::adopt_failure_record(nullptr);
              detail::adopt_capture(nullptr);
          }) {}

    thread(thread&&) noexcept = default;
    thread& operator=(thread&&) noexcept = default;

    bool joinable() const noexcept { return impl_.joinable(); }
    /// Waits for the thread; raises again whatever ended it by an exception.
    void join() {
        impl_.join();
        if (failure_ && *failure_) {
            std::exception_ptr error = std::exchange(*failure_, nullptr);
            std::rethrow_exception(error);
        }
    }
    void detach() { impl_.detach(); }
    std::thread::id get_id() const noexcept { return impl_.get_id(); }

private:
    std::shared_ptr<std::exception_ptr> failure_;
    std::thread impl_;
};

/// Starts `f` on a new thread that inherits the caller's output capture.
template <class F>
thread spawn(F&& f) {
    return thread(std::forward<F>(f));
}

} // namespace zelk
