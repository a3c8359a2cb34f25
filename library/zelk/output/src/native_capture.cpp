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
#include "output/stdstream.hpp"
#include "platform/fault.hpp"
#include "platform/stdio.hpp"

// Linux, and Windows with mingw-w64's winpthreads (linked statically there).
#if defined(__linux__) || defined(__MINGW32__)
#define ZELK_WRAP_THREAD_START 1
#include <pthread.h>
#include <thread>
#endif

namespace zelk::detail {

#if defined(__GLIBC__)

} // namespace zelk::detail

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <utility>

namespace zelk::detail {

namespace {

/// What a standard descriptor referred to when the streams were put in place: its
/// device and inode (both 0 when it was not open). Atomics, as a later run of the same
/// process records them again while a thread of the last one may still be writing.
struct DescriptorIdentity {
    std::atomic<std::uint64_t> device{0};
    std::atomic<std::uint64_t> inode{0};
};
DescriptorIdentity identity_at_start[3];

/// The device and inode of the open file behind `fd`, or 0 and 0.
std::pair<std::uint64_t, std::uint64_t> identity_of(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return {0, 0};
    }
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

void record_identity(int fd) {
    const auto [device, inode] = identity_of(fd);
    identity_at_start[fd].device.store(device, std::memory_order_relaxed);
    identity_at_start[fd].inode.store(inode, std::memory_order_relaxed);
}

/// How many times the program has put something else on descriptor 1 or 2 (dup2, dup3
/// or close, wrapped at link time below). Until then no descriptor can have changed,
/// and a write need not ask the system (an fstat costs several times a whole captured
/// printf). A change the wraps cannot see (made inside a shared library) is missed.
std::atomic<std::uint64_t> standard_descriptor_changes{0};

/// Called by the wraps below before the descriptor may change.
void note_standard_descriptor_change(int fd) {
    if (fd == STDOUT_FILENO || fd == STDERR_FILENO) {
        standard_descriptor_changes.fetch_add(1, std::memory_order_relaxed);
    }
}

/// Whether `fd` no longer refers to what it did when the streams were put in place: a
/// test put a file of its own there (dup2) to read back what it prints.
bool replaced_since_start(int fd) {
    if (standard_descriptor_changes.load(std::memory_order_relaxed) == 0) {
        return false;
    }
    const auto [device, inode] = identity_of(fd);
    return device != identity_at_start[fd].device.load(std::memory_order_relaxed) ||
           inode != identity_at_start[fd].inode.load(std::memory_order_relaxed);
}

/// Whether the dispatching streams dispatch: set and cleared under swap_lock(), read
/// without it. Once put in place they stay (see remove_stdio_capture); while this is
/// clear they write everything straight to the descriptors, unbuffered.
std::atomic<bool> installed{false};
/// The process's own stdout and stderr, set once under swap_lock() when the
/// dispatching streams first stand in for them (before `installed` is set).
std::atomic<FILE*> process_stdout{nullptr};
std::atomic<FILE*> process_stderr{nullptr};

/// Writes the bytes straight to the descriptor (1 or 2 itself, not the copy the held
/// report goes to), as the C library would have.
void write_through(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // the C library's caller would see an error; the test's, not ours
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

/// The cookie streams put in place of stdout and stderr. A write from a thread with a
/// capture goes to that capture, as std::cout and std::cerr do, unless the test has put
/// a file of its own on the descriptor since the start (checked on each write once the
/// program has changed a standard descriptor, as a test may do it at any time): a
/// program without the harness would find its bytes in that file, so they are written
/// through to it. Every other write (capture off, or a thread of no test) goes to the
/// harness's shared standard output or error, which writes it out at once unless the
/// run holds it: the bytes keep their order with std::cout and the report, wait in no
/// C buffer that ending the process could drop, and a test that points descriptor 1
/// at a file and flushes finds them there.
/// Unbuffered, so each call's bytes are dispatched before it returns and keep their
/// order with what the thread writes through iostreams.
ssize_t write_to_stdout(void*, const char* data, std::size_t size) {
    const std::string_view bytes(data, size);
    if (!installed.load(std::memory_order_acquire)) {
        write_through(STDOUT_FILENO, bytes); // not dispatching: as if not there
        return static_cast<ssize_t>(size);
    }
    if (current_capture_address() == nullptr) {
        (void)stdout_stream().write_flushed(bytes);
    } else if (replaced_since_start(STDOUT_FILENO)) {
        write_through(STDOUT_FILENO, bytes);
    } else {
        print_stdout(bytes);
    }
    return static_cast<ssize_t>(size);
}
ssize_t write_to_stderr(void*, const char* data, std::size_t size) {
    const std::string_view bytes(data, size);
    if (!installed.load(std::memory_order_acquire)) {
        write_through(STDERR_FILENO, bytes); // not dispatching: as if not there
        return static_cast<ssize_t>(size);
    }
    if (current_capture_address() != nullptr && replaced_since_start(STDERR_FILENO)) {
        write_through(STDERR_FILENO, bytes);
    } else {
        print_stderr(bytes);
    }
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
    if (installed.load() || dispatch_out == nullptr || dispatch_err == nullptr) {
        return;
    }
    install_standard_stream_dispatch();
    if (process_stdout.load() == nullptr) {
        // Whatever the program wrote before goes out first.
        std::fflush(stdout);
        std::fflush(stderr);
        process_stdout.store(stdout);
        process_stderr.store(stderr);
        stdout = dispatch_out;
        stderr = dispatch_err;
    } else {
        // What was passed on to the process's own streams since the last run.
        std::fflush(process_stdout.load());
        std::fflush(process_stderr.load());
    }
    record_identity(STDOUT_FILENO);
    record_identity(STDERR_FILENO);
    installed.store(true, std::memory_order_release);
}

void remove_stdio_capture() {
    // The dispatching streams stay in place: a test's thread that outlives the run (given
    // up, left behind by fail-fast, still running at a crash or a SIGTERM) may be using
    // `stdout` this moment, and setting the global back under it is a data race. From
    // here on they write everything straight to the descriptors, unbuffered.
    std::lock_guard lock(swap_lock());
    installed.store(false, std::memory_order_release);
}

bool stdio_capture_installed() {
    return installed.load(std::memory_order_acquire);
}

bool standard_output_replaced_by_program() {
    return replaced_since_start(STDOUT_FILENO);
}

void flush_c_streams_at_exit() {
    FILE* out = process_stdout.load();
    FILE* err = process_stderr.load();
    platform::flush_c_stream_at_exit(out != nullptr ? out : stdout);
    platform::flush_c_stream_at_exit(err != nullptr ? err : stderr);
}

} // namespace zelk::detail

extern "C" {
// The linker's --wrap=NAME binds __wrap_NAME and __real_NAME: reserved names, by design.
// NOLINTBEGIN(bugprone-reserved-identifier)

int __real_dup2(int old_fd, int new_fd);
int __real_dup3(int old_fd, int new_fd, int flags);
int __real_close(int fd);

// Counted before the call: a write that follows it then looks at the descriptor.
int __wrap_dup2(int old_fd, int new_fd) {
    zelk::detail::note_standard_descriptor_change(new_fd);
    return __real_dup2(old_fd, new_fd);
}
int __wrap_dup3(int old_fd, int new_fd, int flags) {
    zelk::detail::note_standard_descriptor_change(new_fd);
    return __real_dup3(old_fd, new_fd, flags);
}
int __wrap_close(int fd) {
    zelk::detail::note_standard_descriptor_change(fd);
    return __real_close(fd);
}

// NOLINTEND(bugprone-reserved-identifier)
} // extern "C"

namespace zelk::detail {

#elif defined(__MINGW32__)

// The Windows C library (msvcrt) has no stream that calls back into the program, so
// the output functions themselves are wrapped at link time (every program is linked
// statically): mingw-w64's printf family (printf, fprintf, vprintf and vfprintf all
// end in __mingw_vfprintf), puts, putchar, fputs, fputc, putc and fwrite. While the
// dispatch is installed (during a run, with capture on or off), a call on stdout or
// stderr goes where std::cout and std::cerr take their bytes, formatted as the C
// library would: the calling thread's capture, or else the harness's standard output
// (written out at once unless the run holds it) or error, so that it keeps its order
// with std::cout and waits in no C buffer. Every other call goes on to the C library
// unchanged.

namespace {

std::atomic<bool> installed{false};

/// Whether the calling thread's write to `stream` is dispatched here.
bool dispatches(FILE* stream) {
    return installed.load(std::memory_order_acquire) && (stream == stdout || stream == stderr);
}

void write_dispatched(FILE* stream, std::string_view bytes) {
    if (stream != stdout) {
        print_stderr(bytes);
    } else if (current_capture_address() != nullptr) {
        print_stdout(bytes);
    } else {
        (void)stdout_stream().write_flushed(bytes);
    }
}

/// Formats like the mingw-w64 printf family and dispatches the text.
int print_dispatched(FILE* stream, const char* format, va_list arguments) {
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
    write_dispatched(stream, text);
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

void flush_c_streams_at_exit() {
    platform::flush_c_stream_at_exit(stdout);
    platform::flush_c_stream_at_exit(stderr);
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
    if (!zelk::detail::dispatches(stream)) {
        return __real___mingw_vfprintf(stream, format, arguments);
    }
    return zelk::detail::print_dispatched(stream, format, arguments);
}

int __wrap___mingw_vprintf(const char* format, va_list arguments) {
    if (!zelk::detail::dispatches(stdout)) {
        return __real___mingw_vprintf(format, arguments);
    }
    return zelk::detail::print_dispatched(stdout, format, arguments);
}

int __wrap_puts(const char* text) {
    if (!zelk::detail::dispatches(stdout)) {
        return __real_puts(text);
    }
    zelk::detail::write_dispatched(stdout, std::string(text) + "\n");
    return 1;
}

int __wrap_putchar(int c) {
    if (!zelk::detail::dispatches(stdout)) {
        return __real_putchar(c);
    }
    const char byte = static_cast<char>(c);
    zelk::detail::write_dispatched(stdout, std::string_view(&byte, 1));
    return static_cast<unsigned char>(byte);
}

int __wrap_fputs(const char* text, FILE* stream) {
    if (!zelk::detail::dispatches(stream)) {
        return __real_fputs(text, stream);
    }
    zelk::detail::write_dispatched(stream, text);
    return 1;
}

int __wrap_fputc(int c, FILE* stream) {
    if (!zelk::detail::dispatches(stream)) {
        return __real_fputc(c, stream);
    }
    const char byte = static_cast<char>(c);
    zelk::detail::write_dispatched(stream, std::string_view(&byte, 1));
    return static_cast<unsigned char>(byte);
}

int __wrap_putc(int c, FILE* stream) {
    if (!zelk::detail::dispatches(stream)) {
        return __real_putc(c, stream);
    }
    return __wrap_fputc(c, stream);
}

std::size_t __wrap_fwrite(const void* data, std::size_t size, std::size_t count, FILE* stream) {
    if (!zelk::detail::dispatches(stream)) {
        return __real_fwrite(data, size, count, stream);
    }
    if (size == 0 || count == 0) {
        return 0;
    }
    zelk::detail::write_dispatched(stream,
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
void flush_c_streams_at_exit() {
    platform::flush_c_stream_at_exit(stdout);
    platform::flush_c_stream_at_exit(stderr);
}

#endif

#if !defined(__GLIBC__)
// The program's own redirections are seen only where the descriptor calls are wrapped.
bool standard_output_replaced_by_program() {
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
