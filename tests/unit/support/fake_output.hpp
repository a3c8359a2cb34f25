#pragma once
// An in-memory output stream for the unit tests. It keeps the bytes written to it and
// how many of them are not flushed yet, counts write and flush calls, and logs every
// call in order (other fakes, such as a console, may add their own entries to the same
// log). It can be told to fail: one write call, every write from a given call on,
// every write once a number of bytes has been taken, or every flush, each with the
// error the test chooses.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/io.hpp"
#include "output/stdstream.hpp"

namespace test_support {

/// The error a write to a pipe whose reader has gone gets on Linux.
inline zelk::detail::IoError broken_pipe() {
    return zelk::detail::IoError::from_os(32, "Broken pipe", zelk::detail::IoErrorKind::BrokenPipe);
}

class FakeOutput final : public zelk::detail::OutputStream {
public:
    zelk::detail::IoStatus write_all(std::string_view bytes) override {
        const std::size_t call = write_calls_++;
        if (failing_write_ && failing_write_->first == call) {
            return failing_write_->second;
        }
        if (failing_writes_ && call >= failing_writes_->first) {
            return failing_writes_->second;
        }
        if (byte_limit_) {
            const std::size_t room =
                bytes_.size() < byte_limit_->first ? byte_limit_->first - bytes_.size() : 0;
            if (bytes.size() > room) {
                // The part that fits is kept, as a full disk keeps it.
                if (room > 0) {
                    bytes_.append(bytes.substr(0, room));
                    unflushed_ += room;
                    events_.push_back("write:" + std::string(bytes.substr(0, room)));
                }
                return byte_limit_->second;
            }
        }
        bytes_.append(bytes);
        unflushed_ += bytes.size();
        events_.push_back("write:" + std::string(bytes));
        return {};
    }

    zelk::detail::IoStatus flush() override {
        ++flush_calls_;
        events_.push_back("flush");
        if (flush_error_) {
            return *flush_error_;
        }
        unflushed_ = 0;
        return {};
    }

    /// Write call number `call` (counted from 0) fails; the others go through.
    void fail_write_call(std::size_t call, zelk::detail::IoError error = broken_pipe()) {
        failing_write_.emplace(call, std::move(error));
    }
    /// Every write from call number `call` (counted from 0) on fails.
    void fail_writes_from(std::size_t call, zelk::detail::IoError error = broken_pipe()) {
        failing_writes_.emplace(call, std::move(error));
    }
    /// At most `limit` bytes are taken in all; the write that goes past keeps what
    /// fits and fails, and so does every later one.
    void fail_after_bytes(std::size_t limit, zelk::detail::IoError error = broken_pipe()) {
        byte_limit_.emplace(limit, std::move(error));
    }
    /// Every flush fails with the error, until flush_normally().
    void fail_flushes(zelk::detail::IoError error = broken_pipe()) {
        flush_error_ = std::move(error);
    }
    void flush_normally() { flush_error_.reset(); }

    /// The bytes taken so far.
    const std::string& bytes() const { return bytes_; }
    /// The bytes taken since the last flush that succeeded.
    std::size_t unflushed_bytes() const { return unflushed_; }
    /// Write calls so far, failed ones included.
    std::size_t write_calls() const { return write_calls_; }
    /// Flush calls so far, failed ones included.
    std::size_t flush_calls() const { return flush_calls_; }
    /// "write:<bytes taken>" and "flush" in call order, with the entries added by note().
    /// A failed write leaves an entry only for the bytes it kept.
    const std::vector<std::string>& events() const { return events_; }
    void note(std::string event) { events_.push_back(std::move(event)); }

private:
    std::string bytes_;
    std::vector<std::string> events_;
    std::size_t unflushed_ = 0;
    std::size_t write_calls_ = 0;
    std::size_t flush_calls_ = 0;
    std::optional<std::pair<std::size_t, zelk::detail::IoError>> failing_write_;
    std::optional<std::pair<std::size_t, zelk::detail::IoError>> failing_writes_;
    std::optional<std::pair<std::size_t, zelk::detail::IoError>> byte_limit_;
    std::optional<zelk::detail::IoError> flush_error_;
};

} // namespace test_support
