#pragma once
// Shared pieces of the fuzz targets: in-memory streams and terminals, a guard that
// keeps raised-failure reports out of the fuzzer's own output, and a check that
// aborts with a message so that libFuzzer records the input as a crash.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "output/capture.hpp"
#include "output/stdstream.hpp"
#include "term/terminal.hpp"

namespace fuzz {

/// Ends the fuzz run with a message: a property did not hold for this input.
[[noreturn]] inline void property_failed(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "property failed: %s\n%.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            ::fuzz::property_failed(#condition, (detail));                                         \
        }                                                                                          \
    } while (false)

/// An output stream that keeps everything written to it.
class MemoryStream final : public zelk::detail::OutputStream {
public:
    zelk::detail::IoStatus write_all(std::string_view bytes) override {
        bytes_ += bytes;
        return {};
    }
    zelk::detail::IoStatus flush() override { return {}; }
    std::string bytes_;
};

/// A terminal that keeps the text and ignores colour requests.
class MemoryTerminal final : public zelk::detail::term::ColourTerminal {
public:
    explicit MemoryTerminal(std::shared_ptr<std::string> sink) : sink_(std::move(sink)) {}
    zelk::detail::IoStatus write_all(std::string_view bytes) override {
        *sink_ += bytes;
        return {};
    }
    zelk::detail::IoStatus flush() override { return {}; }
    zelk::detail::IoResult<bool> set_foreground(zelk::detail::term::Colour) override {
        return false;
    }
    zelk::detail::IoResult<bool> reset() override { return false; }

private:
    std::shared_ptr<std::string> sink_;
};

/// While alive, the calling thread's standard output and error (failure reports
/// included) go to a buffer that is thrown away.
class QuietThread {
public:
    QuietThread()
        : previous_(
              zelk::detail::set_current_capture(std::make_shared<zelk::detail::CaptureBuffer>())) {}
    ~QuietThread() { zelk::detail::set_current_capture(std::move(previous_)); }
    QuietThread(const QuietThread&) = delete;
    QuietThread& operator=(const QuietThread&) = delete;

private:
    zelk::detail::CaptureHandle previous_;
};

} // namespace fuzz
