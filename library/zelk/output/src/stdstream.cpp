#include "output/stdstream.hpp"

#include <atomic>
#include <mutex>
#include <string>

#include "output/capture.hpp"
#include "platform/process_exit.hpp"
#include "platform/stdio.hpp"

namespace zelk::detail {

namespace {

IoStatus write_fully(platform::StdHandle handle, std::string_view bytes) {
    while (!bytes.empty()) {
        auto n = platform::write_some(handle, bytes.data(), bytes.size());
        if (!n) {
            return std::move(n).error();
        }
        if (n.value() == 0) {
            return IoError::custom(IoErrorKind::Other, "failed to write whole buffer");
        }
        bytes.remove_prefix(n.value());
    }
    return {};
}

class StdoutStream final : public OutputStream {
public:
    static constexpr std::size_t capacity = std::size_t{64} * 1024;

    IoStatus write_all(std::string_view bytes) override {
        std::lock_guard lock(mutex_);
        return write_locked(bytes);
    }

    IoStatus write_flushed(std::string_view bytes) override {
        std::lock_guard lock(mutex_);
        if (IoStatus st = write_locked(bytes); !st || held_) {
            return st;
        }
        return drain();
    }

    IoStatus flush() override {
        std::lock_guard lock(mutex_);
        return held_ ? IoStatus{} : drain();
    }

    IoStatus flush_now() override {
        std::lock_guard lock(mutex_);
        return drain();
    }

    /// Drains the held bytes, if any, before another stream writes.
    void flush_before_other_writer() {
        if (!held_flag_.load(std::memory_order_acquire)) {
            return;
        }
        std::lock_guard lock(mutex_);
        (void)drain();
    }

    IoStatus set_held(bool held) {
        std::lock_guard lock(mutex_);
        held_ = held;
        held_flag_.store(held, std::memory_order_release);
        if (held) {
            // Held output is the harness's own (the tests' is captured): it goes where
            // standard output was at the start, whatever a test does with descriptor 1.
            platform::write_output_through_copy(true);
            return {};
        }
        IoStatus st = drain();
        platform::write_output_through_copy(false);
        return st;
    }

    void flush_ignoring_errors() {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (lock.owns_lock()) {
            (void)drain();
        }
    }

    std::string seize() {
        mutex_.lock(); // deliberately never unlocked: the process is about to end
        return std::move(buffer_);
    }

private:
    /// write_all with the lock taken.
    IoStatus write_locked(std::string_view bytes) {
        auto last_break = bytes.rfind('\n');
        // Held output waits for the next flush point whatever it holds; only a full
        // buffer leaves early.
        if (held_ || last_break == std::string_view::npos) {
            if (buffer_.size() + bytes.size() > capacity) {
                if (auto st = drain(); !st) {
                    return st;
                }
                if (bytes.size() > capacity) {
                    return emit(bytes);
                }
            }
            buffer_.append(bytes);
            holds_bytes_.store(!buffer_.empty(), std::memory_order_relaxed);
            return {};
        }
        // Everything through the last line break leaves now; the tail is kept.
        auto head = bytes.substr(0, last_break + 1);
        auto tail = bytes.substr(last_break + 1);
        if (buffer_.empty()) {
            if (auto st = emit(head); !st) {
                return st;
            }
        } else {
            buffer_.append(head);
            if (auto st = drain(); !st) {
                return st;
            }
        }
        buffer_.append(tail);
        holds_bytes_.store(!buffer_.empty(), std::memory_order_relaxed);
        return {};
    }

    IoStatus drain() {
        if (buffer_.empty()) {
            return {};
        }
        auto st = emit(buffer_);
        // Bytes are dropped even on error so that a failing stream does not replay them.
        buffer_.clear();
        holds_bytes_.store(false, std::memory_order_relaxed);
        return st;
    }

    IoStatus emit(std::string_view bytes) {
        // A child a test forks is a plain process: it writes to its own descriptor 1, as
        // does a test that put a file of its own there.
        return sink_ != nullptr && !platform::in_forked_child() &&
                       !standard_output_replaced_by_program()
                   ? sink_->write_all(bytes)
                   : write_fully(platform::StdHandle::Output, bytes);
    }

public:
    /// Whether the buffer may hold bytes, read without the lock.
    bool may_hold_bytes() const { return holds_bytes_.load(std::memory_order_relaxed); }

    void set_sink(OutputStream* sink) {
        std::lock_guard lock(mutex_);
        sink_ = sink;
    }

private:
    /// Where the bytes go instead of descriptor 1 (a supervised run's worker).
    OutputStream* sink_ = nullptr;
    std::atomic<bool> holds_bytes_{false};

    std::mutex mutex_;
    std::string buffer_;
    /// While set, writes and flushes only buffer; flush_now() writes.
    bool held_ = false;
    /// `held_` for readers that do not take the lock.
    std::atomic<bool> held_flag_{false};
};

StdoutStream& stdout_instance();

class StderrStream final : public OutputStream {
public:
    IoStatus write_all(std::string_view bytes) override {
        // Held standard output goes first, so that a terminal showing both streams shows
        // them in the order they were written.
        stdout_instance().flush_before_other_writer();
        std::lock_guard lock(mutex_);
        return write_fully(platform::StdHandle::Error, bytes);
    }
    IoStatus flush() override { return {}; }

    void seize() {
        mutex_.lock(); // deliberately never unlocked: the process is about to end
    }

private:
    std::mutex mutex_;
};

StdoutStream& stdout_instance() {
    // Never destroyed: threads that outlive main may still print through it.
    static auto* stream = new StdoutStream();
    return *stream;
}

StderrStream& stderr_instance() {
    static auto* stream = new StderrStream();
    return *stream;
}

struct ExitFlusher {
    ~ExitFlusher() {
        // A child a test forked holds a copy of the run's held report (and perhaps of a
        // lock another thread held at the fork): the run writes it, not the child.
        if (platform::in_forked_child()) {
            return;
        }
        // At exit nothing is left to tell of a failure, and an exception here would
        // end the process in std::terminate.
        try {
            stdout_instance().flush_ignoring_errors();
        } catch (...) {
        }
    }
};
ExitFlusher exit_flusher;

} // namespace

OutputStream& stdout_stream() {
    return stdout_instance();
}

OutputStream& stderr_stream() {
    return stderr_instance();
}

void flush_standard_streams_at_exit() {
    stdout_instance().flush_ignoring_errors();
    // And what C stdio still holds (printed outside a run, or where its streams are
    // the process's own), as the process may end without the C library's clean-up.
    flush_c_streams_at_exit();
}

void send_standard_output_to(OutputStream* sink) {
    stdout_instance().set_sink(sink);
}

IoStatus flush_held_output_if_any() {
    StdoutStream& stream = stdout_instance();
    return stream.may_hold_bytes() ? stream.flush_now() : IoStatus{};
}

IoStatus hold_standard_output(bool held) {
    return stdout_instance().set_held(held);
}

std::string seize_standard_streams_for_exit() {
    stderr_instance().seize();
    return stdout_instance().seize();
}

} // namespace zelk::detail
