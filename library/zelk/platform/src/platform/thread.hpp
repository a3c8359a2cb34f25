#pragma once
/// OS-neutral declarations of native thread creation. Implemented once per platform.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/expected.hpp"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace zelk::detail::platform {

/// The system's own thread handle, kept as its own type: a HANDLE on Windows (a
/// pointer, named here without windows.h), a pthread_t elsewhere, which POSIX leaves
/// opaque (an integer on Linux, a pointer on macOS and the BSDs).
#if defined(_WIN32)
using NativeThread = void*;
#else
using NativeThread = pthread_t;
#endif

/// A native thread handle, as create_thread gives it.
struct NativeHandle {
    NativeThread value{};
};

/// Why a thread could not be created.
struct SpawnFailure {
    /// True for the "would block" kind: no more threads for now (EAGAIN, or code 10035).
    bool would_block = false;
    int os_code = 0;
    std::string message{};
};

using ThreadEntry = void (*)(void* argument);

/// Creates a thread running entry(argument) with the given stack size in bytes.
Expected<NativeHandle, SpawnFailure> create_thread(std::size_t stack_size, ThreadEntry entry,
                                                   void* argument);
/// Waits for the thread to end and releases the handle.
void join_thread(NativeHandle handle);
/// Releases the handle without waiting.
void detach_thread(NativeHandle handle);
/// Gives the calling thread an OS-visible name (may be truncated by the OS).
void set_current_thread_name(std::string_view name);
/// The operating system's id of the calling thread: gettid on Linux, the thread id of
/// pthread_threadid_np on macOS, pthread_getthreadid_np on FreeBSD, GetCurrentThreadId
/// on Windows. Elsewhere a number of the harness's own, unique within the process.
std::uint64_t current_thread_id();
/// The smallest stack size the platform accepts for a new thread.
std::size_t minimum_stack_size();
/// Rounds a requested stack size to one the platform can use (at least the minimum).
std::size_t usable_stack_size(std::size_t requested);

} // namespace zelk::detail::platform
