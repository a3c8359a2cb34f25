#pragma once
// Helpers for tests that raise failures: a scope that captures the calling thread's
// output (so failure reports land in a buffer instead of the console) and a function
// that runs code expected to panic and hands back its payload and report.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "output/capture.hpp"
#include "zelk/panic.hpp"

namespace test_support {

/// Installs a fresh CaptureBuffer on the calling thread and, optionally, turns the
/// thread-start hook on; restores the previous capture and switches the hook off on exit.
class CaptureScope {
public:
    explicit CaptureScope(bool thread_start_hook = false)
        : buffer_(std::make_shared<zelk::detail::CaptureBuffer>()),
          previous_(zelk::detail::set_current_capture(buffer_)) {
        zelk::detail::set_thread_start_hook(thread_start_hook);
    }
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;
    ~CaptureScope() {
        zelk::detail::set_thread_start_hook(false);
        zelk::detail::set_current_capture(std::move(previous_));
    }

    const zelk::detail::CaptureHandle& buffer() const { return buffer_; }
    std::string text() const { return buffer_->copy(); }

private:
    zelk::detail::CaptureHandle buffer_;
    zelk::detail::CaptureHandle previous_;
};

/// A caught panic: its payload and the report written when it was raised.
struct Raised {
    zelk::PanicPayload payload;
    std::string report;

    /// The payload's text; empty (and a test failure) for a non-text payload.
    std::string text() const {
        std::optional<std::string_view> t = payload.text();
        EXPECT_TRUE(t.has_value()) << "payload is not text";
        return t ? std::string(*t) : std::string();
    }
};

/// Runs `body` with output captured; the panic, or nothing when it returned.
template <class F>
std::optional<Raised> raised_by(F&& body) {
    CaptureScope scope;
    try {
        std::forward<F>(body)();
    } catch (const zelk::Panic& p) {
        return Raised{p.payload(), scope.text()};
    }
    return std::nullopt;
}

} // namespace test_support
