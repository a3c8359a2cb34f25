#pragma once
/// The full display name of the calling thread, kept in a thread-local because the
/// operating system may truncate thread names.

#include <string>
#include <string_view>

namespace zelk::detail {

/// "main" on the process's main thread, the test's name on a test thread,
/// "<unnamed>" on any other thread.
std::string_view current_thread_name();
/// Sets the calling thread's display name (and its OS name, possibly truncated).
void set_current_thread_name(std::string name);
/// Sets only the name the harness reports, keeping the OS name as it is (no system
/// call; the text is copied into the thread's existing storage).
void set_current_thread_display_name(std::string_view name);

/// Releases the calling thread's display name; called as a harness thread ends.
void forget_current_thread_name();

} // namespace zelk::detail
