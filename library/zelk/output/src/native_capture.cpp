// Capture of output that bypasses the C++ streams: the C standard streams, and threads
// started with std::thread, std::jthread, std::async or pthread_create, which take on
// their creator's capture like zelk::thread does.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>

#include "output/capture.hpp"
#include "platform/fault.hpp"

#if defined(__linux__)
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

/// The process's own streams while the dispatching ones stand in for them.
FILE* saved_stdout = nullptr;
FILE* saved_stderr = nullptr;

} // namespace

void install_stdio_capture() {
    // Made once and never closed: a thread left running after the tests may still be
    // writing through them.
    static FILE* const dispatch_out = open_dispatch_stream(&write_to_stdout);
    static FILE* const dispatch_err = open_dispatch_stream(&write_to_stderr);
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
}

void remove_stdio_capture() {
    // Several threads may reach this at once (concurrent std::terminate calls): one
    // puts the streams back, the others find nothing left to do.
    static std::mutex removing;
    std::lock_guard lock(removing);
    if (saved_stdout == nullptr) {
        return;
    }
    stdout = saved_stdout;
    stderr = saved_stderr;
    saved_stdout = nullptr;
    saved_stderr = nullptr;
}

bool stdio_capture_installed() {
    return saved_stdout != nullptr;
}

#else

// Elsewhere the C streams write to the process's descriptors directly (see README).
void install_stdio_capture() {}
void remove_stdio_capture() {}
bool stdio_capture_installed() {
    return false;
}

#endif

} // namespace zelk::detail

#if defined(__linux__)

// Thread creation is intercepted at link time: the harness's link interface passes
// --wrap for pthread_create and for libstdc++'s std::thread::_M_start_thread, so the
// calls in the program's objects (and, linked statically, in libstdc++ itself) come
// here first. std::thread, std::jthread and std::async reach _M_start_thread from
// code instantiated in the program even when libstdc++ is a shared library, whose own
// calls to pthread_create the wrap cannot see.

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

} // extern "C"

#endif // __GLIBCXX__

#endif // __linux__
