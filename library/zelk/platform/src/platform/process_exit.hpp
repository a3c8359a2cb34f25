#pragma once
/// Hooks on the process's own ending: a function called when some thread calls exit,
/// std::exit or quick_exit, on that thread, before the process goes.

#include <optional>

namespace zelk::detail::platform {

/// Called with the status given to exit when the platform tells it (nothing for
/// quick_exit, or where the platform does not pass it on).
using ProcessExitHook = void (*)(std::optional<int> status);

/// How many threads calling exit at the same time get the hook each.
inline constexpr int kExitHookRegistrations = 8;

/// Registers the hook for exit and for quick_exit. Hooks registered later run
/// earlier; registering is for the whole life of the process. The hook may run up to
/// kExitHookRegistrations times in one ending (it must return at once when it has
/// nothing to do).
void on_process_exit(ProcessExitHook hook);

/// Whether this process is a child that a test forked (without exec) after
/// on_process_exit: it is not the run, so it must not finish the run's output either.
/// Always false where processes are not forked.
bool in_forked_child();

} // namespace zelk::detail::platform
