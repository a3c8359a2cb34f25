// Capture of output that bypasses the C++ streams: the C standard streams, and threads
// started with std::thread, std::jthread, std::async or pthread_create, which take on
// their creator's capture like zelk::thread does.

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "output/capture.hpp"
#include "platform/fault.hpp"

// Linux, and Windows with mingw-w64's winpthreads (linked statically there).
#if defined(__linux__) || defined(__MINGW32__)
#define ZELK_WRAP_THREAD_START 1
#include <pthread.h>
#include <thread>
#endif

namespace zelk::detail {

#if defined(__GLIBC__)

namespace {

/// The cookie streams put in place of stdout and stderr: every write goes to the
/// writing thread's capture, or else to the harness's shared standard output or error,
/// as std::cout and std::cerr do. Unbuffered, so each call's bytes are dispatched
/// before it returns and keep their order with what the thread writes through iostreams.
ssize_t write_to_stdout(void*, const char* data, std::size_t size) {
    print_stdout(std::string_view(data, size));
    return static_cast<ssize_t>(size);
}
ssize_t write_to_stderr(void*, const char* data, std::size_t size) {
    print_stderr(std::string_view(data, size));
    return static_cast<ssize_t>(size);
}

FILE* open_dispatch_stream(cookie_write_function_t* write) {
    cookie_io_functions_t functions{};
    functions.write = write;
    FILE* stream = fopencookie(nullptr, "w", functions);
    if (stream != nullptr) {
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
    return stream;
}

/// The process's own streams while the dispatching ones stand in for them; read and
/// written under swap_lock().
FILE* saved_stdout = nullptr;
FILE* saved_stderr = nullptr;
/// Whether the dispatching streams are in place: set and cleared under swap_lock(),
/// read by stdio_capture_installed() from any thread without it.
std::atomic<bool> installed{false};

/// Serialises installing and removing, which may happen on different threads (the
/// failure hook removes the streams from whichever thread calls std::terminate).
std::mutex& swap_lock() {
    static std::mutex lock;
    return lock;
}

} // namespace

void install_stdio_capture() {
    // Made once and never closed: a thread left running after the tests may still be
    // writing through them.
    static FILE* const dispatch_out = open_dispatch_stream(&write_to_stdout);
    static FILE* const dispatch_err = open_dispatch_stream(&write_to_stderr);
    std::lock_guard lock(swap_lock());
    if (saved_stdout != nullptr || dispatch_out == nullptr || dispatch_err == nullptr) {
        return;
    }
    install_standard_stream_dispatch();
    // Whatever the program wrote before goes out first.
    std::fflush(stdout);
    std::fflush(stderr);
    saved_stdout = stdout;
    saved_stderr = stderr;
    stdout = dispatch_out;
    stderr = dispatch_err;
    installed.store(true, std::memory_order_release);
}

void remove_stdio_capture() {
    // Several threads may reach this at once (concurrent std::terminate calls): one
    // puts the streams back, the others find nothing left to do.
    std::lock_guard lock(swap_lock());
    if (saved_stdout == nullptr) {
        return;
    }
    installed.store(false, std::memory_order_release);
    stdout = saved_stdout;
    stderr = saved_stderr;
    saved_stdout = nullptr;
    saved_stderr = nullptr;
}

bool stdio_capture_installed() {
    return installed.load(std::memory_order_acquire);
}

#elif defined(__MINGW32__)

// The Windows C library (msvcrt) has no stream that calls back into the program, so
// the output functions themselves are wrapped at link time (every program is linked
// statically): mingw-w64's printf family (printf, fprintf, vprintf and vfprintf all
// end in __mingw_vfprintf), puts, putchar, fputs, fputc, putc and fwrite. While the
// capture is installed, a call on stdout or stderr from a thread with a capture goes
// to that capture, formatted as the C library would; every other call goes on to the
// C library unchanged.

namespace {

std::atomic<bool> installed{false};

/// Whether the calling thread's write to `stream` goes to its capture.
bool captures(FILE* stream) {
    return installed.load(std::memory_order_acquire) && (stream == stdout || stream == stderr) &&
           current_capture_address() != nullptr;
}

void write_captured(FILE* stream, std::string_view bytes) {
    if (stream == stdout) {
        print_stdout(bytes);
    } else {
        print_stderr(bytes);
    }
}

/// Formats like the mingw-w64 printf family and writes the text to the capture.
int print_captured(FILE* stream, const char* format, va_list arguments) {
    va_list measuring;
    va_copy(measuring, arguments);
    const int size = __mingw_vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (size < 0) {
        return size;
    }
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    __mingw_vsnprintf(text.data(), text.size(), format, arguments);
    text.pop_back();
    write_captured(stream, text);
    return size;
}

} // namespace

void install_stdio_capture() {
    install_standard_stream_dispatch();
    // Whatever the program wrote before goes out first.
    std::fflush(stdout);
    std::fflush(stderr);
    installed.store(true, std::memory_order_release);
}

void remove_stdio_capture() {
    installed.store(false, std::memory_order_release);
}

bool stdio_capture_installed() {
    return installed.load(std::memory_order_acquire);
}

} // namespace zelk::detail

extern "C" {
// The linker's --wrap=NAME binds __wrap_NAME and __real_NAME: reserved names, by design.
// NOLINTBEGIN(bugprone-reserved-identifier)

int __real___mingw_vfprintf(FILE* stream, const char* format, va_list arguments);
int __real___mingw_vprintf(const char* format, va_list arguments);
int __real_puts(const char* text);
int __real_putchar(int c);
int __real_fputs(const char* text, FILE* stream);
int __real_fputc(int c, FILE* stream);
int __real_putc(int c, FILE* stream);
std::size_t __real_fwrite(const void* data, std::size_t size, std::size_t count, FILE* stream);

int __wrap___mingw_vfprintf(FILE* stream, const char* format, va_list arguments) {
    if (!zelk::detail::captures(stream)) {
        return __real___mingw_vfprintf(stream, format, arguments);
    }
    return zelk::detail::print_captured(stream, format, arguments);
}

int __wrap___mingw_vprintf(const char* format, va_list arguments) {
    if (!zelk::detail::captures(stdout)) {
        return __real___mingw_vprintf(format, arguments);
    }
    return zelk::detail::print_captured(stdout, format, arguments);
}

int __wrap_puts(const char* text) {
    if (!zelk::detail::captures(stdout)) {
        return __real_puts(text);
    }
    zelk::detail::write_captured(stdout, std::string(text) + "\n");
    return 1;
}

int __wrap_putchar(int c) {
    if (!zelk::detail::captures(stdout)) {
        return __real_putchar(c);
    }
    const char byte = static_cast<char>(c);
    zelk::detail::write_captured(stdout, std::string_view(&byte, 1));
    return static_cast<unsigned char>(byte);
}

int __wrap_fputs(const char* text, FILE* stream) {
    if (!zelk::detail::captures(stream)) {
        return __real_fputs(text, stream);
    }
    zelk::detail::write_captured(stream, text);
    return 1;
}

int __wrap_fputc(int c, FILE* stream) {
    if (!zelk::detail::captures(stream)) {
        return __real_fputc(c, stream);
    }
    const char byte = static_cast<char>(c);
    zelk::detail::write_captured(stream, std::string_view(&byte, 1));
    return static_cast<unsigned char>(byte);
}

int __wrap_putc(int c, FILE* stream) {
    if (!zelk::detail::captures(stream)) {
        return __real_putc(c, stream);
    }
    return __wrap_fputc(c, stream);
}

std::size_t __wrap_fwrite(const void* data, std::size_t size, std::size_t count, FILE* stream) {
    if (!zelk::detail::captures(stream)) {
        return __real_fwrite(data, size, count, stream);
    }
    if (size == 0 || count == 0) {
        return 0;
    }
    zelk::detail::write_captured(stream,
                                 std::string_view(static_cast<const char*>(data), size * count));
    return count;
}

// NOLINTEND(bugprone-reserved-identifier)
} // extern "C"

namespace zelk::detail {

#else

// Elsewhere the C streams write to the process's descriptors directly (see README).
void install_stdio_capture() {}
void remove_stdio_capture() {}
bool stdio_capture_installed() {
    return false;
}

#endif

} // namespace zelk::detail

#if defined(ZELK_WRAP_THREAD_START)

// Thread creation is intercepted at link time: the harness's link interface passes
// --wrap for pthread_create and for libstdc++'s std::thread::_M_start_thread, so the
// calls in the program's objects (and, linked statically, in libstdc++ itself) come
// here first. std::thread, std::jthread and std::async reach _M_start_thread from
// code instantiated in the program even when libstdc++ is a shared library, whose own
// calls to pthread_create the wrap cannot see. With mingw-w64 (posix threads) every
// program is linked statically and libstdc++ starts threads through winpthreads'
// pthread_create, so the same two wraps apply; _beginthreadex and CreateThread are
// calls into DLLs (msvcrt, kernel32) through import pointers, which no link-time wrap
// reaches, so threads started with them do not inherit a capture (docs/WINDOWS.md).

namespace {

using zelk::detail::CaptureHandle;

/// Installs the inherited capture (and an alternate signal stack) on the new thread for
/// as long as it runs, however its start routine ends (pthread_exit and cancellation unwind through
/// here too).
class InheritedCapture {
public:
    explicit InheritedCapture(CaptureHandle capture) {
        zelk::detail::set_current_capture(std::move(capture));
        // A thread of a test: a crash on it, stack overflow included, is the test's.
        zelk::detail::platform::prepare_thread_for_faults();
    }
    ~InheritedCapture() {
        zelk::detail::platform::release_thread_fault_stack();
        zelk::detail::set_current_capture(nullptr);
    }
    InheritedCapture(const InheritedCapture&) = delete;
    InheritedCapture& operator=(const InheritedCapture&) = delete;
};

/// The capture a thread created now should take on: the creator's when the harness's
/// thread-start hook is on.
CaptureHandle capture_to_inherit() {
    return zelk::detail::thread_start_hook_enabled() ? zelk::detail::current_capture() : nullptr;
}

/// Set while std::thread is starting a thread through the wrap below, whose state
/// already carries the capture: libstdc++'s own pthread_create call (wrapped too when
/// it is linked statically) then passes through unchanged.
thread_local bool starting_std_thread = false;

struct StartRequest {
    void* (*routine)(void*);
    void* argument;
    CaptureHandle capture;
};

void* start_with_capture(void* raw) {
    std::unique_ptr<StartRequest> request(static_cast<StartRequest*>(raw));
    void* (*routine)(void*) = request->routine;
    void* argument = request->argument;
    InheritedCapture inherited(std::move(request->capture));
    request.reset();
    return routine(argument);
}

} // namespace

extern "C" {
// The linker's --wrap=NAME binds __wrap_NAME and __real_NAME: reserved names, by design.
// NOLINTBEGIN(bugprone-reserved-identifier)

int __real_pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                          void* (*routine)(void*), void* argument);

int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                          void* (*routine)(void*), void* argument) {
    CaptureHandle capture = starting_std_thread ? nullptr : capture_to_inherit();
    if (!capture) {
        return __real_pthread_create(thread, attributes, routine, argument);
    }
    auto* request = new StartRequest{routine, argument, std::move(capture)};
    const int rc = __real_pthread_create(thread, attributes, &start_with_capture, request);
    if (rc != 0) {
        delete request;
    }
    return rc;
}

