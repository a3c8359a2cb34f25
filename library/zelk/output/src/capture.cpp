#include "output/capture.hpp"

#include <atomic>
#include <exception>
#include <iostream>
#include <streambuf>

#include "base/thread_handle.hpp"
#include "output/stdstream.hpp"
#include "platform/fault.hpp"
#include "platform/stdio.hpp"
#include "zelk/thread_capture.hpp"

namespace zelk::detail {

namespace {

// The calling thread's capture (trivially destructible, as every thread-local here).
thread_local ThreadHandle<CaptureBuffer> tls_capture;

/// The calling thread's capture buffer, or null.
CaptureBuffer* capture_buffer() {
    return tls_capture.get();
}
std::atomic<bool> thread_hook{false};

// The streams the calling thread collects on their own (begin_stream_capture), and
// whether its capture was installed for them, the thread having none.
thread_local bool collecting[2] = {false, false};
thread_local bool capture_for_collecting = false;

/// An unbuffered stream buffer that hands every write to the calling thread's
/// capture, or to the process stream when the thread has none. Having no put area
/// keeps it free of shared mutable state, so concurrent writers are safe.
class DispatchBuf final : public std::streambuf {
public:
    explicit DispatchBuf(bool to_stdout) : to_stdout_(to_stdout) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        route(std::string_view(s, static_cast<std::size_t>(n)));
        return n;
    }
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) {
            return traits_type::not_eof(ch);
        }
        char c = traits_type::to_char_type(ch);
        route(std::string_view(&c, 1));
        return ch;
    }
    int sync() override {
        if (to_stdout_ && capture_buffer() == nullptr) {
            (void)stdout_stream().flush();
        }
        return 0;
    }

private:
    void route(std::string_view bytes) {
        if (CaptureBuffer* buffer = capture_buffer()) {
            buffer->append(bytes, to_stdout_);
        } else if (to_stdout_) {
            (void)stdout_stream().write_all(bytes);
        } else {
            (void)stderr_stream().write_all(bytes);
        }
    }
    bool to_stdout_;
};

std::terminate_handler previous_terminate = nullptr;
std::atomic<bool> failure_hook_installed{false};

void capture_aware_terminate() {
    // While a fault on this thread is reported as a crash of its test, the captured
    // output stays where it is: the report shows it with the test, and the previous
    // handler's message joins it there. abort() below is that fault.
    if (failure_hook_installed.load() && !platform::abort_is_reported()) {
        // The C streams stop dispatching first: the harness's streams are
        // locked for good below, and the default handler still writes its message to
        // stderr.
        remove_stdio_capture();
        std::string pending = seize_standard_streams_for_exit();
        CaptureHandle capture = tls_capture.copy();
        std::string bytes = pending;
        if (capture) {
            bytes += capture->take();
        }
        std::string_view rest(bytes);
        while (!rest.empty()) {
            auto n = platform::write_some(platform::StdHandle::Output, rest.data(), rest.size());
            if (!n || n.value() == 0) {
                break;
            }
            rest.remove_prefix(n.value());
        }
    }
    if (previous_terminate != nullptr) {
        previous_terminate();
    }
    std::abort();
}

} // namespace

CaptureHandle current_capture() {
    return tls_capture.copy();
}

const void* current_capture_address() {
    return capture_buffer();
}

CaptureHandle set_current_capture(CaptureHandle capture) {
    if (capture) {
        install_standard_stream_dispatch();
    }
    return tls_capture.set(std::move(capture));
}

void lend_current_capture(CaptureHandle* capture) {
    if (capture != nullptr && *capture) {
        install_standard_stream_dispatch();
    }
    tls_capture.lend(capture);
}

void install_standard_stream_dispatch() {
    static const bool installed = [] {
        static DispatchBuf out_buf(true);
        static DispatchBuf err_buf(false);
        std::cout.rdbuf(&out_buf);
        std::cerr.rdbuf(&err_buf);
        std::clog.rdbuf(&err_buf);
        return true;
    }();
    (void)installed;
}

void print_stdout(std::string_view bytes) {
    if (CaptureBuffer* buffer = capture_buffer()) {
        buffer->append(bytes, true);
    } else {
        (void)stdout_stream().write_all(bytes);
    }
}

void print_stderr(std::string_view bytes) {
    if (CaptureBuffer* buffer = capture_buffer()) {
        buffer->append(bytes, false);
    } else {
        (void)stderr_stream().write_all(bytes);
    }
}

void set_thread_start_hook(bool enabled) {
    thread_hook.store(enabled);
}
bool thread_start_hook_enabled() {
    return thread_hook.load();
}

void install_failure_hook() {
    previous_terminate = std::set_terminate(&capture_aware_terminate);
    failure_hook_installed.store(true);
}

void remove_failure_hook() {
    failure_hook_installed.store(false);
    std::set_terminate(previous_terminate);
}

std::shared_ptr<void> inheritable_capture() {
    if (!thread_start_hook_enabled()) {
        return nullptr;
    }
    return current_capture();
}

void adopt_capture(std::shared_ptr<void> capture) {
    set_current_capture(std::static_pointer_cast<CaptureBuffer>(std::move(capture)));
}

void begin_stream_capture(bool output) {
    const int index = output ? 0 : 1;
    if (capture_buffer() == nullptr) {
        // Capture is off: a capture of the thread's own for the while, which collects
        // both streams apart; the one not asked for is written out when it ends.
        set_current_capture(std::make_shared<CaptureBuffer>());
        capture_for_collecting = true;
        capture_buffer()->begin_apart(!output);
    } else if (capture_for_collecting && !collecting[index]) {
        // Collected only to be written out: what came so far goes out now.
        const std::string bytes = capture_buffer()->end_apart(output);
        (void)(output ? stdout_stream() : stderr_stream()).write_all(bytes);
    }
    collecting[index] = true;
    capture_buffer()->begin_apart(output);
}

std::string end_stream_capture(bool output) {
    const int index = output ? 0 : 1;
    CaptureBuffer* buffer = capture_buffer();
    if (buffer == nullptr || !collecting[index]) {
        return {};
    }
    collecting[index] = false;
    std::string bytes = buffer->end_apart(output);
    if (capture_for_collecting) {
        // Not asked for: kept apart again until the capture ends.
        buffer->begin_apart(output);
        if (!collecting[0] && !collecting[1]) {
            const std::string out = buffer->end_apart(true);
            const std::string err = buffer->end_apart(false);
            set_current_capture(nullptr);
            capture_for_collecting = false;
            (void)stdout_stream().write_all(out);
            (void)stderr_stream().write_all(err);
        }
    }
    return bytes;
}

} // namespace zelk::detail
