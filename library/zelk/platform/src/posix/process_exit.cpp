#include "platform/process_exit.hpp"

#include <cstdlib>

namespace zelk::detail::platform {

namespace {

ProcessExitHook exit_hook = nullptr;
ProcessExitHook quick_exit_hook = nullptr;

#if defined(__GLIBC__)
void call_exit_hook(int status, void*) {
    exit_hook(status);
}
#else
void call_exit_hook() {
    exit_hook(std::nullopt);
}
#endif

void call_quick_exit_hook() {
    quick_exit_hook(std::nullopt);
}

} // namespace

void on_process_exit(ProcessExitHook hook) {
    exit_hook = hook;
    quick_exit_hook = hook;
    // Each registration runs once: a second thread calling exit while the first is
    // still in the hook goes on with the handlers left. Several registrations give
    // that many threads ending the process at once the hook each.
    for (int i = 0; i < kExitHookRegistrations; ++i) {
#if defined(__GLIBC__)
        // glibc's on_exit passes the status on; atexit does not.
        (void)::on_exit(&call_exit_hook, nullptr);
#else
        (void)std::atexit(&call_exit_hook);
#endif
        (void)std::at_quick_exit(&call_quick_exit_hook);
    }
}

} // namespace zelk::detail::platform