// NOLINTEND(bugprone-reserved-identifier)
} // extern "C"

#if defined(__GLIBCXX__)

namespace {

/// The state std::thread runs on its new thread, wrapped so the capture is installed
/// around it.
struct InheritingState final : std::thread::_State {
    InheritingState(std::thread::_State_ptr wrapped, CaptureHandle inherited)
        : inner(std::move(wrapped)), capture(std::move(inherited)) {}
    void _M_run() override {
        InheritedCapture inherited(std::move(capture));
        inner->_M_run();
    }
    std::thread::_State_ptr inner;
    CaptureHandle capture;
};

} // namespace

// std::thread::_M_start_thread(_State_ptr, void (*)()), a member function: the object
// comes first, as the hidden argument of the call.
extern "C" {
// The linker's --wrap=NAME binds __wrap_NAME and __real_NAME: reserved names, by design.
// NOLINTBEGIN(bugprone-reserved-identifier)

void __real__ZNSt6thread15_M_start_threadESt10unique_ptrINS_6_StateESt14default_deleteIS1_EEPFvvE(
    std::thread* self, std::thread::_State_ptr state, void (*depend)());

void __wrap__ZNSt6thread15_M_start_threadESt10unique_ptrINS_6_StateESt14default_deleteIS1_EEPFvvE(
    std::thread* self, std::thread::_State_ptr state, void (*depend)()) {
    if (CaptureHandle capture = capture_to_inherit()) {
        state = std::make_unique<InheritingState>(std::move(state), std::move(capture));
    }
    starting_std_thread = true;
    try {
        __real__ZNSt6thread15_M_start_threadESt10unique_ptrINS_6_StateESt14default_deleteIS1_EEPFvvE(
            self, std::move(state), depend);
    } catch (...) {
        starting_std_thread = false;
        throw;
    }
    starting_std_thread = false;
}

// NOLINTEND(bugprone-reserved-identifier)
} // extern "C"

#endif // __GLIBCXX__

#endif // ZELK_WRAP_THREAD_START
