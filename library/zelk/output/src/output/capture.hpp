#pragma once
/// Per-thread output capture. While a CaptureBuffer is installed on a thread,
/// everything that thread writes to std::cout, std::cerr, std::clog or through the
/// harness's print helpers is appended to the buffer instead of reaching the console.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace zelk::detail {

/// A mutex-guarded growable byte buffer, shared by a test's thread and the threads it starts.
class CaptureBuffer {
public:
    void append(std::string_view bytes) {
        std::lock_guard lock(mutex_);
        make_room(bytes.size());
        bytes_.append(bytes);
    }
    /// The bytes a thread wrote to standard output (`output`) or standard error: kept
    /// apart while that stream is collected on its own (begin_apart), else captured.
    void append(std::string_view bytes, bool output) {
        std::lock_guard lock(mutex_);
        Apart& apart = apart_[output ? 0 : 1];
        if (apart.on) {
            apart.bytes.append(bytes);
            return;
        }
        make_room(bytes.size());
        bytes_.append(bytes);
    }
    /// Starts collecting one stream's bytes on their own.
    void begin_apart(bool output) {
        std::lock_guard lock(mutex_);
        apart_[output ? 0 : 1] = Apart{true, {}};
    }
    /// Ends it: the bytes collected.
    std::string end_apart(bool output) {
        std::lock_guard lock(mutex_);
        Apart& apart = apart_[output ? 0 : 1];
        apart.on = false;
        return std::move(apart.bytes);
    }
    /// A copy of the bytes captured so far.
    std::string copy() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    /// Moves the bytes out, leaving the buffer empty.
    std::string take() {
        std::lock_guard lock(mutex_);
        std::string bytes = std::move(bytes_);
        bytes_.clear(); // empty for sure, so that the buffer can be used again
        apart_[0] = Apart{};
        apart_[1] = Apart{};
        return bytes;
    }

private:
    /// Once the buffer is large it grows eightfold rather than twofold. Every regrowth
    /// copies the bytes into memory written for the first time (the first write of each
    /// page is a page fault, the main cost of capturing a lot of output), while the
    /// unused part of a large capacity is address space whose pages are never touched.
    void make_room(std::size_t more) {
        constexpr std::size_t kLarge = std::size_t{1} << 20;
        const std::size_t capacity = bytes_.capacity();
        if (capacity < kLarge || more <= capacity - bytes_.size()) {
            return; // small buffers keep the standard growth
        }
        const std::size_t needed = bytes_.size() + more;
        std::size_t grown = capacity;
        while (grown < needed) {
            grown = grown > bytes_.max_size() / 8 ? needed : grown * 8;
        }
        bytes_.reserve(grown);
    }

    struct Apart {
        bool on = false;
        std::string bytes;
    };

    mutable std::mutex mutex_;
    std::string bytes_;
    Apart apart_[2];
};

using CaptureHandle = std::shared_ptr<CaptureBuffer>;

/// The calling thread's capture, or null.
CaptureHandle current_capture();
/// The address of the calling thread's capture buffer, or null when it has none
/// (cheaper than current_capture()). Plain loads only: a signal handler uses it to tell
/// which test a thread belongs to.
const void* current_capture_address();
/// Installs (or, with null, removes) the calling thread's capture; returns the previous one.
CaptureHandle set_current_capture(CaptureHandle capture);
/// Installs `*capture` as the calling thread's capture without a handle of the thread's
/// own (nothing allocated, no reference counted): the caller keeps `*capture` alive and
/// unchanged until the thread's capture is replaced or removed (null removes it).
void lend_current_capture(CaptureHandle* capture);

/// Routes std::cout, std::cerr and std::clog through the capture-aware dispatch.
/// Idempotent and thread-safe; called before any capture is installed.
void install_standard_stream_dispatch();

/// Puts streams in place of the C library's stdout and stderr that dispatch like
/// std::cout and std::cerr, so printf, puts, fwrite and the rest land in the writing
/// thread's capture (glibc; with mingw-w64 it turns on the wrapped output functions
/// instead; elsewhere this does nothing). With glibc a run puts them in place with
/// capture off too: the bytes then go to the harness's standard output, in order with
/// std::cout. Idempotent; call it before the threads that print are started.
void install_stdio_capture();
/// Whether the program has put a file of its own on descriptor 1 since the C stream
/// capture was put in place (glibc; elsewhere never known).
bool standard_output_replaced_by_program();
/// Ends the dispatch: the streams put in place stay there (a thread may be using them)
/// and write everything straight to descriptors 1 and 2, unbuffered (glibc); the
/// wrapped functions go to the C library again (mingw-w64).
void remove_stdio_capture();
/// Whether the C streams dispatch.
bool stdio_capture_installed();
/// Writes out what the process's own C stdout and stderr still buffer (whichever
/// streams stand in for them now), without waiting long for a stream another thread
/// keeps locked (platform::flush_c_stream_at_exit). Not for a signal handler.
void flush_c_streams_at_exit();

/// Writes to the calling thread's standard output: its capture when one is installed,
/// else the process's standard output. Errors of the console are ignored.
void print_stdout(std::string_view bytes);
/// The same for standard error.
void print_stderr(std::string_view bytes);

/// Whether threads created through the harness's thread facility inherit their
/// creator's capture (the thread-start hook).
void set_thread_start_hook(bool enabled);
bool thread_start_hook_enabled();

/// Installs the failure hook for failures that cannot be caught (std::terminate):
/// it locks standard output for good, writes the current thread's captured bytes to
/// it and then calls the handler that was installed before.
void install_failure_hook();
/// Removes the failure hook; the default behaviour applies from then on.
void remove_failure_hook();

} // namespace zelk::detail
