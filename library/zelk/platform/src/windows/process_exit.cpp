#include "platform/process_exit.hpp"

#include <cstdlib>

namespace zelk::detail::platform {

namespace {

ProcessExitHook exit_hook = nullptr;

// The C runtime does not hand the status to exit handlers.
void call_exit_hook() {
    exit_hook(std::nullopt);
}

} // namespace

void on_process_exit(ProcessExitHook hook) {
    exit_hook = hook;
    for (int i = 0; i < kExitHookRegistrations; ++i) {
        (void)std::atexit(&call_exit_hook);
#if defined(_UCRT) || defined(_MSC_VER)
        // mingw-w64 over the older msvcrt has no quick_exit, so nothing to hook there.
        (void)::at_quick_exit(&call_exit_hook);
#endif
    }
}

bool in_forked_child() {
    return false;
}

} // namespace zelk::detail::platform
