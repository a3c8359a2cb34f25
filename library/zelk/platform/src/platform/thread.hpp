#pragma once
/// OS-neutral declarations of native thread creation. Implemented once per platform.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace zelk::detail::platform {

/// An opaque native thread handle.
struct NativeHandle {
    std::uintptr_t value = 0;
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
std::variant<NativeHandle, SpawnFailure> create_thread(std::size_t stack_size, ThreadEntry entry,
                                                       void* argument);
/// Waits for the thread to end and releases the handle.
void join_thread(NativeHandle handle);
/// Releases the handle without waiting.
void detach_thread(NativeHandle handle);
/// Gives the calling thread an OS-visible name (may be truncated by the OS).
void set_current_thread_name(std::string_view name);
/// The operating system's id of the calling thread.
std::uint64_t current_thread_id();
/// The smallest stack size the platform accepts for a new thread.
std::size_t minimum_stack_size();
/// Rounds a requested stack size to one the platform can use (at least the minimum).
std::size_t usable_stack_size(std::size_t requested);

} // namespace zelk::detail::platform
